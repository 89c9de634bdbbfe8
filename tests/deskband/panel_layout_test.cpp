/*
 * Checks the panel's geometry as plain arithmetic: which part a press lands on, how a slider
 * position maps to a volume and back to drawn rectangles, and the strip's size in each
 * orientation. Each test builds a PanelLayout from the orientation alone, so no window or player
 * takes part.
 */
#include "deskband/panel_layout.h"

#include <gtest/gtest.h>

using deskband::PanelLayout;
using deskband::Part;

TEST(PanelLayout, PressesFindTheirButtonsInBothOrientationsAndModes) {
  struct Case {
    bool vertical, volumeMode;
    int x, y;
    Part expected;
  };
  // The horizontal presses at 28,1 and 49,22 sit on opposite corners of the previous button, so
  // its edges count as inside. When upright, the last three buttons come in the reverse order:
  // restore at 115, information at 141 and volume at 165.
  const Case cases[] = {
      {false, false, 28, 1, Part::Previous},     {false, false, 49, 22, Part::Previous},
      {false, false, 54, 12, Part::PlayPause},   {false, false, 80, 12, Part::Next},
      {false, false, 115, 12, Part::Volume},     {false, false, 141, 12, Part::Information},
      {false, false, 165, 12, Part::Restore},    {false, false, 10, 12, Part::None},  // the logo
      {false, true, 141, 12, Part::Slider},      {false, true, 186, 12, Part::Slider},
      {false, true, 120, 12, Part::Volume},  // the volume button before the slider zone
      {false, true, 189, 12, Part::None},    // past the zone (R - 4)
      {true, false, 12, 28, Part::Previous},     {true, false, 12, 115, Part::Restore},
      {true, false, 12, 141, Part::Information}, {true, false, 12, 165, Part::Volume},
      {true, true, 12, 130, Part::Slider},       {true, true, 12, 170, Part::Volume},
  };
  for (const auto& c : cases) {
    PanelLayout layout(c.vertical);
    // The streamed text names the failing case, because a loop over a table otherwise reports only
    // the two values.
    EXPECT_EQ(layout.hit(c.x, c.y, c.volumeMode), c.expected)
        << (c.vertical ? "vertical " : "horizontal ") << (c.volumeMode ? "volume " : "compact ") << c.x << ","
        << c.y;
  }
}

TEST(PanelLayout, TheSliderGivesZeroAtItsStartAndCapsAtAHundred) {
  PanelLayout h(false), v(true);
  EXPECT_EQ(h.volumeAt(115, 12), 0);  // far left: 0 (which mutes)
  EXPECT_EQ(h.volumeAt(140, 12), 0);
  EXPECT_EQ(h.volumeAt(161, 12), 50);
  EXPECT_EQ(h.volumeAt(182, 12), 100);
  EXPECT_EQ(h.volumeAt(188, 12), 100);  // beyond the track's end
  EXPECT_EQ(v.volumeAt(12, 156), 0);    // upright, the slider runs upward
  EXPECT_EQ(v.volumeAt(12, 135), 50);
  EXPECT_EQ(v.volumeAt(12, 111), 100);
  // Fill and knob follow the volume: the knob's centre sits at the fill's end.
  EXPECT_EQ(h.sliderFill(50).w, 21);
  // The knob's left edge plus 4 is its centre. A track that starts at 141 with a volume of 50 puts
  // that centre 21 units in, which is also the fill's width.
  EXPECT_EQ(h.knob(50).x + 4, 141 + 21);
  // Upright, the fill grows upward from 157, so full volume puts its top 42 units higher, at 115.
  // At zero the knob's top sits 4 above 157, at 153.
  EXPECT_EQ(v.sliderFill(100).y, 157 - 42);
  EXPECT_EQ(v.knob(0).y, 153);
}

TEST(PanelLayout, TheStripIsLongAlongItsEdge) {
  EXPECT_EQ(PanelLayout(false).width(), 192);
  EXPECT_EQ(PanelLayout(false).height(), 24);
  EXPECT_EQ(PanelLayout(true).width(), 24);
  EXPECT_EQ(PanelLayout(true).height(), 192);
}
