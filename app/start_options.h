#pragma once

// The window program's command line: `orvane-player [FILE]`, with --help
// and --version as Qt programs give them. The desktop entry passes the
// file the user opened (%f).

#include <QString>
#include <QStringList>

class TMainPF;

struct StartOptions {
  enum class Action { kRun, kShowHelp, kShowVersion, kRefuse };
  Action action = Action::kRun;
  QString file;     // absolute path; empty when none was given
  QString text;     // the help or version text, or why the line was refused
};

// `arguments` includes the program name, as QCoreApplication::arguments().
StartOptions ParseStartOptions(const QStringList& arguments);

// Names the program to Qt (application name, version, desktop file); the
// help and version texts use these. Needs no application object.
void NameTheApplication();

// Prints the help or version text or the refusal and returns the exit
// status (0 or 2); -1 for a command line that runs the window.
int AnswerWithoutWindow(const StartOptions& options);

// Loads the file once the event loop runs, exactly as File, Load does with
// a chosen file (same results, same messages), and so starts playing it.
void OpenStartFile(TMainPF& window, const QString& file);
