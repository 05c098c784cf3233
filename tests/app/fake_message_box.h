#pragma once
// A message box that records the texts instead of showing them.
#include <string>
#include <vector>

#include "common/message_box.h"

namespace kaz::test {

class FakeMessageBox : public IMessageBox {
 public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }

  std::vector<std::string> shown;
};

}  // namespace kaz::test
