// The subcommands of orvade-zip. Each takes the arguments after its own name
// (argv[0] is the subcommand) and returns the process exit code:
// 0 success, 1 one or more entries failed, 2 bad command line or unreadable archive.
#pragma once

int RunList(int argc, char** argv);
int RunTest(int argc, char** argv);
int RunExtract(int argc, char** argv);
int RunInflate(int argc, char** argv);
// sign and verify: 0 done, 1 the signature does not match or cannot be read,
// 2 bad command line, or the key or archive cannot be read.
int RunSign(int argc, char** argv);
int RunVerify(int argc, char** argv);
