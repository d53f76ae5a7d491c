/*
 * Turns a dialog template into positioned Qt widgets. A caller takes the font from DialogFont,
 * measures it with BaseUnitsOf and passes the units on to CreateControls, so that the controls'
 * places and sizes scale with the font. The widgets belong to the parent they are created under;
 * the returned map only points at them and must not be used once that parent is gone.
 */
#include "shell/qt/dialog_layout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

namespace shell_qt {
namespace {

using shell::ControlFrame;
using shell::ControlKind;
using shell::ControlTemplate;

// MulDiv(value, numerator, denominator) for the non-negative values of a template.
int MulDiv(int value, int numerator, int denominator) {
  // Adding half the divisor rounds to the nearest integer, halves upwards; doubling both sides
  // keeps an odd denominator exact. 7 * 6 / 4 is 10.5 and gives (84 + 4) / 8 = 11.
  return (value * numerator * 2 + denominator) / (denominator * 2);
}

void ApplyFrame(QFrame& frame, ControlFrame kind) {
  switch (kind) {
    case ControlFrame::kNone:
      frame.setFrameStyle(QFrame::NoFrame);
      break;
    case ControlFrame::kSunkenEdge:
    case ControlFrame::kSunken:
      frame.setFrameStyle(QFrame::Panel | QFrame::Sunken);
      frame.setLineWidth(1);
      break;
    case ControlFrame::kSunkenFrame:
      frame.setFrameStyle(QFrame::Panel | QFrame::Sunken);
      frame.setLineWidth(2);
      break;
    case ControlFrame::kBorder:
      frame.setFrameStyle(QFrame::Box | QFrame::Plain);
      frame.setLineWidth(1);
      break;
  }
}

QWidget* CreateControl(const ControlTemplate& control, QWidget& parent) {
  const QString text = QString::fromUtf8(control.text.data(), qsizetype(control.text.size()));
  switch (control.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton:
      return new QPushButton(text, &parent);
    case ControlKind::kGroupBox:
      return new QGroupBox(text, &parent);
    case ControlKind::kProgressBar: {
      // A Windows progress bar shows no text; its window text is kept for the text exchange.
      auto* bar = new QProgressBar(&parent);
      bar->setTextVisible(false);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setAccessibleName(text);
      return bar;
    }
    case ControlKind::kStatic: {
      auto* label = new QLabel(text, &parent);
      label->setTextFormat(Qt::PlainText);
      // Static text wraps and starts at the top, as a Windows static control does.
      label->setWordWrap(true);
      const Qt::Alignment horizontal =
          control.align == shell::TextAlign::kCenter ? Qt::AlignHCenter : Qt::AlignLeft;
      label->setAlignment(horizontal | Qt::AlignTop);
      ApplyFrame(*label, control.frame);
      return label;
    }
  }
  return nullptr;
}

}  // namespace

QFont DialogFont(const shell::DialogTemplate& dialog) {
  const QString face = QString::fromUtf8(dialog.fontFace.data(), qsizetype(dialog.fontFace.size()));
  QFont font(QFontDatabase::hasFamily(face) ? face : QStringLiteral("Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(dialog.fontPoints);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // width / 26 is twice the average over the 52 letters, so adding 1 and halving rounds it: a
  // width of 338 gives 13, then 7 for an average of 6.5.
  return {(width / 26 + 1) / 2, metrics.height()};
}

// Sizes are rounded apart from positions, so a right edge can differ from the converted sum: with
// units.x 6, x 1 and cx 1 become 2 each and end at 4, while an x of 2 becomes 3.
QRect DialogRectToPixels(DialogBaseUnits units, int x, int y, int cx, int cy) {
  return {MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(cx, units.x, 4),
          MulDiv(cy, units.y, 8)};
}

std::map<int, QWidget*> CreateControls(const shell::DialogTemplate& dialog, DialogBaseUnits units,
                                       QWidget& parent) {
  std::map<int, QWidget*> byId;
  for (const ControlTemplate& control : dialog.controls) {
    QWidget* widget = CreateControl(control, parent);
    widget->setGeometry(DialogRectToPixels(units, control.x, control.y, control.cx, control.cy));
    widget->setObjectName(QString::number(control.id));
    // Without an explicit hide the control would appear together with its parent.
    if (control.hidden) widget->hide();
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
      // Of the template's default buttons the visible one is the dialog's default.
      if (control.kind == ControlKind::kDefPushButton && !control.hidden) button->setDefault(true);
    }
    // If an id occurred twice, the map would keep the later widget; the earlier one would still be
    // shown.
    if (control.id != shell::IDC_STATIC) byId[control.id] = widget;
  }
  return byId;
}

}  // namespace shell_qt
