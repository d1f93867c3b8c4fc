// conf.ucf: written when the window closes, applied when it is created.

#include <QSlider>

#include "window_fixture.h"
#include "window_placement.h"

namespace {

// Builds a settings file: the "UCFG" header with bytes 0x01 0x01, then the record. The record is
// left low/high, top low/high and the volume byte.
std::vector<uint8_t> SettingsFile(std::initializer_list<uint8_t> record) {
  std::vector<uint8_t> bytes{'U', 'C', 'F', 'G', 0x01, 0x01};
  for (uint8_t value : record) bytes.push_back(value);
  return bytes;
}

TEST_F(WindowTest, NoSettingsFileKeepsTheDesignedPlaceAndVolume) {
  TMainPF& w = OpenWindow();
  // With no file the window keeps its designed place of 496,140 and volume 30.
  EXPECT_EQ(w.pos(), QPoint(496, 140));
  EXPECT_EQ(w.tbVol->value(), 30);
  EXPECT_TRUE(player.volumes.empty()) << "the player already starts at 0.3";
  // The global ConfigPath must point at the same file the fixture prepares and removes.
  EXPECT_EQ(ConfigPath, SettingsPath());
}

TEST_F(WindowTest, CloseWritesPlaceAndVolumeAndNextStartRestoresThem) {
  TMainPF& w = OpenWindow();
  w.move(100, 200);
  w.tbVol->setValue(30);
  CloseWindow();
  // Worked: left 100 is stored as 0x64 0x00, top 200 as 0xC8 0x00 (low byte first), and volume 30
  // as 0x1E.
  EXPECT_EQ(ReadSettings(), (std::vector<uint8_t>{0x55, 0x43, 0x46, 0x47, 0x01, 0x01, 0x64, 0x00,
                                                  0xC8, 0x00, 0x1E}));
  EXPECT_EQ(player.calls.back(), "Release");

  window.reset();
  player.volumes.clear();
  TMainPF& again = OpenWindow();
  EXPECT_EQ(again.pos(), QPoint(100, 200));
  EXPECT_EQ(again.tbVol->value(), 30);
  ASSERT_FALSE(player.volumes.empty());
  EXPECT_EQ(player.volumes.back(), 0.3f);
}

TEST_F(WindowTest, StoredVolumeIsKeptWithinTheBarsRange) {
  struct Case {
    uint8_t stored;
    int bar;
    float volume;
  };
  // Stored volumes above 100, such as 101 or 255, are clamped to 100 and give 1.0f. In-range
  // values map to position/100, so 75 gives 0.75f.
  for (const Case c : {Case{101, 100, 1.0f}, Case{255, 100, 1.0f}, Case{0, 0, 0.0f},
                       Case{75, 75, 0.75f}}) {
    SCOPED_TRACE(int{c.stored});
    WriteSettings(SettingsFile({10, 0, 20, 0, c.stored}));
    player.volumes.clear();
    TMainPF& w = OpenWindow();
    EXPECT_EQ(w.tbVol->value(), c.bar);
    ASSERT_FALSE(player.volumes.empty());
    EXPECT_EQ(player.volumes.back(), c.volume);
    // Each case destroys its window before the next file is written and a new window reads it.
    window.reset();
  }
}

// With only a header, the missing record reads as zeros: the origin and volume 0.
TEST_F(WindowTest, HeaderOnlySettingsPutTheWindowAtTheOriginWithVolumeZero) {
  WriteSettings(SettingsFile({}));
  TMainPF& w = OpenWindow();
  EXPECT_EQ(w.pos(), QPoint(0, 0));
  EXPECT_EQ(w.tbVol->value(), 0);
  EXPECT_EQ(player.volumes.back(), 0.0f);
}

TEST_F(WindowTest, UnreadableSettingsAreIgnored) {
  const std::vector<uint8_t> files[] = {
      {'U', 'C', 'F', 'G', 0x01},                          // shorter than the header
      {'U', 'C', 'F', 'G', 0x00, 0x01, 10, 0, 20, 0, 50},  // version 0x0100
      {'X', 'C', 'F', 'G', 0x01, 0x01, 10, 0, 20, 0, 50},  // wrong magic
  };
  for (const auto& bytes : files) {
    WriteSettings(bytes);
    TMainPF& w = OpenWindow();
    EXPECT_EQ(w.pos(), QPoint(496, 140));
    EXPECT_EQ(w.tbVol->value(), 30);
    window.reset();
  }
}

// A window left of or above the screen used to come back 65536 pixels
// away; the stored words are signed, and an invisible place is not used.
TEST_F(WindowTest, NegativeAndOffScreenPlacesAreRestoredSensibly) {
  // left and top are signed 16-bit, the same width as the stored words.
  struct Case {
    const char* what;
    int16_t left, top;
    QPoint expected;
  };
  const Case cases[] = {
      {"partly left of the screen", -10, 20, QPoint(-10, 20)},
      {"partly above the screen", 40, -5, QPoint(40, -5)},
      {"far left, out of sight", -1000, 100, kDesignedWindowPlace},
      {"far right, out of sight", 30000, 100, kDesignedWindowPlace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      TMainPF& w = OpenWindow();
      w.move(c.left, c.top);
      CloseWindow();
      window.reset();
    }
    const std::vector<uint8_t> bytes = ReadSettings();
    ASSERT_EQ(bytes.size(), 11u);
    // Negative places are stored as their low 16 bits, so -10 is written as 0xFFF6.
    EXPECT_EQ(bytes[6] | bytes[7] << 8, static_cast<uint16_t>(c.left)) << "stored as low 16 bits";
    TMainPF& w = OpenWindow();
    // Places that no screen can show fall back to kDesignedWindowPlace.
    EXPECT_EQ(w.pos(), c.expected);
    window.reset();
  }
}

TEST(WindowPlacement, RestoredPlaceTable) {
  // The second screen lies to the left of the first, from x -1280 to 0.
  const QList<QRect> twoScreens{QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 1024)};
  const QSize size(297, 130);
  struct Case {
    uint16_t left, top;
    QPoint expected;
  };
  const Case cases[] = {
      {100, 200, QPoint(100, 200)},
      {0xFFF6, 200, QPoint(-10, 200)},
      {static_cast<uint16_t>(-1000), 300, QPoint(-1000, 300)},  // on the left screen
      {static_cast<uint16_t>(-1600), 300, kDesignedWindowPlace},
      {1919, 1079, QPoint(1919, 1079)},  // one pixel still shows
      {1920, 500, kDesignedWindowPlace},
      {500, 0xFF00, kDesignedWindowPlace},  // -256: wholly above
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RestoredWindowPlace(c.left, c.top, size, twoScreens), c.expected)
        << c.left << ", " << c.top;
  }
  // With no screens at all, the designed place is used.
  EXPECT_EQ(RestoredWindowPlace(10, 10, size, {}), kDesignedWindowPlace);
}

}  // namespace
