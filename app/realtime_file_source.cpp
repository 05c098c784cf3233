/*
 * Paces a recording by elapsed time: Start zeroes the clock and the block count, and each timer
 * tick hands over the blocks due since then, until the reader returns a short block.
 */
#include "app/realtime_file_source.h"

namespace kaz {

namespace {
constexpr double kBlockMilliseconds = 4096.0 * 1000.0 / 11025.0;
}

RealtimeFileSource::RealtimeFileSource(std::unique_ptr<AudioReader> reader, std::function<void()> onFinished)
    : reader_(std::move(reader)), onFinished_(std::move(onFinished)) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this] { DeliverDueBlocks(); });
}

bool RealtimeFileSource::Start() {
  if (finished_) {
    lastError_ = "The recording has been played to its end.";
    return false;
  }
  // Clock and count restart together, so a start after StopNow goes on from the reader's position
  // without a burst of overdue blocks.
  clock_.start();
  delivered_ = 0;
  timer_.start();
  return true;
}

// Catches up by elapsed time, so that timer jitter never slows the pace.
void RealtimeFileSource::DeliverDueBlocks() {
  // At 800 ms two blocks are due (743.0 ms), the third only at 1114.6 ms.
  while (!finished_ && static_cast<double>(delivered_ + 1) * kBlockMilliseconds <= static_cast<double>(clock_.elapsed())) {
    std::uint32_t filled = 0;
    try {
      filled = reader_->FillBuffer();
    } catch (const std::exception& e) {
      lastError_ = e.what();
    }
    // An exception leaves filled at 0, so a read error ends playback here too.
    if (filled != reader_->GetBufferSize()) {
      finished_ = true;
      timer_.stop();
      if (onFinished_) onFinished_();
      return;
    }
    ++delivered_;
    if (handler_) handler_(reader_->GetBuffer(), filled);
  }
}

}  // namespace kaz
