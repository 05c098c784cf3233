/*
 * Converts the layouts' colour numbers and font names into Qt objects.
 */
#include "ui/toolkit_style.h"

namespace kaz::ui {

QColor ToolkitColor(std::uint32_t bgr) {
  // 0x00FF8000 gives red 0, green 128, blue 255; the top byte is ignored.
  return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF), static_cast<int>((bgr >> 16) & 0xFF));
}

QFont NamedFont(const QString& family, int pixelSize, bool bold) {
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

}  // namespace kaz::ui
