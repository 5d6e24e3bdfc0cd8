// The archive engine's own questions (insert a disk, name the next volume of a
// spanned package). The window asks them in a message box, the headless
// program at the terminal when it has one; without either the answer is
// Cancel, so an unattended run never waits.
#pragma once

class QWidget;

void InstallWindowQuestions(QWidget* parent);
void InstallTerminalQuestions();
