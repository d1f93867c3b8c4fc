// File, Load: every result code's message, status panel and enabled states.

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include "two_panel_status_bar.h"
#include "window_fixture.h"

namespace {

// The enabled flags of the Export action and the three transport buttons. The defaulted == lets
// EXPECT_EQ compare whole states.
struct ControlStates {
  bool export1, play, pause, stop;
  bool operator==(const ControlStates&) const = default;
};

ControlStates StatesOf(const TMainPF& w) {
  return {w.Export1->isEnabled(), w.btPlay->isEnabled(), w.btPause->isEnabled(),
          w.btStop->isEnabled()};
}

// Google Test finds this through argument-dependent lookup, so a failure prints the four flags
// instead of raw bytes.
void PrintTo(const ControlStates& s, std::ostream* os) {
  *os << "{export " << s.export1 << ", play " << s.play << ", pause " << s.pause << ", stop "
      << s.stop << "}";
}

struct LoadRow {
  uint8_t code;
  const char* text;     // null: no message
  const char* caption;
  bool loaded;          // panel 1 shows the path, playback starts
};

// 0x10 and 0x20 succeed. The other codes each have their own message; the caption names the
// loader, PSM for 0x1x, J2B for 0x2x, and a plain "Loader" for 0x80.
const LoadRow kLoadRows[] = {
    {0x10, nullptr, nullptr, true},
    {0x20, nullptr, nullptr, true},
    {0x11, "Error opening file!", "PSM loader", false},
    {0x12, "Unsupported or invalid psm file!", "PSM loader", false},
    {0x21, "Cannot open file!", "J2B loader", false},
    {0x22, "Unsupported or invalid j2b file!", "J2B loader", false},
    {0x23, "Cannot unpack j2b file!", "J2B loader", false},
    {0x80, "Unsupported or invalid format!", "Loader", false},
};

const QString kChosen = "/music/Orvane Song.psm";

TEST_F(WindowTest, EveryLoadResultCodeSetsItsMessagePanelAndControls) {
  for (const LoadRow& row : kLoadRows) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int{row.code});
    messages.clear();
    // Each row gets a fresh fake, so calls, songs and codes from earlier rows do not carry over.
    player = FakeWindowPlayer{};
    player.loadCode = row.code;
    TMainPF& w = OpenWindow();
    // Start from a loaded, playing window so that a failure visibly turns
    // everything off and a success visibly restarts playback.
    player.loadCode = 0x10;
    w.LoadChosenFile("/music/previous.psm");
    player.loadCode = row.code;
    player.calls.clear();

    dialogAnswers = {kChosen};
    w.Load1Click();

    EXPECT_EQ(LoadedFileName, kChosen);
    ASSERT_GE(player.calls.size(), 1u);
    EXPECT_EQ(player.calls[0], "Load " + kChosen.toStdString());
    // Panel 0 keeps "Playing" from the earlier load in every row, failures included.
    EXPECT_EQ(w.sb1->PanelText(0), "Playing");  // no row touches it
    if (row.loaded) {
      EXPECT_TRUE(messages.empty());
      EXPECT_EQ(w.sb1->PanelText(1), kChosen);
      EXPECT_EQ(StatesOf(w), (ControlStates{true, true, true, true}));
      EXPECT_EQ(player.calls, (std::vector<std::string>{"Load " + kChosen.toStdString(), "Play"}));
      EXPECT_EQ(w.btPause->text(), "||");
    } else {
      EXPECT_EQ(messages, (std::vector<ShownMessage>{{row.text, row.caption}}));
      EXPECT_EQ(w.sb1->PanelText(1), "No file loaded");
      EXPECT_EQ(StatesOf(w), (ControlStates{false, false, false, false}));
      // A failed load leaves Load as the only call; a successful one adds exactly one Play.
      EXPECT_EQ(player.calls.size(), 1u) << "a failed load starts no playback";
    }
    // This row's window is dropped before the next row opens another.
    window.reset();
  }
}

TEST_F(WindowTest, CodesWithoutARowChangeNothing) {
  // These codes have no row in the table, 0x00 among them. The window must keep the earlier file's
  // panel, its paused state and its enabled controls, and show no message.
  for (uint8_t code : {uint8_t{8}, uint8_t{0x13}, uint8_t{0x24}, uint8_t{0x00}}) {
    SCOPED_TRACE(int{code});
    messages.clear();
    TMainPF& w = OpenWindow();
    player.loadCode = 0x20;
    w.LoadChosenFile("/music/a.j2b");
    w.btPauseClick();  // paused: caption and panel 0 must survive too
    player.loadCode = code;

    // Called directly, with no open dialog, so only the load code decides what happens.
    w.LoadChosenFile("/music/b.j2b");

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w.sb1->PanelText(1), "/music/a.j2b");
    EXPECT_EQ(w.sb1->PanelText(0), "Paused");
    EXPECT_EQ(w.btPause->text(), "|| >");
    EXPECT_EQ(StatesOf(w), (ControlStates{true, true, true, true}));
    window.reset();
  }
}

TEST_F(WindowTest, LoadSetsTheFilterBeforeRunningTheOpenDialog) {
  TMainPF& w = OpenWindow();
  // The filter set when the window opens is replaced when Load is clicked, before the dialog runs.
  EXPECT_EQ(w.dlgOpen->nameFilters(), QStringList{"Orvane 1 PSM modules (*.psm)"});
  w.Load1Click();
  EXPECT_EQ(dialogTitles, std::vector<QString>{"Load Orvane module..."});
  EXPECT_EQ(w.dlgOpen->nameFilters(),
            QStringList{"PSM or J2B (Orvane Modules) (*.[pP][sS][mM] *.[jJ]2[bB])"});
  // The filter, applied to real files as the dialog lists them (case
  // matters on Linux file systems), shows every module whatever the case
  // of its extension, and nothing else.
  const QString filter = w.dlgOpen->nameFilters().value(0);
  // The patterns sit between the last '(' and the final ')'. mid starts one past the '(' and takes
  // size - open - 2 characters, which drops the ')'.
  const qsizetype open = filter.lastIndexOf('(');
  const QStringList patterns =
      filter.mid(open + 1, filter.size() - open - 2).split(' ', Qt::SkipEmptyParts);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The names that must not match cover another extension, a module extension that is not last
  // (song.psm.bak), a bare name with no dot, and a name that starts with j2b.
  for (const char* name : {"song.psm", "SONG.PSM", "Song.Psm", "x.J2B", "demo.j2b", "song.it",
                           "notes.txt", "song.psm.bak", "psm", "j2b.wav"}) {
    QFile file(folder.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name;
  }
  // CaseSensitive makes the bracket classes, not case folding, do the matching. The list is sorted
  // by name, upper case first.
  EXPECT_EQ(QDir(folder.path())
                .entryList(patterns, QDir::Files | QDir::CaseSensitive, QDir::Name),
            (QStringList{"SONG.PSM", "Song.Psm", "demo.j2b", "song.psm", "x.J2B"}))
      << filter.toStdString();
}

TEST_F(WindowTest, CancelledDialogsChangeNothingAndCallNoPlayer) {
  TMainPF& w = OpenWindow();
  // No dialog answer is queued, so both dialogs are expected to act as cancelled.
  player.calls.clear();
  w.Load1Click();
  EXPECT_TRUE(LoadedFileName.isEmpty());
  EXPECT_EQ(w.sb1->PanelText(1), "No file loaded");

  player.loadCode = 0x10;
  // A file must be loaded first, because Export is disabled until then.
  w.LoadChosenFile("/music/a.psm");
  player.calls.clear();
  w.Export1Click();
  EXPECT_TRUE(ExportFileName.isEmpty());
  EXPECT_TRUE(player.calls.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dialogTitles,
            (std::vector<QString>{"Load Orvane module...", "Export to Impulse Tracker..."}));
}

TEST_F(WindowTest, ExportReportsEachResult) {
  struct Case {
    uint8_t code;
    const char* text;  // null: no message
  };
  // Code 7 has no message, so the export shows nothing for it.
  const Case cases[] = {{0, "Impulse Tracker export successful!"},
                        {1, "Null data pointer!"},
                        {2, "Cannot write to file!"},
                        {7, nullptr}};
  // One window serves every case, so each export must also leave the window ready for the next
  // one.
  TMainPF& w = OpenWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.code});
    messages.clear();
    player.calls.clear();
    player.exportCode = c.code;
    dialogAnswers = {"/out/song.it"};
    w.Export1Click();
    EXPECT_EQ(ExportFileName, "/out/song.it");
    EXPECT_EQ(player.calls, std::vector<std::string>{"ExportToFile /out/song.it"});
    if (c.text) {
      EXPECT_EQ(messages, (std::vector<ShownMessage>{{c.text, "IT exporter"}}));
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
}

TEST_F(WindowTest, ExportDialogIsSetUpForItFiles) {
  TMainPF& w = OpenWindow();
  EXPECT_EQ(w.dlgExp->windowTitle(), "Export to Impulse Tracker...");
  EXPECT_EQ(w.dlgExp->nameFilters(), QStringList{"Impulse Tracker Module (*.it)"});
  EXPECT_EQ(w.dlgExp->defaultSuffix(), "it");
  EXPECT_EQ(w.dlgExp->acceptMode(), QFileDialog::AcceptSave);
  // The option is not set, so the save dialog still asks before overwriting an existing file.
  EXPECT_FALSE(w.dlgExp->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(w.dlgOpen->fileMode(), QFileDialog::ExistingFile);
}

}  // namespace
