// The conversions behind the controls, and where the settings file lives.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config_location.h"
#include "window_values.h"

namespace {

// The cases pin the rule: the level's magnitude times 100, truncated, then capped at 100. For
// example, -0.019 gives 1.9, which truncates to 1, and 0.0049 gives 0.49, which truncates to 0.
// Infinity is capped to 100, and NaN comes out as 0.
TEST(WindowValues, LevelBarIsMagnitudeTimesHundredTruncated) {
  struct Case {
    float level;
    int bar;
  };
  const Case cases[] = {
      {0.0f, 0},      {-0.5f, 50},   {0.5f, 50},   {0.999f, 99}, {-0.999f, 99},
      {1.0f, 100},    {0.0049f, 0},  {-0.019f, 1}, {1.7f, 100},  {-3.0f, 100},
      {std::numeric_limits<float>::infinity(), 100},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelToBarPosition(c.level), c.bar) << c.level;
}

// Each position is divided by 100, so position 30 must compare equal to the float 0.3f.
TEST(WindowValues, VolumeIsBarPositionTimesOneHundredth) {
  EXPECT_EQ(VolumeForBarPosition(0), 0.0f);
  EXPECT_EQ(VolumeForBarPosition(30), 0.3f);
  EXPECT_EQ(VolumeForBarPosition(100), 1.0f);
}

// Each "description|patterns" pair becomes "description (patterns)", with the semicolons turned
// into spaces. Several pairs give several filters, in order, and a description with no pattern
// part gives no filter at all.
TEST(WindowValues, PipeFiltersBecomeQtNameFilters) {
  struct Case {
    const char* pipe;
    QStringList qt;
  };
  const Case cases[] = {
      {"PSM or J2B (Orvane Modules)|*.psm;*.j2b", {"PSM or J2B (Orvane Modules) (*.psm *.j2b)"}},
      {"Impulse Tracker Module|*.it", {"Impulse Tracker Module (*.it)"}},
      {"A|*.a|B|*.b;*.c", {"A (*.a)", "B (*.b *.c)"}},
      {"Dangling description", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.pipe), c.qt) << c.pipe;
}

// A writable program folder wins whatever the other values are. Otherwise an absolute XDG folder
// gets orvane/conf.ucf. An empty or relative XDG value falls back to home/.config/orvane. With
// neither XDG nor home, the program folder is used even though it is read-only.
TEST(ConfigLocation, BesideTheProgramUnlessThatFolderIsReadOnly) {
  struct Case {
    const char* what;
    bool writable;
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"writable program folder", true, "/x", "/home/u", "/opt/orv/bin/conf.ucf"},
      {"installed, XDG set", false, "/cfg", "/home/u", "/cfg/orvane/conf.ucf"},
      {"installed, XDG unset", false, "", "/home/u", "/home/u/.config/orvane/conf.ucf"},
      {"installed, XDG relative", false, "rel/cfg", "/home/u", "/home/u/.config/orvane/conf.ucf"},
      {"installed, no home at all", false, "", "", "/opt/orv/bin/conf.ucf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseConfigPath("/opt/orv/bin", c.writable, c.xdg, c.home), c.expected) << c.what;
  }
}

}  // namespace
