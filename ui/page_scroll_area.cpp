/*
 * Hands the page to QScrollArea, lets it stretch with the area, and builds the size hint from the
 * page's own.
 */
#include "ui/page_scroll_area.h"

namespace kaz::ui {

PageScrollArea::PageScrollArea(QWidget* page, QWidget* parent) : QScrollArea(parent) {
  setWidget(page);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
}

QSize PageScrollArea::sizeHint() const {
  const int frame = 2 * frameWidth();
  const QSize page = widget() != nullptr ? widget()->sizeHint() : QSize();
  return page + QSize(frame, frame);
}

}  // namespace kaz::ui
