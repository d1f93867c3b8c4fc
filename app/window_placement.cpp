/*
 * Turns the two stored 16-bit words back into a window position, keeping it only if the window
 * would overlap some screen.
 */
#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>

// Read as signed, so the word 65526 gives -10 and places left of or above the primary screen
// survive.
int StoredCoordinate(uint16_t word) { return static_cast<int16_t>(word); }

QPoint RestoredWindowPlace(uint16_t leftWord, uint16_t topWord, QSize windowSize,
                           const QList<QRect>& screens) {
  const QRect window(QPoint(StoredCoordinate(leftWord), StoredCoordinate(topWord)), windowSize);
  for (const QRect& screen : screens) {
    if (screen.intersects(window)) return window.topLeft();
  }
  // Used when no screen overlaps the window, including when the list is empty.
  return kDesignedWindowPlace;
}

QList<QRect> AllScreenRects() {
  QList<QRect> rects;
  for (const QScreen* screen : QGuiApplication::screens()) rects.append(screen->geometry());
  return rects;
}
