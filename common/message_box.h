#pragma once
// Errors that the user must see at once (a missing folder, busy, a device that
// cannot be opened). Window thread only.
#include <string>

namespace kaz {

class IMessageBox {
 public:
  virtual ~IMessageBox() = default;
  // text is UTF-8.
  virtual void ShowMessage(const std::string& text) = 0;
};

}  // namespace kaz
