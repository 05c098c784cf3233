#pragma once
// WidgetMessageBox: the errors that the user must see at once, each in a
// modal warning box captioned "KaZiderOD" with an OK button, over the window
// given; and confirmations, in a modal question box with OK (the default)
// and Cancel.
//
// Window thread only. ShowMessage and AskOkCancel return when the user has
// closed the box.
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
  // Asks one OK/Cancel question and returns true for OK.
  using Asker = std::function<bool(QWidget* parent, const QString& caption, const QString& text)>;

  // parent is the window the boxes belong to; it may be null and is
  // forgotten when it is destroyed. presenter and asker replace the real
  // boxes (tests); empty means ShowWarning and AskQuestion.
  explicit WidgetMessageBox(QWidget* parent, Presenter presenter = {}, Asker asker = {});

  void ShowMessage(const std::string& text) override;
  bool AskOkCancel(const std::string& text) override;

  // The real box: modal, warning icon, the caption, the text as plain text,
  // OK.
  static void ShowWarning(QWidget* parent, const QString& caption, const QString& text);
  // The real question: modal, question icon, the caption, the text as plain
  // text, OK (default) and Cancel (also Escape and the close box).
  static bool AskQuestion(QWidget* parent, const QString& caption, const QString& text);

 private:
  QPointer<QWidget> parent_;
  Presenter presenter_;
  Asker asker_;
};

}  // namespace kaz::ui
