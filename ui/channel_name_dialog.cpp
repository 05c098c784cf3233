/*
 * Puts a check for blank names in front of the closing of a standard input dialog.
 */
#include "ui/channel_name_dialog.h"

#include <QLineEdit>

#include "ui/widget_message_box.h"

namespace kaz::ui {

ChannelNameDialog::ChannelNameDialog(const QString& current, QWidget* parent, IMessageBox* messages)
    : QInputDialog(parent), messages_(messages) {
  if (messages_ == nullptr) {
    ownMessages_ = std::make_unique<WidgetMessageBox>(this);
    messages_ = ownMessages_.get();
  }
  setWindowTitle(tr("Rename Channel"));
  setLabelText(tr("Channel Name"));
  setInputMode(QInputDialog::TextInput);
  setTextValue(current);
}

ChannelNameDialog::~ChannelNameDialog() = default;

void ChannelNameDialog::done(int result) {
  // Accepting and cancelling both end in done, so this one check covers OK and Enter, while any
  // other result passes unchecked.
  if (result == QDialog::Accepted && textValue().trimmed().isEmpty()) {
    messages_->ShowMessage(kEmptyName);
    // QInputDialog creates the field itself, so it is looked up among the children.
    if (auto* field = findChild<QLineEdit*>()) field->setFocus(Qt::OtherFocusReason);
    return;
  }
  QInputDialog::done(result);
}

}  // namespace kaz::ui
