#pragma once
// Errors that the user must see at once (a missing folder, busy, a device that
// cannot be opened), and the few questions the user answers with OK or
// Cancel. Window thread only.
#include <string>

namespace kaz {

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // text is UTF-8.
  virtual void ShowMessage(const std::string& text) = 0;
  // A confirmation with OK and Cancel; true when the user chose OK. Closing
  // the box any other way counts as Cancel.
  virtual bool AskOkCancel(const std::string& text) = 0;
};

}  // namespace kaz
