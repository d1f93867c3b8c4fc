// Play, Pause/Resume, Stop, the volume bar, the display timer, About, the
// keyboard shortcuts and dropping a file on the window.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "two_panel_status_bar.h"
#include "window_fixture.h"

namespace {

// Holds the three things the Pause/Resume steps change: whether Pause is enabled, its caption and
// the first status panel. The defaulted == lets one EXPECT_EQ compare all three.
struct ButtonState {
  bool pauseEnabled;
  std::string pauseCaption;
  std::string panel0;
  bool operator==(const ButtonState&) const = default;
};

// This StateOf shares its name with the one in song_menu_test, but each sits in an unnamed
// namespace in its own file, so they do not clash.
ButtonState StateOf(const TMainPF& w) {
  return {w.btPause->isEnabled(), w.btPause->text().toStdString(),
          w.sb1->PanelText(0).toStdString()};
}

TEST_F(WindowTest, PlayPauseStopMoveThroughTheirStates) {
  TMainPF& w = OpenWindow();
  w.LoadChosenFile("/music/a.psm");
  // The load leaves the window playing. Playing and stopped both show "||"; only paused shows "||
  // >".
  const ButtonState playing{true, "||", "Playing"};
  const ButtonState paused{true, "|| >", "Paused"};
  const ButtonState stopped{false, "||", "Stopped"};

  // The handler is a pointer to member, so one loop drives all three buttons. playerCall is the
  // single fake-player call that the press must cause.
  struct Step {
    const char* action;
    void (TMainPF::*handler)();
    const char* playerCall;
    ButtonState after;
  };
  // The steps build on each other: each starts from the state the previous one left. Play while
  // paused must call Play, not Resume.
  const Step steps[] = {
      {"pause", &TMainPF::btPauseClick, "Pause", paused},
      {"resume", &TMainPF::btPauseClick, "Resume", playing},
      {"pause again", &TMainPF::btPauseClick, "Pause", paused},
      {"play while paused restarts", &TMainPF::btPlayClick, "Play", playing},
      {"pause", &TMainPF::btPauseClick, "Pause", paused},
      {"stop while paused", &TMainPF::btStopClick, "Stop", stopped},
      {"play from stopped", &TMainPF::btPlayClick, "Play", playing},
      {"stop", &TMainPF::btStopClick, "Stop", stopped},
  };
  EXPECT_EQ(StateOf(w), playing);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    // Clearing calls before each press means the check sees only the calls from this step.
    player.calls.clear();
    (w.*step.handler)();
    EXPECT_EQ(player.calls, std::vector<std::string>{step.playerCall});
    EXPECT_EQ(StateOf(w), step.after);
    // Play and Stop stay enabled in every state; only Pause changes.
    EXPECT_TRUE(w.btPlay->isEnabled());
    EXPECT_TRUE(w.btStop->isEnabled());
  }
}

TEST_F(WindowTest, VolumeBarSetsPositionTimesOneHundredth) {
  TMainPF& w = OpenWindow();
  struct Case {
    int position;
    float volume;
  };
  for (const Case c : {Case{0, 0.0f}, Case{100, 1.0f}, Case{30, 0.3f}, Case{55, 0.55f}}) {
    // QSlider emits valueChanged only when the value really changes. So the bar is first set to a
    // different value: 31 before the case for 30, and 30 before every other case. That way the
    // next setValue always reaches the player exactly once.
    w.tbVol->setValue(c.position == 30 ? 31 : 30);  // make the next one a change
    player.volumes.clear();
    w.tbVol->setValue(c.position);
    ASSERT_EQ(player.volumes.size(), 1u) << c.position;
    // The volume is compared exactly, so position 55 must give the same float as the literal
    // 0.55f.
    EXPECT_EQ(player.volumes[0], c.volume) << c.position;
  }
  // 250 is outside the bar's range, and QSlider clamps it to the maximum of 100.
  w.tbVol->setValue(250);
  EXPECT_EQ(w.tbVol->value(), 100);
}

TEST_F(WindowTest, TimerShowsTempoSpeedPositionAndLevels) {
  TMainPF& w = OpenWindow();
  EXPECT_TRUE(w.tUpdater->isActive());
  EXPECT_EQ(w.tUpdater->interval(), 10);

  // Before any load: nothing playing, levels never written.
  w.tUpdaterTimer();
  EXPECT_EQ(w.edBPM->text(), "Tempo: 0");
  EXPECT_EQ(w.edSpd->text(), "Speed: 0");
  EXPECT_EQ(w.edOrdPos->text(), "Order: 0 Row: 0");
  EXPECT_EQ(w.pbL->value(), 0);
  EXPECT_EQ(w.pbR->value(), 0);

  player.tempo = 125;
  player.speed = 6;
  player.order = 3;
  player.row = 17;
  // Worked numbers: a level of -0.5 shows 50 and 0.999 shows 99. So the bar takes the size of the
  // level times 100 and drops the fraction rather than rounding up to 100.
  player.levels[0] = -0.5f;
  player.levels[1] = 0.999f;
  w.tUpdaterTimer();
  EXPECT_EQ(w.edBPM->text(), "Tempo: 125");
  EXPECT_EQ(w.edSpd->text(), "Speed: 6");
  EXPECT_EQ(w.edOrdPos->text(), "Order: 3 Row: 17");
  EXPECT_EQ(w.pbL->value(), 50);
  EXPECT_EQ(w.pbR->value(), 99);

  // A query that writes nothing keeps the last levels.
  player.levels[0].reset();
  player.levels[1].reset();
  // A negative tempo is shown as it is, with no clamping.
  player.tempo = -3;
  w.tUpdaterTimer();
  EXPECT_EQ(w.edBPM->text(), "Tempo: -3");
  EXPECT_EQ(w.pbL->value(), 50);
  EXPECT_EQ(ChannelLevels[0], -0.5f);
}

// While no device plays the bar says so instead of pretending to play;
// the buttons keep working, and the bar shows their state once it is back.
TEST_F(WindowTest, StatusBarSaysWhenTheOutputIsLost) {
  // The first panel reports a lost output ahead of any button state. Presses made while lost still
  // take effect: a pause shows as "Paused" once the output is back, and resume then stop shows
  // "Stopped".
  TMainPF& w = OpenWindow();
  w.LoadChosenFile("/music/a.psm");
  struct Step {
    const char* action;
    bool lost;
    void (TMainPF::*handler)();  // null: only the timer ticks
    const char* panel0;
  };
  const Step steps[] = {
      {"the device goes", true, nullptr, "Output lost, retrying"},
      {"pause while lost", true, &TMainPF::btPauseClick, "Output lost, retrying"},
      {"the device comes back", false, nullptr, "Paused"},
      {"lost again", true, nullptr, "Output lost, retrying"},
      {"resume while lost", true, &TMainPF::btPauseClick, "Output lost, retrying"},
      {"stop while lost", true, &TMainPF::btStopClick, "Output lost, retrying"},
      {"back", false, nullptr, "Stopped"},
      {"play", false, &TMainPF::btPlayClick, "Playing"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.action);
    player.outputLost = step.lost;
    // Steps with a null handler only tick the timer, which tests that a lost or returned output
    // alone changes the panel.
    if (step.handler != nullptr) (w.*step.handler)();
    // The panel is read after a tick, because in these steps the tick is what rewrites it.
    w.tUpdaterTimer();
    EXPECT_EQ(w.sb1->PanelText(0).toStdString(), step.panel0);
  }
}

TEST_F(WindowTest, TimerRunsOnItsOwn) {
  OpenWindow();
  player.tempo = 140;
  // Waits for the first tick, however slow the machine.
  EXPECT_TRUE(QTest::qWaitFor([&] { return player.queries > 0; }, 5000));
  EXPECT_EQ(window->edBPM->text(), "Tempo: 140");
}

TEST_F(WindowTest, AboutNamesAuthorEngineAndZlib) {
  TMainPF& w = OpenWindow();
  w.About1Click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "About Orvane PSM & J2B player");
  const QStringList lines = QString::fromStdString(messages[0].text).split('\n');
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], "PSM/J2B loaders and IT converter written by Wexbridge");
  EXPECT_TRUE(lines[1].startsWith('(') && lines[1].endsWith(')')) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "IT playback library used: Orvane IT engine (sound output: SDL2 (dummy))");
  EXPECT_EQ(lines[3], "Decompression library used: Zlib");
}

TEST_F(WindowTest, MessageBoxIsOwnedByTheWindowWithOnlyOk) {
  TMainPF& w = OpenWindow();
  // Restoring the default hook makes Export show a real QMessageBox instead of recording it.
  w.Hooks.showMessage = DefaultWindowHooks().showMessage;
  QString seenText, seenTitle;
  QWidget* seenParent = nullptr;
  QMessageBox::StandardButtons seenButtons;
  // A zero-delay single shot runs inside the modal box's own event loop, so it can inspect the box
  // and click OK. Without the click, Export1Click would never return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // A failing ASSERT here returns only from the lambda, not from the test.
    ASSERT_NE(box, nullptr);
    seenText = box->text();
    seenTitle = box->windowTitle();
    seenParent = box->parentWidget();
    seenButtons = box->standardButtons();
    box->button(QMessageBox::Ok)->click();
  });
  // This export code, with a path chosen in the dialog, is the case that must show the write
  // failure.
  player.exportCode = 2;
  dialogAnswers = {"/nowhere/x.it"};
  w.Export1Click();  // returns only once the box is dismissed
  EXPECT_EQ(seenText, "Cannot write to file!");
  EXPECT_EQ(seenTitle, "IT exporter");
  EXPECT_EQ(seenParent, &w);
  EXPECT_EQ(seenButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST_F(WindowTest, KeyboardShortcutsLoadExportAndPause) {
  TMainPF& w = OpenWindow();
  w.show();
  // The window is shown, exposed and activated so the key clicks reach its shortcuts.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.activateWindow();

  // Space does nothing while no module is loaded (Pause is disabled).
  QTest::keyClick(&w, Qt::Key_Space);
  EXPECT_TRUE(player.calls.empty());
  QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
  // Export being disabled means Ctrl+E runs no file dialog at all.
  EXPECT_TRUE(dialogTitles.empty()) << "export is disabled before a load";

  dialogAnswers = {"/music/a.j2b"};
  player.loadCode = 0x20;
  QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(LoadedFileName, "/music/a.j2b");

  w.btPlay->setFocus();  // Space must pause, not press the focused button
  player.calls.clear();
  QTest::keyClick(&w, Qt::Key_Space);
  QTest::keyClick(&w, Qt::Key_Space);
  // Two presses of Space toggle twice: once to Pause, then to Resume.
  EXPECT_EQ(player.calls, (std::vector<std::string>{"Pause", "Resume"}));

  dialogAnswers = {"/out/a.it"};
  QTest::keyClick(&w, Qt::Key_E, Qt::ControlModifier);
  EXPECT_EQ(ExportFileName, "/out/a.it");
}

TEST_F(WindowTest, DroppedFileLoadsLikeTheMenu) {
  TMainPF& w = OpenWindow();
  EXPECT_TRUE(w.acceptDrops());
  struct Case {
    const char* what;
    QList<QUrl> urls;
    bool accepted;
  };
  // Only a local file URL is accepted. A web link and an empty URL list are both refused at
  // drag-enter.
  const Case cases[] = {
      {"a local module", {QUrl::fromLocalFile("/music/drop.psm")}, true},
      {"a web link", {QUrl("https://example.invalid/a.psm")}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    player.calls.clear();
    LoadedFileName.clear();
    QMimeData data;
    data.setUrls(c.urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    EXPECT_EQ(enter.isAccepted(), c.accepted);
    // When drag-enter is refused, no drop event is sent for that case.
    if (!c.accepted) continue;
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // processEvents lets any work queued by the drop run before the loaded name and player calls
    // are checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(LoadedFileName, "/music/drop.psm");
    ASSERT_FALSE(player.calls.empty());
    EXPECT_EQ(player.calls[0], "Load /music/drop.psm");
    EXPECT_EQ(w.sb1->PanelText(0), "Playing");
  }
}

TEST_F(WindowTest, ExitClosesTheWindowThroughTheCloseHandler) {
  TMainPF& w = OpenWindow();
  w.show();
  player.calls.clear();
  // Exit goes through the window's close handler, which releases the player and writes the
  // settings.
  w.Exit1->trigger();
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(player.calls, std::vector<std::string>{"Release"});
  Config.Close();
  // The 11 bytes are the 6-byte header, two 16-bit words for left and top, and one volume byte.
  EXPECT_EQ(ReadSettings().size(), 11u);
}

}  // namespace
