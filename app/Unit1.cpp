/*
 * Runs the player's only window, holding the run-wide player, settings object and file names as
 * globals. The constructor builds the widgets, moves the window to its designed place, lets
 * FormCreate restore the saved place and volume, and starts the polling timer. Every load goes
 * through LoadChosenFile: from the dialog, from a drop, or from the start file. It either enables
 * the controls and starts playback, or shows a message and disables them. ShowSongs rebuilds the
 * Song menu and the path panel. The timer copies tempo, position and levels into the widgets.
 * Closing writes the place and volume back in the order they were read, then releases the player.
 */
#include "Unit1.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QUrl>

#include "config_location.h"
#include "load_result.h"
#include "two_panel_status_bar.h"
#include "window_placement.h"
#include "window_values.h"

// The player comes first: it opens the sound output before anything else
// runs, and it is destroyed last, after the settings file is closed.
OrvanePlayer Player;
UnivConfig Config;
TMainPF* MainPF = nullptr;
QString LoadedFileName;
QString ExportFileName;
QString ConfigPath;
float ChannelLevels[2] = {0.0f, 0.0f};

// Made on the first call and then shared by every window that is built with the default player
// argument.
WindowPlayer& UnitPlayerLink() {
  static OrvanePlayerLink link(Player);
  return link;
}

WindowHooks DefaultWindowHooks() {
  WindowHooks hooks;
  // An empty result means the user cancelled or selected nothing; both callers return early on it.
  hooks.runFileDialog = [](QFileDialog& dialog) -> QString {
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
  };
  hooks.showMessage = [](const QString& text, const QString& caption) {
    // MainPF is the parent; while it is null, the box has no parent.
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, MainPF);
    box.exec();
  };
  return hooks;
}

namespace {

constexpr const char* kNoFileLoaded = "No file loaded";
constexpr const char* kOutputLost = "Output lost, retrying";
constexpr const char* kOpenFilter = "PSM or J2B (Orvane Modules)|*.psm;*.j2b";

// The player and Config take 8-bit paths, so paths are converted to the local file-name encoding.
QByteArray LocalPath(const QString& path) { return QFile::encodeName(path); }

// Only the two format codes count as a load; every other code is looked up in the message table.
bool IsLoadSuccess(uint8_t code) {
  return code == load_result::kFormatPsm || code == load_result::kFormatJ2b;
}

}  // namespace

// The widgets must exist before the menu, dialogs and connections use them. The designed place is
// set first so that FormCreate's restored place can override it. The timer starts last, so its
// first tick finds everything built.
TMainPF::TMainPF(WindowPlayer& player, QWidget* parent) : QMainWindow(parent), player_(player) {
  BuildForm();
  BuildMenu();
  BuildDialogs();
  ConnectHandlers();
  move(kDesignedWindowPlace);
  FormCreate();
  tUpdater->start();
}

void TMainPF::ShowMessage(const QString& text, const QString& caption) {
  Hooks.showMessage(text, caption);
}

void TMainPF::FormCreate() {
  ConfigPath = ConfigPathForThisRun();
  // If the file cannot be opened (a nonzero result), the window keeps its designed place and the
  // slider's starting volume of 30.
  if (Config.Open(LocalPath(ConfigPath).constData(), false) != 0) return;
  // The record is two 16-bit words, left then top, followed by one volume byte: the same order
  // FormClose writes.
  const uint16_t left = Config.ReadWord();
  const uint16_t top = Config.ReadWord();
  const uint8_t volume = Config.ReadByte();
  move(RestoredWindowPlace(left, top, sizeHint(), AllScreenRects()));
  tbVol->setValue(volume);  // the bar keeps it within 0..100
  // setValue emits nothing when the stored value equals the current one, so the volume is passed
  // to the player here in every case.
  player_.SetVolume(VolumeForBarPosition(tbVol->value()));
}

void TMainPF::FormClose() {
  if (Config.Open(LocalPath(ConfigPath).constData(), true) == 0) {
    const QPoint place = pos();
    // A negative coordinate wraps: x = -10 is stored as 65526 and read back as -10 by
    // StoredCoordinate.
    Config.WriteWord(static_cast<uint16_t>(place.x()));
    Config.WriteWord(static_cast<uint16_t>(place.y()));
    Config.WriteByte(static_cast<uint8_t>(tbVol->value()));
  }
  // The player is released whether or not the settings could be written.
  player_.Release();
}

void TMainPF::closeEvent(QCloseEvent* event) {
  FormClose();
  event->accept();
}

void TMainPF::Load1Click() {
  // The dialog's own setup installs a narrower filter, so the real one is set again before every
  // use.
  dlgOpen->setNameFilters(AnyCaseNameFilters(kOpenFilter));
  const QString chosen = Hooks.runFileDialog(*dlgOpen);
  if (chosen.isEmpty()) return;
  LoadChosenFile(chosen);
}

void TMainPF::LoadChosenFile(const QString& fileName) {
  // The name is kept even when the load fails, but ShowSongs only shows it after a success.
  LoadedFileName = fileName;
  const uint8_t code = player_.Load(LocalPath(LoadedFileName).constData());

  if (IsLoadSuccess(code)) {
    ShowSongs(true);
    Export1->setEnabled(true);
    btPlay->setEnabled(true);
    btPause->setEnabled(false);
    btStop->setEnabled(true);
    // Playback starts at once, which also enables Pause and sets the state text.
    btPlayClick();
    return;
  }

  load_result::LoadMessage message{};
  // Codes without a row (8 among them) change nothing and show nothing.
  if (!load_result::Message(code, &message)) return;
  ShowMessage(message.text, message.caption);
  // After a reported failure, Export and all three buttons are disabled and the Song menu is
  // emptied.
  ShowSongs(false);
  Export1->setEnabled(false);
  btPlay->setEnabled(false);
  btPause->setEnabled(false);
  btStop->setEnabled(false);
}

void TMainPF::ShowSongs(bool fileLoaded) {
  Song1->clear();
  const uint32_t count = fileLoaded ? player_.SongCount() : 0;
  const uint32_t current = player_.CurrentSong();
  // The group is exclusive by default, so checking one song unchecks the others.
  auto* choices = new QActionGroup(Song1);
  // Songs are numbered from 1, and count is 0 when nothing is loaded, so no items are added then.
  for (uint32_t k = 1; k <= count; ++k) {
    // An id is the file's 8-bit text; '&' would mark a shortcut key.
    const QString id = QString::fromLatin1(player_.SongId(k).c_str()).replace('&', "&&");
    // For example, k = 2 with the id "Intro" gives "&2  Intro", where the digit is the shortcut;
    // an empty id gives "&2".
    QAction* item = Song1->addAction(id.isEmpty() ? QString("&%1").arg(k)
                                                  : QString("&%1  %2").arg(k).arg(id));
    item->setCheckable(true);
    item->setChecked(k == current);
    choices->addAction(item);
    connect(item, &QAction::triggered, this, [this, k] { SongItemClick(k); });
  }
  // The menu can only be opened when there are at least two songs to choose between.
  Song1->menuAction()->setEnabled(count > 1);
  if (!fileLoaded) {
    sb1->SetPanelText(1, kNoFileLoaded);
  } else if (count > 1 && current >= 1) {
    const QString which = QString("song %1 of %2").arg(current).arg(count);
    sb1->SetPanelText(1, which + " - " + LoadedFileName);
  } else {
    sb1->SetPanelText(1, LoadedFileName);
  }
}

void TMainPF::SongItemClick(uint32_t song) {
  // The player returns 0 when it accepts the choice.
  const bool chosen = player_.SelectSong(song) == 0;
  ShowSongs(true);  // a refused choice puts the check back on the song still playing
  if (!chosen) return;
  // Play and Stop are enabled again before the new song starts.
  btPlay->setEnabled(true);
  btStop->setEnabled(true);
  btPlayClick();
}

void TMainPF::Export1Click() {
  const QString chosen = Hooks.runFileDialog(*dlgExp);
  if (chosen.isEmpty()) return;
  ExportFileName = chosen;
  const uint8_t code = player_.ExportToFile(LocalPath(ExportFileName).constData());
  // A null text means the code needs no message, and nothing is shown.
  if (const char* text = load_result::ExportMessage(code)) ShowMessage(text, "IT exporter");
}

void TMainPF::btPlayClick() {
  player_.Play();
  btPause->setEnabled(true);
  // The caption is reset because a pause may have left "|| >" on the button.
  btPause->setText("||");
  ShowPlayState("Playing");
}

void TMainPF::btStopClick() {
  player_.Stop();
  btPause->setEnabled(false);
  btPause->setText("||");
  ShowPlayState("Stopped");
}

void TMainPF::btPauseClick() {
  // The toggle follows the player's own pause state, not the button's caption.
  if (player_.IsPaused()) {
    player_.Resume();
    btPause->setText("||");
    ShowPlayState("Playing");
  } else {
    player_.Pause();
    btPause->setText("|| >");
    ShowPlayState("Paused");
  }
}

void TMainPF::tbVolChange() { player_.SetVolume(VolumeForBarPosition(tbVol->value())); }

// close() goes through closeEvent, so the settings are saved on this path too.
void TMainPF::Exit1Click() { close(); }

void TMainPF::About1Click() {
  const QString text =
      QString("PSM/J2B loaders and IT converter written by Wexbridge\n"
              "(Wexbridge can be found on the web under that name, on the old tracker "
              "forums and module archives.)\n"
              "IT playback library used: Orvane IT engine (sound output: %1)\n"
              "Decompression library used: Zlib")
          .arg(QString::fromUtf8(player_.OutputName()));
  ShowMessage(text, "About Orvane PSM & J2B player");
}

void TMainPF::ShowPlayState(const QString& state) {
  // The state is kept so the timer can show it again once the output is back.
  playState_ = state;
  sb1->SetPanelText(0, player_.OutputLost() ? QString(kOutputLost) : playState_);
}

void TMainPF::tUpdaterTimer() {
  // A song with nothing to play has ended as soon as it started.
  if (playState_ == "Playing" && player_.HasEnded()) {
    btPause->setEnabled(false);
    playState_ = "Stopped";
  }
  // The device may go or come back at any time; the bar follows it here.
  sb1->SetPanelText(0, player_.OutputLost() ? QString(kOutputLost) : playState_);
  // This runs on every timer tick, every 10 ms.
  const int32_t tempo = player_.GetTempo();
  const int32_t speed = player_.GetSpeed();
  const int32_t order = player_.GetOrder();
  const int32_t row = player_.GetRow();
  // Fills both entries of ChannelLevels (left, right); the level bars take values from 0 to 100.
  player_.GetLevels(ChannelLevels);
  edBPM->setText(QString("Tempo: %1").arg(tempo));
  edSpd->setText(QString("Speed: %1").arg(speed));
  edOrdPos->setText(QString("Order: %1 Row: %2").arg(order).arg(row));
  pbL->setValue(LevelToBarPosition(ChannelLevels[0]));
  pbR->setValue(LevelToBarPosition(ChannelLevels[1]));
}

void TMainPF::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // Only the first URL is looked at; a drag without a local file is left unaccepted.
  if (!urls.isEmpty() && urls.first().isLocalFile()) event->acceptProposedAction();
}

void TMainPF::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) return;
  event->acceptProposedAction();
  // Loaded once the drop has finished, so that a message box never holds
  // the program the file came from in the middle of its drag.
  const QString fileName = urls.first().toLocalFile();
  // The zero-delay timer runs after control returns to the event loop; the name is captured by
  // value because the event is gone by then.
  QTimer::singleShot(0, this, [this, fileName] { LoadChosenFile(fileName); });
}
