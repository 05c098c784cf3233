/*
 * Answers a handed-over block at once and leaves its file names to a queued job. The dispatcher is
 * looked up twice, first to decide whether a job is worth posting and again when that job runs.
 */
#include "app/handoff_receiver.h"

#include <exception>
#include <utility>

#include "common/handoff_block.h"
#include "common/handoff_frame.h"

namespace kaz {

HandoffReceiver::HandoffReceiver(IMessageBox& messages, std::function<FileDispatcher*()> dispatcher, JobQueue& jobs)
    : messages_(messages), dispatcher_(std::move(dispatcher)), jobs_(jobs) {}

int HandoffReceiver::HandleCopyData(std::uint32_t tag, const std::string& block) {
  try {
    if (tag != kHandoffTag) {
      messages_.ShowMessage(kInvalidData);
      return 0;
    }
    FileDispatcher* dispatcher = dispatcher_ ? dispatcher_() : nullptr;
    if (dispatcher == nullptr) return 1;
    const std::vector<std::string> names = SplitHandoffBlock(block);
    if (names.empty()) return 1;
    // The job owns copies of the lookup function and the names, because this call has returned by
    // the time it runs.
    jobs_.Post([dispatcher = dispatcher_, names](JobQueue::Done done) {
      // The dispatcher of the moment the job starts: it lives as long as
      // the jobs do.
      FileDispatcher* current = dispatcher();
      if (current == nullptr) return done();
      current->StartDispatchFiles(names, std::move(done));
    });
    return 1;
  } catch (const std::exception& e) {
    messages_.ShowMessage(e.what());
    return 0;
  }
}

}  // namespace kaz
