#pragma once

// The application's one window, TMainPF, and the state that lives for the
// whole run: the static player, the settings object and the window's
// remembered file names.

#include <QMainWindow>
#include <QString>
#include <functional>

#include "lazy_file_dialog.h"
#include "orvane_player.h"
#include "univ_config.h"
#include "window_player.h"

class QAction;
class QFileDialog;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class TwoPanelStatusBar;

class TMainPF;

extern OrvanePlayer Player;
extern UnivConfig Config;
extern TMainPF* MainPF;          // owner of every message box
extern QString LoadedFileName;   // full path last chosen in the open dialog
extern QString ExportFileName;   // full path last chosen in the export dialog
extern QString ConfigPath;       // set at window creation, used again at close
extern float ChannelLevels[2];   // left, right; the player writes into them

// The link to the static Player that the window uses unless told otherwise.
WindowPlayer& UnitPlayerLink();

// The two places where the window waits on the user. They are replaceable
// so that the handlers can run without a modal dialog on screen.
struct WindowHooks {
  // Runs the dialog; the chosen full path, or an empty string on cancel.
  std::function<QString(QFileDialog& dialog)> runFileDialog;
  // Shows text and caption with an OK button; returns once dismissed.
  std::function<void(const QString& text, const QString& caption)> showMessage;
};
WindowHooks DefaultWindowHooks();

class TMainPF : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainPF(WindowPlayer& player = UnitPlayerLink(), QWidget* parent = nullptr);

  QPushButton* btPlay;
  QPushButton* btStop;
  LazyFileDialog dlgOpen;  // made on first use
  QPushButton* btPause;
  QLineEdit* edBPM;
  QLineEdit* edSpd;
  QTimer* tUpdater;
  LazyFileDialog dlgExp;   // made on first use
  TwoPanelStatusBar* sb1;
  QLineEdit* edOrdPos;
  QProgressBar* pbL;
  QProgressBar* pbR;
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* Load1;
  QAction* N1;
  QAction* Export1;
  QAction* N2;
  QAction* Exit1;
  QAction* About1;
  QMenu* Song1;  // the songs of the loaded file, one action each
  QSlider* tbVol;

  void btPlayClick();
  void btStopClick();
  void btPauseClick();
  void tUpdaterTimer();
  void Load1Click();
  void Export1Click();
  void Exit1Click();
  void About1Click();
  void FormClose();
  void tbVolChange();
  void FormCreate();
  // Plays song k (from 1) of the loaded file from its start.
  void SongItemClick(uint32_t song);

  // Everything File, Load does once a file has been chosen; a module
  // dropped on the window takes the same road.
  void LoadChosenFile(const QString& fileName);

  WindowHooks Hooks = DefaultWindowHooks();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildForm();
  void BuildMenu();
  void BuildDialogs();
  void ConnectHandlers();
  void ShowMessage(const QString& text, const QString& caption);
  // Puts "Playing", "Paused" or "Stopped" in the status bar, unless the
  // sound device is lost: then that is what the bar says until it is back.
  void ShowPlayState(const QString& state);
  // Lists the loaded file's songs in the Song menu (none: cleared), checks
  // the one playing and names it in the status bar.
  void ShowSongs(bool fileLoaded);

  WindowPlayer& player_;
  QString playState_ = "Stopped";  // the first panel's text while a device plays
};
