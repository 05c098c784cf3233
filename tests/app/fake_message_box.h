#pragma once
// A message box that records the texts instead of showing them, and answers
// questions with `answer`.
#include <string>
#include <vector>

#include "common/message_box.h"

namespace kaz::test {

class FakeMessageBox : public IMessageBox {
 public:
  void ShowMessage(const std::string& text) override { shown.push_back(text); }
  bool AskOkCancel(const std::string& text) override {
    asked.push_back(text);
    return answer;
  }

  std::vector<std::string> shown;
  std::vector<std::string> asked;
  bool answer = true;
};

}  // namespace kaz::test
