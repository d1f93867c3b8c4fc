// The window driving the real static player with the bundled demo modules
// and with files that are not modules.

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "psm_writer.h"
#include "two_panel_status_bar.h"
#include "window_fixture.h"

namespace {

// Unlike WindowTest, this fixture builds the window with its default constructor, which uses the
// real player. Only message boxes are recorded; file dialogs are unscripted unless a test sets
// runFileDialog.
class RealPlayerWindowTest : public WindowTest {
 protected:
  TMainPF& OpenRealWindow() {
    window = std::make_unique<TMainPF>();  // the static Player
    MainPF = window.get();
    window->Hooks.showMessage = [this](const QString& text, const QString& caption) {
      messages.push_back({text.toStdString(), caption.toStdString()});
    };
    return *window;
  }
  // EXPECT rather than ASSERT, so the path is still returned and the failure shows up in the load
  // that follows.
  QString WriteFile(const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  // Every file written by WriteFile lives in this temporary folder and is removed with the
  // fixture.
  QTemporaryDir dir;
};

const QString kExamples = ORVANE_EXAMPLES_DIR;

TEST_F(RealPlayerWindowTest, DemoModulesLoadAndPlay) {
  TMainPF& w = OpenRealWindow();
  for (const char* name : {"demo.psm", "demo_am.j2b", "demo_amff.j2b"}) {
    SCOPED_TRACE(name);
    const QString path = kExamples + "/" + name;
    w.LoadChosenFile(path);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(w.sb1->PanelText(1), path);
    EXPECT_EQ(w.sb1->PanelText(0), "Playing");
    EXPECT_TRUE(w.btPause->isEnabled());
    // The 150 ms wait lets the real player advance, so tempo and speed read non-zero.
    QTest::qWait(150);
    w.tUpdaterTimer();
    EXPECT_NE(w.edBPM->text(), "Tempo: 0");
    EXPECT_NE(w.edSpd->text(), "Speed: 0");
  }
}

TEST_F(RealPlayerWindowTest, FilesThatAreNotModulesReportTheirFault) {
  struct Case {
    const char* name;
    QByteArray bytes;
    ShownMessage message;
  };
  // The message depends on the content, not only the extension. Three bytes and text named .psm
  // both get the generic loader message. A "PSM " start with junk reaches the PSM loader, and a
  // "MUSE" start reaches J2B unpacking.
  const Case cases[] = {
      {"three.bin", "PSM", {"Unsupported or invalid format!", "Loader"}},
      {"text.psm", "hello, world", {"Unsupported or invalid format!", "Loader"}},
      {"broken.psm", QByteArray("PSM ") + QByteArray(40, 'x'),
       {"Unsupported or invalid psm file!", "PSM loader"}},
      {"broken.j2b", QByteArray("MUSE") + QByteArray(40, 'x'),
       {"Cannot unpack j2b file!", "J2B loader"}},
  };
  TMainPF& w = OpenRealWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    w.LoadChosenFile(WriteFile(c.name, c.bytes));
    EXPECT_EQ(messages, std::vector<ShownMessage>{c.message});
    // A failed load leaves nothing loaded and disables Play.
    EXPECT_EQ(w.sb1->PanelText(1), "No file loaded");
    EXPECT_FALSE(w.btPlay->isEnabled());
  }

  messages.clear();
  w.LoadChosenFile(dir.filePath("missing.psm"));
  EXPECT_TRUE(messages.empty()) << "code 8 shows nothing";
}

// A file cut short whose order list reaches no pattern loads, but its song
// has nothing to play: it stops as soon as it starts.
TEST_F(RealPlayerWindowTest, ASongWithNothingToPlayStops) {
  QFile demo(kExamples + "/demo.psm");
  ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
  const QByteArray whole = demo.readAll();
  TMainPF& w = OpenRealWindow();
  // Keeping only the first tenth of the demo gives a file that still loads but has no pattern to
  // play.
  w.LoadChosenFile(WriteFile("cut.psm", whole.left(whole.size() / 10)));
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(w.sb1->PanelText(0), "Playing");
  // One tick is enough for the window to notice the song has ended: it shows "Stopped" and
  // disables Pause.
  w.tUpdaterTimer();
  EXPECT_EQ(w.sb1->PanelText(0), "Stopped");
  EXPECT_FALSE(w.btPause->isEnabled());
  // A song that plays does not stop.
  w.LoadChosenFile(kExamples + "/demo.psm");
  QTest::qWait(60);
  w.tUpdaterTimer();
  EXPECT_EQ(w.sb1->PanelText(0), "Playing");
}

TEST_F(RealPlayerWindowTest, ExportWritesAnItFile) {
  TMainPF& w = OpenRealWindow();
  w.LoadChosenFile(kExamples + "/demo.psm");
  const QString out = dir.filePath("demo.it");
  // The hook returns the output path directly, without showing a dialog.
  w.Hooks.runFileDialog = [&](QFileDialog&) { return out; };
  w.Export1Click();
  EXPECT_EQ(messages,
            (std::vector<ShownMessage>{{"Impulse Tracker export successful!", "IT exporter"}}));
  QFile file(out);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // An Impulse Tracker module starts with the bytes "IMPM".
  EXPECT_EQ(file.read(4), "IMPM");
}

// A file of several songs: the Song menu lists them and plays the one chosen.
TEST_F(RealPlayerWindowTest, SongMenuPlaysEachSongWithItsOwnSpeed) {
  TMainPF& w = OpenRealWindow();
  // BuildPsm returns raw bytes, which are copied into a QByteArray so they can be written to disk.
  const fixtures::Bytes bytes = fixtures::BuildPsm(fixtures::ThreeSongPsm());
  const QString path = WriteFile("three.psm", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<qsizetype>(bytes.size())));
  w.LoadChosenFile(path);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(w.Song1->actions().size(), 3);
  EXPECT_TRUE(w.Song1->menuAction()->isEnabled());
  // Each item is an ampersand mnemonic with the song number, two spaces and the song's id. The
  // file opens on song 3, so that item is checked.
  EXPECT_EQ(w.Song1->actions()[1]->text(), "&2  SECOND");
  EXPECT_TRUE(w.Song1->actions()[2]->isChecked());
  EXPECT_EQ(w.sb1->PanelText(1), "song 3 of 3 - " + path);
  struct Case {
    int song;
    const char* speed;
  };
  // Each song carries its own speed: 6 for song 1 and 3 for song 2. A tick after 60 ms shows it.
  for (const Case& c : {Case{1, "Speed: 6"}, Case{2, "Speed: 3"}}) {
    w.Song1->actions()[c.song - 1]->trigger();
    EXPECT_EQ(w.sb1->PanelText(1), QString("song %1 of 3 - %2").arg(c.song).arg(path));
    EXPECT_EQ(w.sb1->PanelText(0), "Playing");
    QTest::qWait(60);
    w.tUpdaterTimer();
    EXPECT_EQ(w.edSpd->text(), c.speed) << c.song;
  }
}

}  // namespace
