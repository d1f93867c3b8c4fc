#pragma once

// The program's icon, drawn in code so the window needs no image plugin.
// It is the same picture as orvane-player.svg, which desktops use.

#include <QIcon>
#include <QImage>

QImage DrawAppIcon(int size);
QIcon AppIcon();
