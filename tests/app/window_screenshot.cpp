// Makes the README's screenshot: the window playing the demo module,
// grabbed after a moment of playback.
//   QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy window_screenshot docs/screenshot.png

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdio>

#include "Unit1.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  TMainPF window;
  MainPF = &window;
  window.show();
  window.LoadChosenFile(QString(ORVANE_EXAMPLES_DIR) + "/demo.psm");

  QElapsedTimer playing;
  playing.start();
  while (playing.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 20);

  const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]));
  MainPF = nullptr;
  if (!saved) std::fprintf(stderr, "cannot write %s\n", argv[1]);
  return saved ? 0 : 3;
}
