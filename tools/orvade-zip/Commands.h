// The subcommands of orvade-zip. Each takes the arguments after its own name
// (argv[0] is the subcommand) and returns the process exit code:
// 0 success, 1 one or more entries failed, 2 bad command line or unreadable archive.
#pragma once

int RunList(int argc, char** argv);
int RunTest(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunInflate(int argc, char** argv);
