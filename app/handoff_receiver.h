#pragma once
// HandoffReceiver: what the running copy does with the argument block a
// second copy of the program hands over (InstanceServer's copy-data handler).
//
// Thread rules: window thread only. Handling may take minutes (an audio file
// is fingerprinted) and processes window events meanwhile.
#include <cstdint>
#include <functional>
#include <string>

#include "app/file_dispatcher.h"
#include "common/message_box.h"

namespace kaz {

class HandoffReceiver {
 public:
  // Shown for a block of another protocol (and for any refused hand-off).
  static constexpr const char* kInvalidData = "Invalid data structure passed in WM_COPYDATA";

  // dispatcher returns the program's file dispatcher, or null while start-up
  // has not yet made the fingerprint memory. messages must outlive the
  // receiver.
  HandoffReceiver(IMessageBox& messages, std::function<FileDispatcher*()> dispatcher);

  // Returns the answer for the sender:
  //  - another tag: kInvalidData is shown, 0;
  //  - no dispatcher yet: the names are dropped, 1;
  //  - otherwise each name of the block is dispatched in order and the key
  //    index sorted when the number of fingerprints changed (DispatchFiles),
  //    1.
  // An error raised meanwhile is shown with its message and answered with 0,
  // so that the sender starts by itself.
  int HandleCopyData(std::uint32_t tag, const std::string& block);

 private:
  IMessageBox& messages_;
  std::function<FileDispatcher*()> dispatcher_;
};

}  // namespace kaz
