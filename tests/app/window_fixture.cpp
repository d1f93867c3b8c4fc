/*
 * Implements the WindowTest fixture. SetUp and TearDown clear the settings file and the globals
 * the window writes, so each test starts from the designed defaults. OpenWindow builds a TMainPF
 * over the fake player and points the global MainPF at it. It also swaps file dialogs for a queue
 * of scripted answers and message boxes for a record. A test that checks saved settings calls
 * CloseWindow before ReadSettings, because Config only lets go of the file when it is closed.
 */
#include "window_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>

#include "config_location.h"

void WindowTest::SetUp() {
  QFile::remove(SettingsPath());
  // These globals outlive each test, and the window writes to them, so a value left by one test
  // would show up in the next.
  ChannelLevels[0] = ChannelLevels[1] = 0.0f;
  LoadedFileName.clear();
  ExportFileName.clear();
}

void WindowTest::TearDown() {
  // The window is destroyed and MainPF cleared before Config is closed and the file removed, so
  // nothing writes the settings again afterwards.
  window.reset();
  MainPF = nullptr;
  Config.Close();
  QFile::remove(SettingsPath());
}

TMainPF& WindowTest::OpenWindow() {
  window = std::make_unique<TMainPF>(player);
  MainPF = window.get();
  window->Hooks.runFileDialog = [this](QFileDialog& dialog) {
    dialogTitles.push_back(dialog.windowTitle());
    // Running out of scripted answers returns an empty string, which the window treats as the user
    // cancelling.
    if (dialogAnswers.empty()) return QString();
    QString answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    return answer;
  };
  window->Hooks.showMessage = [this](const QString& text, const QString& caption) {
    messages.push_back({text.toStdString(), caption.toStdString()});
  };
  return *window;
}

void WindowTest::CloseWindow() {
  window->close();
  Config.Close();
}

QString WindowTest::SettingsPath() { return ConfigPathForThisRun(); }

void WindowTest::WriteSettings(const std::vector<uint8_t>& bytes) {
  QFile file(SettingsPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::vector<uint8_t> WindowTest::ReadSettings() {
  QFile file(SettingsPath());
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray data = file.readAll();
  // A missing or unreadable file gives an empty vector, so a size check of 11 also proves the file
  // was written.
  return {data.begin(), data.end()};
}
