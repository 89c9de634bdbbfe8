// The skinned controls driven with real mouse and key events (offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWheelEvent>

#include "ui/widgets/drop_shadow.h"
#include "ui/widgets/skin_button.h"
#include "ui/widgets/skin_list_view.h"
#include "ui/widgets/skin_slider.h"

namespace {

using Widgets = ::testing::Test;

// The slider is built with the number 10013, and that number comes back as the first argument of
// each moving and released signal.
TEST_F(Widgets, SliderDragReportsMovesThenOneRelease) {
  ui::SkinSlider slider(10013);
  slider.resize(112, 16);  // usable width 100 with the 12-pixel thumb
  slider.show();
  QSignalSpy moving(&slider, &ui::SkinSlider::moving);
  QSignalSpy released(&slider, &ui::SkinSlider::released);

  // Points are offset by 6, half the thumb, so x = 6 + 20 maps to value 20. The spy counts only
  // two moving signals, so the press itself emits none.
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(6 + 20, 8));
  QTest::mouseMove(&slider, QPoint(6 + 40, 8));
  QTest::mouseMove(&slider, QPoint(6 + 60, 8));
  EXPECT_TRUE(slider.dragging());
  // A position report while the member drags must not pull the thumb away.
  slider.setValue(5);
  // The thumb still reads 60 from the last move, not the 5 that was just set.
  EXPECT_EQ(int(slider.value()), 60);
  // Releasing at 6 + 70 reports 70 once, through released rather than moving.
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(6 + 70, 8));

  ASSERT_EQ(moving.count(), 2);
  EXPECT_EQ(moving[0][0].toInt(), 10013);
  EXPECT_EQ(moving[0][1].toInt(), 40);
  EXPECT_EQ(moving[1][1].toInt(), 60);
  ASSERT_EQ(released.count(), 1);
  EXPECT_EQ(released[0][0].toInt(), 10013);
  EXPECT_EQ(released[0][1].toInt(), 70);
}

// valueAt maps x linearly over the usable width as (x - 6) / 100 * 100, so x = 56 gives 50.
// Anything left of 6 is clamped to 0, and anything right of 106 is clamped to 100.
TEST_F(Widgets, SliderValuesClampAtBothEndsAndProgramChangesAreSilent) {
  ui::SkinSlider slider(10015);
  slider.resize(112, 16);
  QSignalSpy released(&slider, &ui::SkinSlider::released);
  struct Case {
    int x;
    double expected;
  } cases[] = {{-50, 0.0}, {0, 0.0}, {6, 0.0}, {56, 50.0}, {106, 100.0}, {500, 100.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(slider.valueAt(c.x), c.expected) << "x=" << c.x;
  // setValue clamps in the same way and, unlike mouse or key input, emits no released signal.
  slider.setValue(250);
  EXPECT_DOUBLE_EQ(slider.value(), 100.0);
  slider.setValue(-3);
  EXPECT_DOUBLE_EQ(slider.value(), 0.0);
  EXPECT_EQ(released.count(), 0);
}

// Each key press emits released exactly once, even when the value cannot change.
TEST_F(Widgets, SliderKeysStepAndReportOnce) {
  ui::SkinSlider slider(10015);
  slider.resize(112, 16);
  slider.setStep(5);
  // With step 5 from 50, Right gives 55 and End jumps to the maximum of 100.
  slider.setValue(50);
  QSignalSpy released(&slider, &ui::SkinSlider::released);
  QTest::keyClick(&slider, Qt::Key_Right);
  QTest::keyClick(&slider, Qt::Key_End);
  QTest::keyClick(&slider, Qt::Key_Right);  // stays at the maximum
  ASSERT_EQ(released.count(), 3);
  EXPECT_EQ(released[0][1].toInt(), 55);
  EXPECT_EQ(released[1][1].toInt(), 100);
  EXPECT_EQ(released[2][1].toInt(), 100);
}

// A click counts only when both the press and the release land on the button.
TEST_F(Widgets, ButtonPressedOutsideAndReleasedOverItSendsNothing) {
  QWidget host;
  host.resize(200, 40);
  auto* button = new ui::SkinButton(ui::skin::Glyph::Play, QStringLiteral("재생"), &host);
  button->setGeometry(100, 5, 30, 30);
  host.show();
  QSignalSpy clicked(button, &QAbstractButton::clicked);
  // The press goes to the host at (10, 10), which is left of the button at x 100, so the button
  // never sees it.
  QTest::mousePress(&host, Qt::LeftButton, {}, QPoint(10, 10));
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(clicked.count(), 0);
  // Pressed on it and released elsewhere: nothing either.
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(15, 15));
  // (-40, 15) in button coordinates lies outside its 30-pixel width.
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(-40, 15));
  EXPECT_EQ(clicked.count(), 0);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicked.count(), 1);
  // The label given to the constructor also becomes the accessible name.
  EXPECT_EQ(button->accessibleName(), QStringLiteral("재생"));
}

TEST_F(Widgets, FixedButtonKeepsItsStateUnderTheMouse) {
  ui::SkinButton button(ui::skin::Glyph::Shuffle, QStringLiteral("랜덤"));
  button.resize(30, 30);
  button.show();
  // While fixed, the button holds state 3 through both press and release. Clearing the flag drops
  // it back to 0.
  button.setFixed(true);
  QTest::mousePress(&button, Qt::LeftButton);
  EXPECT_EQ(button.state(), 3);
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_EQ(button.state(), 3);
  button.setFixed(false);
  EXPECT_EQ(button.state(), 0);
}

// Alpha falls linearly from the darkness at the inner radius (size minus sharpness, not below 0)
// down to 0 over sharpness + 1 pixels.
TEST_F(Widgets, ShadowFallsOffOverSharpnessPlusOnePixels) {
  ui::DropShadow main(ui::DropShadow::mainWindow());  // size 6, darkness 24, sharpness 12
  EXPECT_EQ(main.alphaAt(0), 24);
  EXPECT_EQ(main.alphaAt(6.5), 12);  // halfway over 13 pixels: inner radius is 0
  EXPECT_EQ(main.alphaAt(12.5), 0);
  EXPECT_EQ(main.alphaAt(20), 0);
  ui::DropShadow wide({20, 200, 5, {0, 0}});  // inner radius 15
  EXPECT_EQ(wide.alphaAt(15), 200);
  // 18 is 3 of the 6 falloff pixels past radius 15, so alpha is 200 * (1 - 3/6) = 100.
  EXPECT_EQ(wide.alphaAt(18), 100);
  EXPECT_EQ(wide.alphaAt(21), 0);
  // The image covers the body and the reach on every side, the body area at full darkness.
  const QImage& img = main.image(QSize(100, 50));
  const QMargins m = main.margins();
  EXPECT_EQ(img.width(), 100 + m.left() + m.right());
  // The body centre, shifted by the left and top margins, sits at full darkness.
  EXPECT_EQ(qAlpha(img.pixel(m.left() + 50, m.top() + 25)), 24);
  // The image's outer corner is fully transparent.
  EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
}

TEST_F(Widgets, ListWheelScrollsOneRowPerNotch) {
  ui::SkinListView view;
  QStandardItemModel model;
  for (int i = 0; i < 100; ++i) model.appendRow(new QStandardItem(QString::number(i)));
  view.setModel(&model);
  view.resize(200, 200);
  view.show();
  // An angle delta of -240 is two standard 120-unit notches downward, so the top visible row moves
  // from 0 to 2.
  QWheelEvent down(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -240), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(view.viewport(), &down);
  // The point (5, 2) falls in the topmost visible row.
  EXPECT_EQ(view.indexAt(QPoint(5, 2)).row(), 2);
  // Half notches add up.
  QWheelEvent half(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 60), Qt::NoButton, {},
                   Qt::NoScrollPhase, false);
  // +60 is half a notch upward. The first half leaves the view at row 2; the second completes a
  // notch and scrolls back one row.
  QApplication::sendEvent(view.viewport(), &half);
  EXPECT_EQ(view.indexAt(QPoint(5, 2)).row(), 2);
  QApplication::sendEvent(view.viewport(), &half);
  EXPECT_EQ(view.indexAt(QPoint(5, 2)).row(), 1);
}

}  // namespace

// Qt's application object must outlive every widget and end before static destructors run.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // RUN_ALL_TESTS returns nonzero when any test fails, and that value becomes the exit status.
  return RUN_ALL_TESTS();
}
