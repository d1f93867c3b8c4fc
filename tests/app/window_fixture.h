#pragma once

// A main window wired to a FakeWindowPlayer, with its dialogs answered from
// a script and its message boxes recorded instead of shown. The settings
// file beside the test program is removed before and after each test.

#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Unit1.h"
#include "fake_window_player.h"

struct ShownMessage {
  std::string text;
  std::string caption;
  bool operator==(const ShownMessage&) const = default;
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Builds the window (running its creation handler) with the fake player.
  TMainPF& OpenWindow();
  // Closes it as the user would, then lets go of the settings file so its
  // bytes are on disk.
  void CloseWindow();

  // The settings file the window uses, and helpers to prepare or read it.
  static QString SettingsPath();
  static void WriteSettings(const std::vector<uint8_t>& bytes);
  static std::vector<uint8_t> ReadSettings();

  FakeWindowPlayer player;
  std::deque<QString> dialogAnswers;  // empty string: the user cancels
  std::vector<QString> dialogTitles;  // the dialogs that were run
  std::vector<ShownMessage> messages;
  std::unique_ptr<TMainPF> window;
};
