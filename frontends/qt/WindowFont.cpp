/*
 * Settles the window's font family once per process and builds a pixel-sized font from it on each
 * call.
 */
#include "frontends/qt/WindowFont.h"

#include <QFile>
#include <QFontDatabase>

namespace {

constexpr const char* DesignedFamily = "MS Sans Serif";
// Debian's fonts-wine ships the family as a TrueType file.
constexpr const char* WineFontFile = "/usr/share/wine/fonts/ms_sans_serif.ttf";

}  // namespace

QFont DesignedFont() {
  static const QString family = [] {
    if (!QFontDatabase::families().contains(DesignedFamily) && QFile::exists(WineFontFile))
      QFontDatabase::addApplicationFont(WineFontFile);
    // Asked again because loading the file can fail; the system's family is then used.
    if (QFontDatabase::families().contains(DesignedFamily)) return QString(DesignedFamily);
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }();
  QFont font(family);
  font.setPixelSize(11);
  return font;
}
