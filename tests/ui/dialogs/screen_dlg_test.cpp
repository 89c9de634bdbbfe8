// The screen settings: every choice is previewed at once; cancelling restores both.
#include "ui/dialogs/screen_dlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>

#include "settings/global.h"
#include "support/temp_dir.h"
#include "ui/dialogs/look.h"
#include "ui/qt_test_app.h"

namespace {

// Each run starts from background 3 and transparency 19. The cancelled run must end with both back
// at 3 and 19, and the window must be told those values again. The confirmed run keeps what the
// dialog last showed: background 7 and transparency 47.
TEST(ScreenDlgTest, ChoicesArePreviewedAndCancelPutsBothBack) {
  testsupport::qtApp();
  testsupport::TempDir dir;
  Global& g = Global::instance();
  g.load(dir.file("z.ini"), dir.path());
  g.backgroundType_ = 3;
  g.transparency_ = 19;
  struct Run {
    bool confirm;
    int background, transparency;
  } runs[] = {{false, 3, 19}, {true, 7, 47}};
  for (const auto& run : runs) {
    // Both values are reset inside the loop, so each run starts from the same state whatever the
    // run before it left behind.
    g.backgroundType_ = 3;
    g.transparency_ = 19;
    CScreenDlg dlg(nullptr);
    dlg.show();
    std::vector<int> backgrounds;
    std::vector<double> opacities;
    // The signals are connected after show(), so only the changes the test makes are recorded.
    QObject::connect(&dlg, &CScreenDlg::backgroundChanged, [&](int t) { backgrounds.push_back(t); });
    QObject::connect(&dlg, &CScreenDlg::opacityChanged, [&](double o) { opacities.push_back(o); });
    // Swatch indices sit one below the background type: type 3 checks swatch 2, and clicking
    // swatch 6 gives type 7.
    EXPECT_TRUE(dlg.swatch(2)->isChecked());
    dlg.defaultCheck()->click();
    EXPECT_EQ(g.backgroundType_, 0);
    dlg.swatch(6)->click();
    EXPECT_FALSE(dlg.defaultCheck()->isChecked());
    dlg.moveSlider(100);  // transparency 95: alpha (100 - 95) x 255 / 100
    dlg.moveSlider(50);
    // Only two background signals come: 0 from the default check and 7 from swatch 6. Unticking
    // the default check by clicking a swatch adds no signal of its own.
    EXPECT_EQ(backgrounds, (std::vector<int>{0, 7}));
    ASSERT_EQ(opacities.size(), 2u);
    // The first opacity comes from slider 100. With integer division, (100 - 95) x 255 / 100 =
    // 1275 / 100 = 12, so the opacity is 12/255.
    EXPECT_NEAR(opacities[0], 12 / 255.0, 1e-9);
    (run.confirm ? dlg.okButton() : dlg.closeButton())->click();
    EXPECT_EQ(g.backgroundType_, run.background);
    EXPECT_EQ(g.transparency_, run.transparency);
    if (!run.confirm) {
      EXPECT_EQ(backgrounds.back(), 3);  // the window redraws what it had
      EXPECT_NEAR(opacities.back(), CScreenDlg::opacityOf(19), 1e-9);
    }
  }
}

}  // namespace
