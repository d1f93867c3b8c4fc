#include "start_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include "Unit1.h"

StartOptions ParseStartOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  parser.setApplicationDescription("Plays Orvane PSM and J2B music modules.");
  const QCommandLineOption help = parser.addHelpOption();
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument("FILE", "A .psm or .j2b module to load and play at start.",
                               "[FILE]");
  StartOptions options;
  if (!parser.parse(arguments)) {
    options.action = StartOptions::Action::kRefuse;
    options.text = parser.errorText();
    return options;
  }
  if (parser.isSet(help)) {
    options.action = StartOptions::Action::kShowHelp;
    options.text = parser.helpText();
    return options;
  }
  if (parser.isSet(version)) {
    options.action = StartOptions::Action::kShowVersion;
    options.text = QCoreApplication::applicationName() + " " +
                   QCoreApplication::applicationVersion() + "\n";
    return options;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    options.action = StartOptions::Action::kRefuse;
    options.text = "Give one file at most.";
    return options;
  }
  // The status bar shows the full path, as it does for a file chosen in
  // the dialog.
  if (!files.isEmpty()) options.file = QFileInfo(files[0]).absoluteFilePath();
  return options;
}

void OpenStartFile(TMainPF& window, const QString& file) {
  if (file.isEmpty()) return;
  // After the window is up, so a load message box has a window to sit on.
  QTimer::singleShot(0, &window, [&window, file] { window.LoadChosenFile(file); });
}
