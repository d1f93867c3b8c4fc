#pragma once

// Restoring the window's stored place. The settings file keeps each edge as
// the low 16 bits of the coordinate; reading them back unsigned put a
// window that sat left of or above the primary screen at 65536 plus its
// place, off every screen. They are read back signed, and a window that
// would still be out of sight opens at its designed place instead.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>

constexpr QPoint kDesignedWindowPlace{496, 140};

// A stored word as the signed coordinate it was written from.
int StoredCoordinate(uint16_t word);

// Where the window goes: at (left, top) when a window of that size there
// overlaps at least one screen, otherwise at the designed place.
QPoint RestoredWindowPlace(uint16_t leftWord, uint16_t topWord, QSize windowSize,
                           const QList<QRect>& screens);

// The geometry of every screen the application can see.
QList<QRect> AllScreenRects();
