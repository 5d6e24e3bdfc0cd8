// The archive engine's own questions (insert a disk, name the next volume of a
// spanned package), asked by the window in a message box in front of it.
#pragma once

class QWidget;

void InstallWindowQuestions(QWidget* parent);
