// The controls of the main window: where each sits, its size, caption,
// hint, starting state and tab order, and which handler each event runs.

#include <QAction>
#include <QFileDialog>
#include <QFont>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QTimer>

#include "Unit1.h"
#include "app_icon.h"
#include "two_panel_status_bar.h"
#include "window_values.h"

namespace {

constexpr int kClientWidth = 297;   // pixels, below the menu bar
constexpr int kClientHeight = 108;
constexpr int kUpdateIntervalMs = 10;

QLineEdit* MakeReadOnlyBox(QWidget* parent, int left, int top, int width) {
  auto* box = new QLineEdit(parent);
  box->setGeometry(left, top, width, 17);
  box->setReadOnly(true);
  return box;
}

QPushButton* MakeButton(QWidget* parent, int left, const char* caption, const char* hint) {
  auto* button = new QPushButton(caption, parent);
  button->setGeometry(left, 56, 41, 25);
  button->setToolTip(hint);
  button->setEnabled(false);
  return button;
}

QProgressBar* MakeLevelBar(QWidget* parent, int top, const char* hint) {
  auto* bar = new QProgressBar(parent);
  bar->setGeometry(152, top, 137, 17);
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  bar->setToolTip(hint);
  return bar;
}

}  // namespace

void TMainPF::BuildForm() {
  setWindowTitle("Orvane PSM & J2B player");
  setWindowIcon(AppIcon());
  // Fixed size: no maximise box, and the layout pins the window to its hint.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  QFont font;
  // The form was laid out for a narrow 8-point face: "Tempo: 125" must fit
  // a 65-pixel box, so the Helvetica-like faces come before the wide ones.
  font.setFamilies({"MS Sans Serif", "Arial", "Liberation Sans", "Nimbus Sans", "Helvetica",
                    "DejaVu Sans Condensed", "Sans Serif"});
  font.setPixelSize(11);
  setFont(font);

  auto* client = new QWidget(this);
  client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(client);

  edOrdPos = MakeReadOnlyBox(client, 8, 8, 137);
  edBPM = MakeReadOnlyBox(client, 8, 32, 65);
  edSpd = MakeReadOnlyBox(client, 80, 32, 65);

  btPlay = MakeButton(client, 8, ">", "Play");
  btPause = MakeButton(client, 56, "||", "Pause/Resume");
  btStop = MakeButton(client, 104, "[]", "Stop");

  pbL = MakeLevelBar(client, 8, "Left channel data");
  pbR = MakeLevelBar(client, 32, "Right channel data");

  tbVol = new QSlider(Qt::Horizontal, client);
  tbVol->setGeometry(152, 56, 137, 33);
  tbVol->setRange(0, 100);
  tbVol->setValue(30);
  tbVol->setTickInterval(5);
  tbVol->setTickPosition(QSlider::TicksBothSides);
  tbVol->setToolTip("Volume");

  sb1 = new TwoPanelStatusBar(client);
  sb1->setGeometry(0, 89, kClientWidth, 19);
  sb1->SetPanelText(0, "Stopped");
  sb1->SetPanelText(1, "No file loaded");

  setTabOrder(btPlay, btStop);
  setTabOrder(btStop, btPause);
  setTabOrder(btPause, edBPM);
  setTabOrder(edBPM, edSpd);
  setTabOrder(edSpd, edOrdPos);
  setTabOrder(edOrdPos, pbL);
  setTabOrder(pbL, pbR);
  setTabOrder(pbR, tbVol);

  tUpdater = new QTimer(this);
  tUpdater->setInterval(kUpdateIntervalMs);

  setAcceptDrops(true);
}

void TMainPF::BuildMenu() {
  MainMenu1 = new QMenuBar(this);
  setMenuBar(MainMenu1);
  File1 = MainMenu1->addMenu("File");
  Load1 = File1->addAction("Load");
  Load1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  N1 = File1->addSeparator();
  Export1 = File1->addAction("Export to IT");
  Export1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  Export1->setEnabled(false);
  N2 = File1->addSeparator();
  Exit1 = File1->addAction("Exit");
  Song1 = MainMenu1->addMenu("Song");
  Song1->menuAction()->setEnabled(false);  // until a file of several songs is loaded
  About1 = MainMenu1->addAction("About");

  // Menu bar plus the fixed client area, and nothing can resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  layout()->activate();
}

void TMainPF::BuildDialogs() {
  // Both are built when first opened, not with the window.
  dlgOpen.Define(this, "Load Orvane module...", [](QFileDialog& d) {
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    // The load handler sets the real filter before every use.
    d.setNameFilters(QtNameFilters("Orvane 1 PSM modules|*.psm"));
  });

  dlgExp.Define(this, "Export to Impulse Tracker...", [](QFileDialog& d) {
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setNameFilters(QtNameFilters("Impulse Tracker Module|*.it"));
    d.setDefaultSuffix("it");
    d.setOption(QFileDialog::DontConfirmOverwrite, false);
  });
}

void TMainPF::ConnectHandlers() {
  connect(btPlay, &QPushButton::clicked, this, &TMainPF::btPlayClick);
  connect(btStop, &QPushButton::clicked, this, &TMainPF::btStopClick);
  connect(btPause, &QPushButton::clicked, this, &TMainPF::btPauseClick);
  connect(tUpdater, &QTimer::timeout, this, &TMainPF::tUpdaterTimer);
  connect(Load1, &QAction::triggered, this, &TMainPF::Load1Click);
  connect(Export1, &QAction::triggered, this, &TMainPF::Export1Click);
  connect(Exit1, &QAction::triggered, this, &TMainPF::Exit1Click);
  connect(About1, &QAction::triggered, this, &TMainPF::About1Click);
  connect(tbVol, &QSlider::valueChanged, this, &TMainPF::tbVolChange);

  // Space pauses and resumes from anywhere in the window, but only when the
  // pause button itself could be pressed.
  new QShortcut(QKeySequence(Qt::Key_Space), this, [this] {
    if (btPause->isEnabled()) btPauseClick();
  });
}
