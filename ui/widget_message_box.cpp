#include "ui/widget_message_box.h"

#include <QMessageBox>
#include <utility>

namespace kaz::ui {

WidgetMessageBox::WidgetMessageBox(QWidget* parent, Presenter presenter)
    : parent_(parent), presenter_(std::move(presenter)) {
  if (!presenter_) presenter_ = &WidgetMessageBox::ShowWarning;
}

void WidgetMessageBox::ShowMessage(const std::string& text) {
  presenter_(parent_, QString::fromLatin1(kCaption), QString::fromStdString(text));
}

void WidgetMessageBox::ShowWarning(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
  // File and device names may hold "<" or "&"; they are shown as they are.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

}  // namespace kaz::ui
