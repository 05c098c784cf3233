/*
 * Draws the shared icons with painter commands and keeps each as a QIcon with two pixmaps. A table
 * of drawing functions drives the constructor, which sends each entry through Render once per
 * size. Render prepares a clear canvas and scales it, so the drawing functions work in grid units
 * and set the pens and brushes they need. After construction, lookups just hand out references to
 * the stored icons.
 */
#include "ui/kind_icons.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kaz::ui {
namespace {

// Every image is drawn on a 16 by 16 grid and scaled, so the 32-pixel copy
// is the same drawing with finer edges rather than a blown-up bitmap.
constexpr qreal kGrid = 16.0;

void DrawFingerprintMark(QPainter& p, const QColor& color) {
  // Nested upright ovals, each broken at a different place, the way the
  // ridges of a fingertip run around its core.
  p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap));
  // The arcs are outlines, so no fill may carry over from the caller's painter.
  p.setBrush(Qt::NoBrush);
  const QPointF centre(8.0, 8.3);
  const struct {
    qreal width;
    qreal height;
    int startDegrees;
    int spanDegrees;
  } ridges[] = {{2.4, 4.6, 250, 250}, {6.4, 9.0, 300, 290}, {10.4, 13.2, 235, 300}, {14.0, 15.0, 30, 120}};
  for (const auto& ridge : ridges) {
    const QRectF box(centre.x() - ridge.width / 2, centre.y() - ridge.height / 2, ridge.width, ridge.height);
    // drawArc counts in sixteenths of a degree, counter-clockwise from three o'clock. The
    // innermost ridge starts at 250 degrees and spans 250, ending at 140, which leaves a gap of
    // 110 degrees on its left.
    p.drawArc(box, ridge.startDegrees * 16, ridge.spanDegrees * 16);
  }
}

void DrawEnabledFingerprint(QPainter& p) { DrawFingerprintMark(p, QColor(0x1f, 0x6f, 0xd6)); }

void DrawDisabledFingerprint(QPainter& p) {
  DrawFingerprintMark(p, QColor(0xa0, 0xa0, 0xa0));
  // A light rim keeps the slash apart from the ridges it crosses.
  const QLineF slash(QPointF(2.2, 13.8), QPointF(13.8, 2.2));
  // The wide line must come first: under the 1.6 line, the 3.2 one shows 0.8 units on each side.
  p.setPen(QPen(QColor(0xff, 0xff, 0xff, 0xd0), 3.2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(slash);
  p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.6, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(slash);
}

// With half the pen width added, the disc reaches from 0.3 to 15.7 and so stays inside the grid.
void DrawDisc(QPainter& p, const QColor& fill, const QColor& rim) {
  p.setPen(QPen(rim, 1.0));
  p.setBrush(fill);
  p.drawEllipse(QRectF(0.8, 0.8, 14.4, 14.4));
}

void DrawInformation(QPainter& p) {
  DrawDisc(p, QColor(0x2a, 0x6f, 0xd6), QColor(0x1b, 0x4f, 0x9c));
  // Without this the disc's rim pen would outline the dot and the stem and make them thicker.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8.0, 4.7), 1.25, 1.25);
  p.drawRoundedRect(QRectF(6.9, 6.7, 2.2, 6.1), 0.6, 0.6);
}

void DrawAttention(QPainter& p) {
  QPainterPath triangle;
  triangle.moveTo(8.0, 1.3);
  triangle.lineTo(15.1, 14.2);
  triangle.lineTo(0.9, 14.2);
  triangle.closeSubpath();
  p.setPen(QPen(QColor(0xb5, 0x7f, 0x08), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0xf6, 0xb7, 0x14));
  p.drawPath(triangle);

  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x3b, 0x2a, 0x00));
  // The stem narrows from 1.9 units at the top to 1.0 at the bottom.
  const QPointF stem[] = {{7.05, 5.2}, {8.95, 5.2}, {8.5, 10.3}, {7.5, 10.3}};
  p.drawPolygon(stem, 4);
  p.drawEllipse(QPointF(8.0, 12.2), 1.05, 1.05);
}

void DrawError(QPainter& p) {
  DrawDisc(p, QColor(0xd9, 0x30, 0x25), QColor(0xa3, 0x1f, 0x16));
  p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(5.4, 5.4), QPointF(10.6, 10.6));
  p.drawLine(QPointF(10.6, 5.4), QPointF(5.4, 10.6));
}

void DrawHistoryEntry(QPainter& p) {
  const QPointF arrow[] = {{1.5, 6.0}, {8.3, 6.0}, {8.3, 2.4}, {14.6, 8.0}, {8.3, 13.6}, {8.3, 10.0}, {1.5, 10.0}};
  p.setPen(QPen(QColor(0x1f, 0x73, 0x30), 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(QColor(0x2e, 0x9e, 0x44));
  p.drawPolygon(arrow, 7);
}

using Drawing = void (*)(QPainter&);
// The position in this table is the icon's index. Raising kCount without adding a function would
// leave a null pointer that Render calls.
constexpr Drawing kDrawings[KindIcons::kCount] = {DrawEnabledFingerprint, DrawDisabledFingerprint, DrawInformation,
                                                  DrawAttention,          DrawError,               DrawHistoryEntry};

QPixmap Render(Drawing draw, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it is cleared before anything is drawn.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / kGrid, size / kGrid);
  draw(painter);
  painter.end();
  return QPixmap::fromImage(image);
}

}  // namespace

KindIcons::KindIcons() {
  for (int i = 0; i < kCount; ++i) {
    icons_[i].addPixmap(Render(kDrawings[i], kSmallSize));
    icons_[i].addPixmap(Render(kDrawings[i], kLargeSize));
  }
}

const QIcon& KindIcons::KindIcon(int index) const {
  // Checked before the array is touched, for negative values too. Either reference points into
  // this object and lives as long as it does.
  if (index < 0 || index >= kCount) return none_;
  return icons_[index];
}

}  // namespace kaz::ui
