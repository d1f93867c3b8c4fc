// The window as it first appears, as a user meets it: every control shown
// whole inside the window and clear of the others, the readouts wide enough
// for what they show, the hints on the controls without words, the starting
// state, and Tab reaching every control.

#include <QAction>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <set>
#include <vector>

#include "two_panel_status_bar.h"
#include "window_fixture.h"

namespace {

// The layout tests check every control in this list: the three readouts, the three transport
// buttons, both level bars, the volume slider and the status bar.
std::vector<QWidget*> Controls(TMainPF& w) {
  return {w.edOrdPos, w.edBPM, w.edSpd, w.btPlay, w.btPause, w.btStop,
          w.pbL,      w.pbR,   w.tbVol, w.sb1};
}

TEST_F(WindowTest, EveryControlIsShownWholeInsideTheWindowAndApart) {
  TMainPF& w = OpenWindow();
  // The window is shown first, so visibility and mapped positions describe it as it appears.
  w.show();
  ASSERT_TRUE(w.isVisible());
  // The client area lies inside the window, below the menu bar.
  const QRect client(w.centralWidget()->mapTo(&w, QPoint(0, 0)), w.centralWidget()->size());
  EXPECT_TRUE(w.rect().contains(client)) << "client area outside the window";
  EXPECT_GE(client.top(), w.menuBar()->geometry().bottom()) << "client area under the menu";

  const std::vector<QWidget*> controls = Controls(w);
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->metaObject()->className());
    EXPECT_TRUE(control->isVisible());
    EXPECT_FALSE(control->geometry().isEmpty());
    // Each control is mapped into window coordinates the same way, so nested controls compare
    // against the client rectangle correctly.
    const QRect inWindow(control->mapTo(&w, QPoint(0, 0)), control->size());
    EXPECT_TRUE(client.contains(inWindow)) << "cut off by the window's edge";
  }
  // Each unordered pair is checked once: ten controls give 45 checks. geometry() is relative to
  // each control's parent.
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
          << controls[i]->metaObject()->className() << " " << i << " overlaps "
          << controls[j]->metaObject()->className() << " " << j;
    }
  }
}

TEST_F(WindowTest, ReadoutsHoldTheirWidestTextAndWordlessControlsHaveHints) {
  TMainPF& w = OpenWindow();
  w.show();
  // Tempo and speed go up to 255, order and row up to 255 in a file.
  struct Readout {
    QLineEdit* box;
    const char* widest;
  };
  for (const Readout& r : {Readout{w.edBPM, "Tempo: 255"}, Readout{w.edSpd, "Speed: 255"},
                           Readout{w.edOrdPos, "Order: 255 Row: 255"}}) {
    // The usable width is the contents rectangle less the left and right text margins. The widest
    // text, measured in the box's own font, must fit inside it.
    const int room = r.box->contentsRect().width() - r.box->textMargins().left() -
                     r.box->textMargins().right();
    EXPECT_LE(QFontMetrics(r.box->font()).horizontalAdvance(r.widest), room) << r.widest;
  }
  struct Hint {
    QWidget* control;
    const char* text;
  };
  // These controls show symbols or no text at all, so each must carry a tooltip that names it.
  for (const Hint& h : {Hint{w.btPlay, "Play"}, Hint{w.btPause, "Pause/Resume"},
                        Hint{w.btStop, "Stop"}, Hint{w.pbL, "Left channel data"},
                        Hint{w.pbR, "Right channel data"}, Hint{w.tbVol, "Volume"}}) {
    EXPECT_EQ(h.control->toolTip(), h.text);
  }
}

TEST_F(WindowTest, WindowStartsWithNothingLoaded) {
  TMainPF& w = OpenWindow();
  EXPECT_EQ(w.windowTitle(), "Orvane PSM & J2B player");
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  // Equal minimum and maximum sizes make the window impossible to resize.
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";

  EXPECT_EQ(w.btPlay->text(), ">");
  EXPECT_EQ(w.btPause->text(), "||");
  EXPECT_EQ(w.btStop->text(), "[]");
  for (QWidget* button : {static_cast<QWidget*>(w.btPlay), static_cast<QWidget*>(w.btPause),
                          static_cast<QWidget*>(w.btStop)}) {
    EXPECT_FALSE(button->isEnabled());
  }
  // With nothing loaded, the readouts are read-only and empty.
  for (QLineEdit* box : {w.edOrdPos, w.edBPM, w.edSpd}) {
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(box->text().isEmpty());
  }
  for (QProgressBar* bar : {w.pbL, w.pbR}) {
    EXPECT_EQ(bar->value(), 0);
  }
  EXPECT_EQ(w.tbVol->value(), 30) << "a third of full volume";
  EXPECT_EQ(w.sb1->PanelText(0), "Stopped");
  EXPECT_EQ(w.sb1->PanelText(1), "No file loaded");
  EXPECT_TRUE(w.tUpdater->isActive());
}

TEST_F(WindowTest, MenuHoldsFileSongAndAbout) {
  TMainPF& w = OpenWindow();
  // The window's menu bar must be MainMenu1 itself, not a second menu bar.
  EXPECT_EQ(w.menuBar(), w.MainMenu1);
  const QList<QAction*> top = w.MainMenu1->actions();
  ASSERT_EQ(top.size(), 3);
  EXPECT_EQ(top[0]->menu(), w.File1);
  EXPECT_EQ(w.File1->title(), "File");
  EXPECT_EQ(top[1]->menu(), w.Song1);
  EXPECT_EQ(w.Song1->title(), "Song");
  // With nothing loaded, the Song entry is disabled and its menu holds no actions.
  EXPECT_FALSE(top[1]->isEnabled());
  EXPECT_TRUE(w.Song1->actions().isEmpty());
  EXPECT_EQ(top[2], w.About1);
  EXPECT_EQ(w.About1->text(), "About");
  // The list compares exact order, so the two separators must fall between Load, Export and Exit.
  EXPECT_EQ(w.File1->actions(),
            (QList<QAction*>{w.Load1, w.N1, w.Export1, w.N2, w.Exit1}));
  EXPECT_EQ(w.Load1->text(), "Load");
  EXPECT_EQ(w.Export1->text(), "Export to IT");
  EXPECT_EQ(w.Exit1->text(), "Exit");
  EXPECT_TRUE(w.N1->isSeparator());
  EXPECT_TRUE(w.N2->isSeparator());
  EXPECT_TRUE(w.Load1->isEnabled());
  EXPECT_FALSE(w.Export1->isEnabled());
  EXPECT_EQ(w.Load1->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(w.Export1->shortcut(), QKeySequence("Ctrl+E"));
}

// Tab, from the first button, reaches every control that takes the
// keyboard once before it comes round again, the transport buttons first.
TEST_F(WindowTest, TabReachesEveryControl) {
  TMainPF& w = OpenWindow();
  std::set<QWidget*> focusable;
  for (QWidget* control : Controls(w)) {
    // Only controls whose focus policy includes Tab focus are expected in the chain.
    if (control->focusPolicy() & Qt::TabFocus) focusable.insert(control);
  }
  EXPECT_TRUE(focusable.count(w.btPlay) && focusable.count(w.tbVol)) << "buttons and volume";
  std::vector<QWidget*> reached;
  QWidget* at = w.btPlay;
  // Walks the focus chain from the Play button. It stops on coming back to Play, or once more
  // controls have been reached than can take focus, which only a repeat can cause.
  do {
    if (focusable.count(at)) reached.push_back(at);
    at = at->nextInFocusChain();
  } while (at != w.btPlay && reached.size() <= focusable.size());
  // Equal sets show that every focusable control was reached. Equal sizes show that none was
  // reached twice.
  EXPECT_EQ(std::set<QWidget*>(reached.begin(), reached.end()), focusable);
  EXPECT_EQ(reached.size(), focusable.size()) << "a control reached twice";
  ASSERT_GE(reached.size(), 3u);
  // The first three controls reached must be the three transport buttons, in any order among
  // themselves.
  EXPECT_EQ(std::set<QWidget*>(reached.begin(), reached.begin() + 3),
            (std::set<QWidget*>{w.btPlay, w.btPause, w.btStop}));
}

}  // namespace
