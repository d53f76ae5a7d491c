// The application's run of the dialog, and the template a view lays out.
#include <gtest/gtest.h>

#include <set>

#include "dialog_fixture.h"
#include "shell/dialog_template.h"
#include "shell/pelirow_app.h"
#include "shell/pelirow_settings.h"

namespace shell_test {
namespace {

using namespace shell;

// Shows the dialog and presses the hidden Close button, as an operator's OK would.
class ClosingHost final : public DialogHost {
 public:
  explicit ClosingHost(FakeView& view) : view_(view) {}
  int RunModal(CPelirowDlg& dialog) override {
    // The view is attached before OnInitDialog, the same order as in DialogTest::Open.
    dialog.AttachView(&view_);
    dialog.OnInitDialog();
    // Sampled between initialisation and the closing command, because the test holds no dialog to
    // ask once RunModal has returned.
    ran_open = dialog.DeviceOpen();
    dialog.OnCommand(IDOK);
    dialog.OnDestroy();
    // A dialog that ended without setting a result counts as cancelled.
    return view_.endResult.value_or(IDCANCEL);
  }
  bool ran_open = false;

 private:
  FakeView& view_;
};

class PelirowAppTest : public DialogTest {};

TEST_F(PelirowAppTest, RunsTheDialogToItsEndAndThenNothingMore) {
  Plug({"hid"});
  ClosingHost host(view_);
  CPelirowApp app(host);
  EXPECT_FALSE(app.InitInstance());
  EXPECT_TRUE(host.ran_open);
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  EXPECT_EQ(view_.icon, IDR_MAINFRAME);
  EXPECT_EQ(view_.endResult, IDOK);
  EXPECT_TRUE(settings_.Get(kSettingsKeyPath, kFileNameValue).has_value());
}

TEST(DialogTemplateTest, ControlsAreUniqueAndInsideTheDialog) {
  const DialogTemplate& dialog = PelirowDialogTemplate();
  std::set<int> ids;
  for (const ControlTemplate& c : dialog.controls) {
    SCOPED_TRACE(c.id);
    // IDC_STATIC may be shared by several controls, so it is exempt from uniqueness, and the
    // lookup after the loop must give null for it.
    if (c.id != IDC_STATIC) {
      EXPECT_TRUE(ids.insert(c.id).second) << "duplicate id";
      // Addresses are compared, so the lookup has to return the template's own element and not an
      // equal copy.
      EXPECT_EQ(FindControl(c.id), &c);
    }
    EXPECT_GE(c.x, 0);
    EXPECT_GE(c.y, 0);
    // Touching the right or bottom edge is allowed: x + cx may equal the dialog's width.
    EXPECT_LE(c.x + c.cx, dialog.cx);
    EXPECT_LE(c.y + c.cy, dialog.cy);
  }
  EXPECT_EQ(FindControl(IDC_STATIC), nullptr);
  EXPECT_EQ(FindControl(4242), nullptr);
}

}  // namespace
}  // namespace shell_test
