#pragma once
// Where the program's windows open.
class QScreen;
class QWidget;

namespace kaz::ui {

// Moves the window so that its frame sits in the middle of the screen's
// free area (without panels and docks). screen null: the window's own
// screen, else the primary one; without any screen nothing moves.
void CentreOnScreen(QWidget& window, const QScreen* screen = nullptr);

}  // namespace kaz::ui
