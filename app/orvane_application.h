#pragma once

// The application object. An exception that escapes a handler is shown in a
// message box and the program carries on, as a desktop program's standard
// error display does; one that is not a std::exception shows an empty text.

#include <QApplication>
#include <QString>

class OrvaneApplication : public QApplication {
 public:
  OrvaneApplication(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;

  // The application's standard error display.
  static void ShowException(const QString& message);
};
