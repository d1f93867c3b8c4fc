#include "start_options.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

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
    // Qt names the program from the application object, which does not
    // exist yet when help is answered before the program starts.
    options.text.replace("<executable_name>", QFileInfo(arguments.value(0)).fileName());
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

void NameTheApplication() {
  // The application name doubles as its title: it names the program to
  // the desktop and captions the error display.
  QCoreApplication::setApplicationName("Orvane module player");
  QCoreApplication::setApplicationVersion(ORVANE_VERSION);
  QGuiApplication::setDesktopFileName("orvane-player");
}

int AnswerWithoutWindow(const StartOptions& options) {
  switch (options.action) {
    case StartOptions::Action::kShowHelp:
    case StartOptions::Action::kShowVersion:
      std::fputs(options.text.toLocal8Bit().constData(), stdout);
      return 0;
    case StartOptions::Action::kRefuse:
      std::fprintf(stderr, "orvane-player: %s\nTry 'orvane-player --help'.\n",
                   options.text.toLocal8Bit().constData());
      return 2;
    case StartOptions::Action::kRun:
      break;
  }
  return -1;
}

void OpenStartFile(TMainPF& window, const QString& file) {
  if (file.isEmpty()) return;
  // After the window is up, so a load message box has a window to sit on.
  QTimer::singleShot(0, &window, [&window, file] { window.LoadChosenFile(file); });
}
