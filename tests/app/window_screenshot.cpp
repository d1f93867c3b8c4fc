// Makes the README's screenshot: the window playing the demo module,
// grabbed after a moment of playback.
//   QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy window_screenshot docs/screenshot.png

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <cstdio>

#include "Unit1.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_screenshot OUTPUT.png\n");
    return 2;
  }
  QApplication application(argc, argv);
  // The status bar shows the path as it was given: load the demo by its
  // path inside the project, so no build machine's folders appear in the
  // picture. The output path is taken where the caller stands.
  const QString output = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  if (!QDir::setCurrent(ORVANE_SOURCE_DIR)) {
    std::fprintf(stderr, "cannot enter %s\n", ORVANE_SOURCE_DIR);
    return 3;
  }
  TMainPF window;
  MainPF = &window;
  window.show();
  window.LoadChosenFile("examples/demo.psm");

  QElapsedTimer playing;
  playing.start();
  while (playing.elapsed() < 1500) QApplication::processEvents(QEventLoop::AllEvents, 20);

  const bool saved = window.grab().save(output);
  MainPF = nullptr;
  if (!saved) std::fprintf(stderr, "cannot write %s\n", argv[1]);
  return saved ? 0 : 3;
}
