#pragma once
// The windows' colours and fonts as the layouts give them: colours as toolkit
// colour numbers (0x00BBGGRR), fonts by family name with a pixel size.
#include <QColor>
#include <QFont>
#include <QString>
#include <cstdint>

namespace kaz::ui {

// A toolkit colour number, 0x00BBGGRR: red in the low byte.
QColor ToolkitColor(std::uint32_t bgr);

// The family asked for by name ("Tahoma", "Trebuchet MS") at this pixel
// height; where it is not installed the sans-serif family stands in.
QFont NamedFont(const QString& family, int pixelSize, bool bold = false);

}  // namespace kaz::ui
