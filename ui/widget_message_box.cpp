/*
 * Converts each text from UTF-8 and hands it to a replaceable callable; the default ones run a
 * QMessageBox in a nested event loop, so timers and repaints go on while the caller waits.
 */
#include "ui/widget_message_box.h"

#include <QMessageBox>
#include <utility>

namespace kaz::ui {

WidgetMessageBox::WidgetMessageBox(QWidget* parent, Presenter presenter, Asker asker)
    : parent_(parent), presenter_(std::move(presenter)), asker_(std::move(asker)) {
  // Calling an empty std::function throws std::bad_function_call; filling both in here lets the
  // methods below call them unchecked.
  if (!presenter_) presenter_ = &WidgetMessageBox::ShowWarning;
  if (!asker_) asker_ = &WidgetMessageBox::AskQuestion;
}

void WidgetMessageBox::ShowMessage(const std::string& text) {
  presenter_(parent_, QString::fromLatin1(kCaption), QString::fromStdString(text));
}

bool WidgetMessageBox::AskOkCancel(const std::string& text) {
  return asker_(parent_, QString::fromLatin1(kCaption), QString::fromStdString(text));
}

void WidgetMessageBox::ShowWarning(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, parent);
  // File and device names may hold "<" or "&"; they are shown as they are.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool WidgetMessageBox::AskQuestion(QWidget* parent, const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Cancel);
  // exec() returns the chosen standard button, so Escape counts as Cancel and gives false.
  return box.exec() == QMessageBox::Ok;
}

}  // namespace kaz::ui
