/*
 * Wraps every event dispatch in a try block. An exception from any handler is shown in a critical
 * box captioned with the application name and parented to MainPF.
 */
#include "orvane_application.h"

#include <QMessageBox>
#include <exception>

#include "Unit1.h"

OrvaneApplication::OrvaneApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool OrvaneApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(QString::fromLocal8Bit(error.what()));
  } catch (...) {
    ShowException(QString());
  }
  // After an exception, the event is reported as not handled.
  return false;
}

void OrvaneApplication::ShowException(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                  QMessageBox::Ok, MainPF);
  box.exec();
}
