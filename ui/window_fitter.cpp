#include "ui/window_fitter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include "ui/window_placement.h"

namespace kaz::ui {
namespace {

// Set on a window once it has been shown, so that a size the user chose
// for it is kept when it is shown again.
constexpr const char* kShownBefore = "kazShownBefore";

bool IsFittedWindow(const QWidget& widget) {
  if (!widget.isWindow()) return false;
  switch (widget.windowType()) {
    case Qt::Window:
    case Qt::Dialog:
    case Qt::Sheet:
      return true;
    default:
      return false;
  }
}

}  // namespace

void WindowFitter::Install() {
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr || application->findChild<WindowFitter*>(QString(), Qt::FindDirectChildrenOnly)) return;
  application->installEventFilter(new WindowFitter(application));
}

bool WindowFitter::eventFilter(QObject* watched, QEvent* event) {
  const bool showing = event->type() == QEvent::Show;
  // Some windows size themselves as they handle their show event (message
  // boxes fit their text then): they are fitted again once that is done.
  const bool shown = event->type() == QEvent::ShowToParent;
  if ((!showing && !shown) || !watched->isWidgetType()) return QObject::eventFilter(watched, event);
  auto* window = static_cast<QWidget*>(watched);
  if (!IsFittedWindow(*window)) return QObject::eventFilter(watched, event);
  if (showing && !window->property(kShownBefore).toBool()) {
    window->setProperty(kShownBefore, true);
    const QSize preferred = window->size().expandedTo(window->sizeHint());
    if (preferred != window->size()) window->resize(preferred);
  }
  KeepOnScreen(*window);
  return QObject::eventFilter(watched, event);
}

}  // namespace kaz::ui
