// An empty Qt main window, the yardstick for the window program's idle
// memory: what any Qt Widgets program costs on this machine.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  window.show();
  return QApplication::exec();
}
