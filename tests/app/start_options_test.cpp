// orvane-player's command line, and a file given at start loading as
// File, Load does.

#include <QCoreApplication>
#include <QDir>

#include "start_options.h"
#include "two_panel_status_bar.h"
#include "window_fixture.h"

namespace {

using Action = StartOptions::Action;

TEST(StartOptions, ParsesTheCommandLine) {
  struct Case {
    const char* label;
    QStringList arguments;
    Action action;
    QString file;
  };
  // Relative file arguments are expected to come back as absolute paths under the current
  // directory.
  const QString cwd = QDir::currentPath();
  // "--" ends the options, so "--odd.psm" is taken as a relative file. Two files and an unknown
  // option are both refused.
  const Case cases[] = {
      {"nothing", {"orvane-player"}, Action::kRun, ""},
      {"absolute file", {"orvane-player", "/music/Song.PSM"}, Action::kRun, "/music/Song.PSM"},
      {"relative file", {"orvane-player", "a b.j2b"}, Action::kRun, cwd + "/a b.j2b"},
      {"file after --", {"orvane-player", "--", "--odd.psm"}, Action::kRun, cwd + "/--odd.psm"},
      {"help", {"orvane-player", "--help"}, Action::kShowHelp, ""},
      {"version", {"orvane-player", "--version"}, Action::kShowVersion, ""},
      {"two files", {"orvane-player", "a.psm", "b.psm"}, Action::kRefuse, ""},
      {"unknown option", {"orvane-player", "--loud"}, Action::kRefuse, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const StartOptions options = ParseStartOptions(c.arguments);
    EXPECT_EQ(options.action, c.action);
    EXPECT_EQ(options.file, c.file);
    if (c.action == Action::kShowHelp) {
      EXPECT_TRUE(options.text.contains("[FILE]"));
    }
    // A refusal must carry explanatory text, and help text must mention the optional [FILE]
    // argument.
    if (c.action == Action::kRefuse) {
      EXPECT_FALSE(options.text.isEmpty());
    }
  }
}

TEST_F(WindowTest, FileGivenAtStartLoadsLikeTheMenu) {
  struct Case {
    const char* label;
    uint8_t loadCode;
    const char* panel0;
    std::vector<ShownMessage> shown;
  };
  const Case cases[] = {
      {"a good module plays", 0x10, "Playing", {}},
      {"a bad one shows the load message", 0x12, nullptr,
       {{"Unsupported or invalid psm file!", "PSM loader"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TMainPF& w = OpenWindow();
    player.calls.clear();
    messages.clear();
    player.loadCode = c.loadCode;
    // OpenStartFile does not load right away: the player sees nothing until processEvents runs the
    // queued load.
    OpenStartFile(w, "/music/start.psm");
    EXPECT_TRUE(player.calls.empty()) << "loads once the event loop runs";
    QCoreApplication::processEvents();
    ASSERT_FALSE(player.calls.empty());
    EXPECT_EQ(player.calls[0], "Load /music/start.psm");
    // The start file goes through the same path as the menu. A bad file shows the loader's message
    // and leaves "No file loaded".
    EXPECT_EQ(messages, c.shown);
    if (c.panel0 != nullptr) {
      EXPECT_EQ(w.sb1->PanelText(0), c.panel0);
      EXPECT_EQ(w.sb1->PanelText(1), "/music/start.psm");
    } else {
      EXPECT_EQ(w.sb1->PanelText(1), "No file loaded");
    }
    // The window is destroyed so the next case starts from a freshly created one.
    window.reset();
  }
}

}  // namespace
