#pragma once
// Where the program's windows open, and how large: every window stays
// within the free area of its screen (without panels and docks), whatever
// the screen's size and scale, so that its title bar, menus and buttons can
// be reached.
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace kaz::ui {

// The frame a window may take in area: frame's size cut to the area (but
// never below minimum, the smallest frame the window allows), at frame's
// place moved just far enough to lie inside the area. A frame that is still
// larger than the area sits at the area's top left, where the title bar and
// the menus are.
QRect FitIntoArea(const QRect& frame, const QSize& minimum, const QRect& area);

// Shrinks and moves the window as FitIntoArea does, on the screen's free
// area. screen null: the window's own screen, else the primary one; without
// any screen nothing changes. Moves the window only when it must, so that a
// dialog not yet placed is still placed by its toolkit (over its owner).
void KeepOnScreen(QWidget& window, const QScreen* screen = nullptr);

// Fits the window to the screen's free area as KeepOnScreen does, then puts
// its frame in the middle of that area.
void CentreOnScreen(QWidget& window, const QScreen* screen = nullptr);

}  // namespace kaz::ui
