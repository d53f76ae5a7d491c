// Template 102 as a Qt window: every control in place, sized from dialog units with the font's
// metrics, and the progress bar behaving like a Windows one.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <vector>

#include "shell/dialog_template.h"
#include "shell/qt/dialog_layout.h"
#include "shell/qt/qt_dialog_view.h"

namespace shell_qt_test {
namespace {

using namespace shell;
using shell_qt::DialogBaseUnits;
using shell_qt::DialogRectToPixels;
using shell_qt::QtDialogView;

// Horizontal values are multiplied by units.x / 4 and vertical ones by units.y / 8. In the first
// case 7 * 6 / 4 = 10.5 gives 11 and 251 * 6 / 4 = 376.5 gives 377. Taking the width from rounded
// edges would give 387 - 11 = 376 instead, which is why width and height are scaled separately
// from the position.
TEST(DialogUnitsTest, EachValueIsScaledAndRoundedOnItsOwn) {
  struct Case {
    DialogBaseUnits units;
    QRect dialog;  // x, y, cx, cy in dialog units
    QRect pixels;
  };
  const Case cases[] = {
      {{6, 13}, {7, 52, 251, 14}, {11, 85, 377, 23}},     // halves round up
      {{7, 16}, {182, 72, 63, 29}, {319, 144, 110, 58}},  // quarters round to nearest
      {{8, 15}, {0, 0, 1, 1}, {0, 0, 2, 2}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DialogRectToPixels(c.units, c.dialog.x(), c.dialog.y(), c.dialog.width(),
                                 c.dialog.height()),
              c.pixels)
        << c.dialog.x() << "," << c.dialog.y();
  }
}

TEST(DialogUnitsTest, TheTemplateFontExistsAtItsSizeAndSetsTheUnits) {
  const DialogTemplate& dialog = PelirowDialogTemplate();
  const QFont font = shell_qt::DialogFont(dialog);
  EXPECT_EQ(font.pointSize(), dialog.fontPoints);
  // QFontInfo reports the family really used after matching, so a substitute that Qt picked is
  // what gets looked up here.
  EXPECT_TRUE(QFontDatabase::families().contains(QFontInfo(font).family()));

  const DialogBaseUnits units = shell_qt::BaseUnitsOf(font);
  // The exact units depend on the installed font and its rendering, so only a plausible range is
  // required.
  EXPECT_GE(units.x, 5);
  EXPECT_LE(units.x, 9);
  EXPECT_GE(units.y, 11);
  EXPECT_LE(units.y, 17);
  QFont twice = font;
  twice.setPointSize(2 * dialog.fontPoints);
  const DialogBaseUnits bigger = shell_qt::BaseUnitsOf(twice);
  // Doubling the point size should about double the units; the tolerance absorbs the rounding of
  // both measurements.
  EXPECT_NEAR(bigger.x, 2 * units.x, 2);
  EXPECT_NEAR(bigger.y, 2 * units.y, 3);
}

TEST(QtDialogLayoutTest, EveryControlOfTheTemplateIsInItsPlace) {
  const DialogTemplate& dialog = PelirowDialogTemplate();
  QtDialogView view;
  const DialogBaseUnits units = view.BaseUnits();
  EXPECT_EQ(units, shell_qt::BaseUnitsOf(view.font()));
  EXPECT_EQ(view.windowTitle().toStdString(), dialog.caption);
  // Only the size is taken, as the template's own position does not matter for the window.
  const QSize size = DialogRectToPixels(units, 0, 0, dialog.cx, dialog.cy).size();
  EXPECT_EQ(view.minimumSize(), size);
  EXPECT_EQ(view.maximumSize(), size) << "fixed size";

  for (const ControlTemplate& c : dialog.controls) {
    const QRect place = DialogRectToPixels(units, c.x, c.y, c.cx, c.cy);
    // The group box is found by its widget type instead of by its id, and its text is the box's
    // title.
    if (c.id == IDC_STATIC) {
      const auto* group = view.findChild<QGroupBox*>();
      ASSERT_NE(group, nullptr);
      EXPECT_EQ(group->title().toStdString(), c.text);
      EXPECT_EQ(group->geometry(), place);
      continue;
    }
    SCOPED_TRACE(c.id);
    const QWidget* control = view.Control(c.id);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->geometry(), place);
    // The window is never shown in this test, so isVisible() would be false for each control.
    // isHidden() reports only whether the control itself was hidden.
    EXPECT_EQ(control->isHidden(), c.hidden);
    EXPECT_EQ(view.GetControlText(c.id), c.text);
  }
  const auto button = [&view](int id) { return qobject_cast<QPushButton*>(view.Control(id)); };
  EXPECT_TRUE(button(IDC_DOWNLOAD)->isDefault());
  EXPECT_FALSE(button(IDC_UPLOAD)->isDefault()) << "hidden";
  EXPECT_FALSE(button(IDOK)->isDefault());
}

TEST(QtDialogLayoutTest, ProgressPositionsOutsideTheRangeGoToTheNearerEnd) {
  struct Case {
    int lower, upper;
    std::vector<int> positions;
    int shown;
  };
  // In the fourth case 70000 - 65536 = 4464 is the upper end, while the position keeps its full
  // value and must stop there.
  const Case cases[] = {
      {0, 4096, {2048}, 2048},  {0, 4096, {100, 5000}, 4096}, {0, 4096, {100, -5}, 0},
      {0, 4464, {70000}, 4464},  // a range cut to 16 bits, positions of the whole image
      {0, 0, {10}, 0},           // an empty range: an empty bar, not Qt's "busy" animation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper);
    QtDialogView view;
    view.SetProgressRange(c.lower, c.upper);
    // The valid position 100 comes first in two cases because QProgressBar ignores a value outside
    // its range: without clamping, the bar would stay at 100 instead of going to an end.
    for (const int pos : c.positions)
      view.SetProgressPos(pos);
    const auto* bar = qobject_cast<QProgressBar*>(view.Control(IDC_PROGRESS));
    EXPECT_EQ(bar->value(), c.shown);
    // Qt draws the busy animation when minimum and maximum are both 0, so even the empty range
    // must leave the maximum above the minimum.
    EXPECT_GT(bar->maximum(), bar->minimum());
  }
  // A range that shrinks below the position takes the position along.
  QtDialogView view;
  view.SetProgressRange(0, 4096);
  view.SetProgressPos(4000);
  // No position is sent after this call, so the 1000 read below comes from the range change alone.
  view.SetProgressRange(0, 1000);
  EXPECT_EQ(qobject_cast<QProgressBar*>(view.Control(IDC_PROGRESS))->value(), 1000);
}

}  // namespace
}  // namespace shell_qt_test
