/*
 * Paints the program's icon with QPainter on a transparent image: a rounded square, three bars and
 * an eighth note, all given in 64-unit coordinates and scaled to the requested size. AppIcon
 * renders it at five sizes so Qt can pick the closest one for each use.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QImage DrawAppIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // For example, size 16 gives a scale of 0.25, so the square from 2 to 62 becomes 0.5 to 15.5
  // pixels.
  painter.scale(size / 64.0, size / 64.0);  // drawn on the SVG's 64 x 64 grid
  painter.setPen(Qt::NoPen);

  painter.setBrush(QColor("#1f3b63"));
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);

  painter.setBrush(QColor("#5fd36a"));  // three level bars
  painter.drawRect(QRectF(8, 40, 7, 16));
  painter.drawRect(QRectF(17, 30, 7, 26));
  painter.drawRect(QRectF(26, 46, 7, 10));

  painter.setBrush(QColor("#f2f2f2"));  // an eighth note
  painter.drawRect(QRectF(44, 12, 5, 34));
  QPainterPath flag;
  flag.moveTo(49, 12);
  flag.cubicTo(56, 15, 58, 20, 56, 27);
  flag.cubicTo(55, 22, 52, 20, 49, 20);
  flag.closeSubpath();
  painter.drawPath(flag);
  painter.drawEllipse(QPointF(41, 47), 8, 6);
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
  return icon;
}
