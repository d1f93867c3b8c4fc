// The window as it first appears: every control where it belongs, with its
// caption, hint, starting state and place in the tab order.

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "two_panel_status_bar.h"
#include "window_fixture.h"

namespace {

TEST_F(WindowTest, ControlsSitWhereTheFormPutsThem) {
  TMainPF& w = OpenWindow();
  struct Case {
    const char* name;
    QWidget* control;
    QRect geometry;
    const char* hint;
  };
  const Case cases[] = {
      {"edOrdPos", w.edOrdPos, QRect(8, 8, 137, 17), ""},
      {"edBPM", w.edBPM, QRect(8, 32, 65, 17), ""},
      {"edSpd", w.edSpd, QRect(80, 32, 65, 17), ""},
      {"btPlay", w.btPlay, QRect(8, 56, 41, 25), "Play"},
      {"btPause", w.btPause, QRect(56, 56, 41, 25), "Pause/Resume"},
      {"btStop", w.btStop, QRect(104, 56, 41, 25), "Stop"},
      {"pbL", w.pbL, QRect(152, 8, 137, 17), "Left channel data"},
      {"pbR", w.pbR, QRect(152, 32, 137, 17), "Right channel data"},
      {"tbVol", w.tbVol, QRect(152, 56, 137, 33), "Volume"},
      {"sb1", w.sb1, QRect(0, 89, 297, 19), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.control->geometry(), c.geometry);
    EXPECT_EQ(c.control->parentWidget(), w.centralWidget());
    EXPECT_EQ(c.control->toolTip(), c.hint);
  }
  EXPECT_EQ(w.centralWidget()->size(), QSize(297, 108));
}

TEST_F(WindowTest, WindowStartsWithNothingLoaded) {
  TMainPF& w = OpenWindow();
  EXPECT_EQ(w.windowTitle(), "Orvane PSM & J2B player");
  EXPECT_EQ(w.pos(), QPoint(496, 140));
  EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_EQ(w.minimumSize(), w.maximumSize()) << "fixed size";

  EXPECT_EQ(w.btPlay->text(), ">");
  EXPECT_EQ(w.btPause->text(), "||");
  EXPECT_EQ(w.btStop->text(), "[]");
  for (QWidget* button : {static_cast<QWidget*>(w.btPlay), static_cast<QWidget*>(w.btPause),
                          static_cast<QWidget*>(w.btStop)}) {
    EXPECT_FALSE(button->isEnabled());
  }
  for (QLineEdit* box : {w.edOrdPos, w.edBPM, w.edSpd}) {
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(box->text().isEmpty());
  }
  for (QProgressBar* bar : {w.pbL, w.pbR}) {
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
  }
  EXPECT_EQ(w.tbVol->minimum(), 0);
  EXPECT_EQ(w.tbVol->maximum(), 100);
  EXPECT_EQ(w.tbVol->value(), 30);
  EXPECT_EQ(w.tbVol->tickInterval(), 5);
  EXPECT_EQ(w.tbVol->tickPosition(), QSlider::TicksBothSides);
  EXPECT_EQ(w.tbVol->orientation(), Qt::Horizontal);
  EXPECT_EQ(w.sb1->PanelText(0), "Stopped");
  EXPECT_EQ(w.sb1->PanelText(1), "No file loaded");
  EXPECT_EQ(w.sb1->Panel(0)->width(), 50);
  EXPECT_TRUE(w.tUpdater->isActive());
}

TEST_F(WindowTest, MenuHoldsFileSongAndAbout) {
  TMainPF& w = OpenWindow();
  EXPECT_EQ(w.menuBar(), w.MainMenu1);
  const QList<QAction*> top = w.MainMenu1->actions();
  ASSERT_EQ(top.size(), 3);
  EXPECT_EQ(top[0]->menu(), w.File1);
  EXPECT_EQ(w.File1->title(), "File");
  EXPECT_EQ(top[1]->menu(), w.Song1);
  EXPECT_EQ(w.Song1->title(), "Song");
  EXPECT_FALSE(top[1]->isEnabled());
  EXPECT_TRUE(w.Song1->actions().isEmpty());
  EXPECT_EQ(top[2], w.About1);
  EXPECT_EQ(w.About1->text(), "About");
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

TEST_F(WindowTest, TabOrderFollowsTheForm) {
  TMainPF& w = OpenWindow();
  const QWidget* expected[] = {w.btPlay, w.btStop, w.btPause, w.edBPM, w.edSpd,
                               w.edOrdPos, w.pbL, w.pbR, w.tbVol};
  for (size_t i = 0; i + 1 < std::size(expected); ++i) {
    EXPECT_EQ(expected[i]->nextInFocusChain(), expected[i + 1]) << i;
  }
}

}  // namespace
