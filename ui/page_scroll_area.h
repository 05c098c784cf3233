#pragma once
// PageScrollArea: a scroll area around a dialog's page of controls. It asks
// for the whole page, so that on a screen with room nothing scrolls and the
// dialog looks as laid out; its own minimum is small, so that a dialog cut
// to a small or highly scaled screen keeps every control at its size and
// lets the page scroll instead of squeezing rows into each other.
//
// Ownership: the page becomes the area's child (QScrollArea::setWidget).
#include <QScrollArea>

namespace kaz::ui {

class PageScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit PageScrollArea(QWidget* page, QWidget* parent = nullptr);

  // The page's preferred size and the frame around it.
  QSize sizeHint() const override;
};

}  // namespace kaz::ui
