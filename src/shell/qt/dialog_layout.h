// Dialog template 102 laid out as Qt widgets: dialog units turned into pixels with the template
// font's metrics, as Windows does when it creates a dialog from a template.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <map>

#include "shell/dialog_template.h"

class QWidget;

namespace shell_qt {

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
  int x = 0;
  int y = 0;
  bool operator==(const DialogBaseUnits&) const = default;
};

// The template's face at its point size when the system has it, else a sans-serif one that is.
QFont DialogFont(const shell::DialogTemplate& dialog);

// Horizontal: the average width of "A".."Z""a".."z", rounded; vertical: the font's height.
DialogBaseUnits BaseUnitsOf(const QFont& font);

// Each of x, y, cx, cy converted on its own and rounded like MulDiv.
QRect DialogRectToPixels(DialogBaseUnits units, int x, int y, int cx, int cy);

// Creates every control of the template as a child of parent, at its place, with its text,
// alignment, frame, visibility and default state. The controls with an id other than IDC_STATIC,
// by id.
std::map<int, QWidget*> CreateControls(const shell::DialogTemplate& dialog, DialogBaseUnits units,
                                       QWidget& parent);

}  // namespace shell_qt
