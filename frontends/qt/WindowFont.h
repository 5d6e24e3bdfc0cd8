// The window's designed font, "MS Sans Serif" at 8 points (11 pixels high),
// where that family exists; otherwise the system's sans font at that size.
#pragma once

#include <QFont>

QFont DesignedFont();
