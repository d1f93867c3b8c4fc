// The Song menu: the songs of the loaded file, enabled only when there are
// several; choosing one plays it and the status bar names it.

#include <QAction>
#include <QMenu>
#include <QPushButton>

#include "two_panel_status_bar.h"
#include "window_fixture.h"

namespace {

// Holds what the Song menu shows after a load, compared as a whole through the defaulted ==.
struct MenuState {
  bool enabled;
  std::vector<std::string> items;
  int checked;  // from 1; 0 none
  std::string path;  // status bar panel 1
  bool operator==(const MenuState&) const = default;
};

MenuState StateOf(const TMainPF& w) {
  MenuState state{w.Song1->menuAction()->isEnabled(), {}, 0, w.sb1->PanelText(1).toStdString()};
  const QList<QAction*> items = w.Song1->actions();
  for (int i = 0; i < items.size(); ++i) {
    state.items.push_back(items[i]->text().toStdString());
    // Only the last checked item is recorded, which is enough here since each check expects at
    // most one checked item.
    if (items[i]->isChecked()) state.checked = i + 1;
  }
  return state;
}

TEST_F(WindowTest, SongMenuFollowsTheLoadedFile) {
  TMainPF& w = OpenWindow();
  struct Step {
    const char* label;
    std::vector<std::string> songs;
    uint32_t current;
    uint8_t loadCode;
    MenuState after;
  };
  // An empty id gives a bare number ("&2"), and an id containing "&" has it doubled so Qt shows it
  // literally. A single song is listed but the menu is disabled. A failing load empties the menu
  // and shows "No file loaded".
  const Step steps[] = {
      {"three songs", {"FIRST", "", "A&B"}, 3, 0x10,
       {true, {"&1  FIRST", "&2", "&3  A&&B"}, 3, "song 3 of 3 - /music/a.psm"}},
      {"one song", {"ONLY"}, 1, 0x10, {false, {"&1  ONLY"}, 1, "/music/a.psm"}},
      {"three again", {"X", "Y", "Z"}, 1, 0x10,
       {true, {"&1  X", "&2  Y", "&3  Z"}, 1, "song 1 of 3 - /music/a.psm"}},
      {"a load that fails", {"X", "Y", "Z"}, 1, 0x12, {false, {}, 0, "No file loaded"}},
  };
  for (const Step& s : steps) {
    player.songIds = s.songs;
    player.currentSong = s.current;
    player.loadCode = s.loadCode;
    w.LoadChosenFile("/music/a.psm");
    EXPECT_EQ(StateOf(w), s.after) << s.label;
  }
}

TEST_F(WindowTest, ChoosingASongPlaysIt) {
  TMainPF& w = OpenWindow();
  player.songIds = {"FIRST", "SECOND", "THIRD"};
  player.currentSong = 3;
  w.LoadChosenFile("/music/a.psm");
  // Stopping first makes sure the Play call in the check comes from choosing the song.
  w.btStopClick();
  player.calls.clear();

  w.Song1->actions()[1]->trigger();
  // Choosing a song selects it in the player and then starts it.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"SelectSong 2", "Play"}));
  EXPECT_EQ(StateOf(w).checked, 2);
  EXPECT_EQ(w.sb1->PanelText(1), "song 2 of 3 - /music/a.psm");
  EXPECT_EQ(w.sb1->PanelText(0), "Playing");
  EXPECT_TRUE(w.btPause->isEnabled());

  // A choice the player refuses leaves the song playing, checked.
  player.calls.clear();
  // Song 7 does not exist in a three-song file. The fake refuses it, so there is no Play call and
  // song 2 stays checked and named.
  w.SongItemClick(7);
  EXPECT_EQ(player.calls, std::vector<std::string>{"SelectSong 7"});
  EXPECT_EQ(StateOf(w).checked, 2);
  EXPECT_EQ(w.sb1->PanelText(1), "song 2 of 3 - /music/a.psm");
}

}  // namespace
