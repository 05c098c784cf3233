#include "ui/window_placement.h"

#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kaz::ui {
namespace {

const QScreen* ScreenOf(const QWidget& window, const QScreen* screen) {
  if (screen == nullptr) screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen;
}

// Where along one axis a stretch of length starting at start lies inside
// [low, low + room): moved in as far as needed, at low when it is longer.
int PlaceInside(int start, int length, int low, int room) {
  if (length >= room) return low;
  return std::clamp(start, low, low + room - length);
}

// The frame's share of a window's size: nothing before the window system has
// framed it.
QSize FrameExtra(const QWidget& window) {
  return window.frameGeometry().size() - window.geometry().size();
}

// Resizes the window so that its frame takes size.
void ResizeFrame(QWidget& window, const QSize& frameSize) {
  const QSize client = frameSize - FrameExtra(window);
  if (client != window.size()) window.resize(client);
}

}  // namespace

QRect FitIntoArea(const QRect& frame, const QSize& minimum, const QRect& area) {
  const int width = std::max(std::min(frame.width(), area.width()), minimum.width());
  const int height = std::max(std::min(frame.height(), area.height()), minimum.height());
  return {PlaceInside(frame.x(), width, area.x(), area.width()),
          PlaceInside(frame.y(), height, area.y(), area.height()), width, height};
}

void KeepOnScreen(QWidget& window, const QScreen* screen) {
  screen = ScreenOf(window, screen);
  if (screen == nullptr) return;
  const QRect frame = window.frameGeometry();
  const QRect fitted = FitIntoArea(frame, window.minimumSize() + FrameExtra(window), screen->availableGeometry());
  ResizeFrame(window, fitted.size());
  if (fitted.topLeft() != frame.topLeft()) window.move(fitted.topLeft());
}

void CentreOnScreen(QWidget& window, const QScreen* screen) {
  screen = ScreenOf(window, screen);
  if (screen == nullptr) return;
  const QRect area = screen->availableGeometry();
  QRect frame = FitIntoArea(window.frameGeometry(), window.minimumSize() + FrameExtra(window), area);
  ResizeFrame(window, frame.size());
  frame.moveCenter(area.center());
  window.move(FitIntoArea(frame, frame.size(), area).topLeft());
}

}  // namespace kaz::ui
