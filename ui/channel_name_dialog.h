#pragma once
// ChannelNameDialog: "Rename Channel" — asks for the channel's new name in
// the field "Channel Name". "OK" with an empty name (or blanks only, which
// would show as an empty tab) is refused with "Please enter a Channel
// name.", as the Event Options dialog refuses an empty event name: the
// dialog stays open with the focus in the field.
//
// Window thread only.
#include <QInputDialog>
#include <memory>

#include "common/message_box.h"

namespace kaz::ui {

class ChannelNameDialog : public QInputDialog {
  Q_OBJECT

 public:
  static constexpr const char* kEmptyName = "Please enter a Channel name.";

  // The field starts with `current`. messages (may be null: a box over this
  // dialog) shows the refusal; it must outlive the dialog.
  ChannelNameDialog(const QString& current, QWidget* parent = nullptr, IMessageBox* messages = nullptr);
  ~ChannelNameDialog() override;

  void done(int result) override;

 private:
  IMessageBox* messages_;
  std::unique_ptr<IMessageBox> ownMessages_;
};

}  // namespace kaz::ui
