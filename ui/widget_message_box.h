#pragma once
// WidgetMessageBox: the errors that the user must see at once, each in a
// modal warning box captioned "KaZiderOD" with an OK button, over the window
// given.
//
// Window thread only. ShowMessage returns when the user has closed the box.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>

#include "common/message_box.h"

namespace kaz::ui {

class WidgetMessageBox : public IMessageBox {
 public:
  static constexpr const char* kCaption = "KaZiderOD";

  // Shows one box and returns when it is closed. parent may be null.
  using Presenter = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

  // parent is the window the boxes belong to; it may be null and is
  // forgotten when it is destroyed. presenter replaces the real box (tests);
  // empty means ShowWarning.
  explicit WidgetMessageBox(QWidget* parent, Presenter presenter = {});

  void ShowMessage(const std::string& text) override;

  // The real box: modal, warning icon, the caption, the text as plain text,
  // OK.
  static void ShowWarning(QWidget* parent, const QString& caption, const QString& text);

 private:
  QPointer<QWidget> parent_;
  Presenter presenter_;
};

}  // namespace kaz::ui
