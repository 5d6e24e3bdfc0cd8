// The archive engine's own questions (insert a disk, name the next volume of a
// spanned package), asked at the terminal when the program has one; without
// one the answer stays Cancel, so an unattended run never waits.
#pragma once

void InstallTerminalQuestions();
