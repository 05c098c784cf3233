#pragma once
// HandoffReceiver: what the running copy does with the argument block a
// second copy of the program hands over (InstanceServer's copy-data handler).
//
// Thread rules: window thread only. The names are handled as one job of the
// program's JobQueue: behind a job that runs (the index being ordered, an
// extraction), never inside it.
#include <cstdint>
#include <functional>
#include <string>

#include "app/file_dispatcher.h"
#include "app/job_queue.h"
#include "common/message_box.h"

namespace kaz {

class HandoffReceiver {
 public:
  // Shown for a block of another protocol (and for any refused hand-off).
  static constexpr const char* kInvalidData = "Invalid data structure passed in WM_COPYDATA";

  // dispatcher returns the program's file dispatcher, or null while start-up
  // has not yet made the fingerprint memory. messages and jobs must outlive
  // the receiver.
  HandoffReceiver(IMessageBox& messages, std::function<FileDispatcher*()> dispatcher, JobQueue& jobs);

  // Returns the answer for the sender:
  //  - another tag: kInvalidData is shown, 0;
  //  - no dispatcher yet: the names are dropped, 1;
  //  - otherwise a job is posted that dispatches each name of the block in
  //    order and sorts the key index when the number of fingerprints changed
  //    (StartDispatchFiles), 1. The answer does not wait for the job: the
  //    sender need not wait minutes for an extraction.
  // An error raised here is shown with its message and answered with 0, so
  // that the sender starts by itself.
  int HandleCopyData(std::uint32_t tag, const std::string& block);

 private:
  IMessageBox& messages_;
  std::function<FileDispatcher*()> dispatcher_;
  JobQueue& jobs_;
};

}  // namespace kaz
