#include "audio/audio_in.h"

#include <pulse/sample.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "audio/pulse_connection.h"
#include "audio/pulse_error.h"
#include "audio/pulse_record_stream.h"
#include "audio/pulse_source_list.h"
#include "common/mutex.h"
#include "common/mutex_lock.h"

namespace kaz {

// Everything of one component, shared so that delivery tasks can hold a
// weak reference: a task that outlives the component finds nothing to do.
class AudioIn::SharedState : public std::enable_shared_from_this<AudioIn::SharedState> {
 public:
  static constexpr std::chrono::seconds kRetryInterval{2};

  // What the retry thread hands over: an opened input, corked. The stream
  // goes before its connection.
  struct OpenedInput {
    std::unique_ptr<PulseConnection> connection;
    std::unique_ptr<PulseRecordStream> stream;
    std::string sourceName;  // the server's name of what was opened
  };

  explicit SharedState(IBufferDelivery& delivery) : delivery_(delivery) { AllocateBuffers(); }
  // The stream's read handler uses the members below; it must be gone first.
  ~SharedState() {
    StopRetry();
    stream_.reset();
    connection_.reset();
  }
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  // --- configuration (owner's thread) ---
  int requestedSize = 8192;
  int numBuffers = kMaxBuffers;
  int frameRate = 22050;
  int channels = 1;
  int bits = 16;
  int waveDevice = -1;
  BufferEvent onBufferFilled;
  NotifyEvent onStart;
  NotifyEvent onStop;
  LostEvent onLost;
  NotifyEvent onBack;
  LostEvent onFailed;
  std::string lastError;
  // The source asked for by name (SetSourceName); empty: by waveDevice.
  std::string wantedSource;

  int BlockAlign() const { return bits / 8 * channels; }
  int UsedSize() const { return requestedSize - requestedSize % BlockAlign(); }

  void SetBufferSize(int bytes) {
    requestedSize = std::max(bytes, kMinBufferSize);
    // The event thread writes into the buffers while the device is open;
    // they are replaced at the next Start instead.
    if (!deviceOpen_) AllocateBuffers();
  }

  bool DeviceOpen() const { return deviceOpen_; }
  bool Recording() const { return recording_; }
  bool WaitingForInput() const { return waiting_; }
  int QueuedCount() const { return queued_; }

  bool Start() {
    if (!OpenDevice()) return false;
    return StartRecording();
  }

  void StopNow() {
    if (!deviceOpen_) return;
    recording_ = false;
    keepQueuing_ = false;
    CloseDevice();
  }

  void StopWhenDrained() {
    if (!deviceOpen_) return;
    // Nothing is at the device while the input is away or not yet open:
    // there is nothing to drain.
    if (waiting_ || opening_) {
      keepQueuing_ = false;
      CloseDevice();
      return;
    }
    keepQueuing_ = false;
  }

 private:
  // Allocates numBuffers buffers of the requested size (the largest size
  // any format can use of it). On failure no buffer remains, and Start
  // reports the failure.
  bool AllocateBuffers() {
    for (auto& buffer : buffers_) std::vector<std::uint8_t>().swap(buffer);
    try {
      for (int i = 0; i < numBuffers; ++i)
        buffers_[static_cast<std::size_t>(i)].assign(static_cast<std::size_t>(requestedSize), 0);
    } catch (const std::bad_alloc&) {
      for (auto& buffer : buffers_) std::vector<std::uint8_t>().swap(buffer);
      lastError = "Error allocating wave buffer memory";
      return false;
    }
    return true;
  }

  bool BuffersFit() const {
    for (int i = 0; i < numBuffers; ++i) {
      if (buffers_[static_cast<std::size_t>(i)].size() < static_cast<std::size_t>(UsedSize())) return false;
    }
    return true;
  }

  // Checks and sets up a new session, without the server. False (with the
  // reason in lastError) when the device is open or the buffers cannot be
  // allocated.
  bool PrepareSession() {
    if (deviceOpen_) {
      lastError = "Wave Input device is already open";
      return false;
    }
    if (!BuffersFit() && !AllocateBuffers()) return false;

    format_ = pa_sample_spec{};
    format_.format = bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    format_.channels = static_cast<std::uint8_t>(channels);
    format_.rate = static_cast<std::uint32_t>(frameRate);

    ++generation_;
    sessionSize_ = static_cast<std::size_t>(UsedSize());
    sessionBuffers_ = numBuffers;
    silence_ = bits == 8 ? 0x80 : 0x00;
    ResetRing();
    return true;
  }

  // Any thread: the server's name of the source to open. A wanted name is
  // a server name, else the last description of that text, else a device
  // number; a name that finds nothing is returned as it is, and opening it
  // fails with the server's reason. Without a name the device number
  // decides (-1: the default source, the empty name).
  static std::string SourceToOpen(PulseConnection& connection, const std::string& wanted, int device) {
    if (wanted.empty() && device == -1) return {};
    const std::vector<PulseSource> sources = ListPulseSources(connection);
    if (!wanted.empty()) {
      const PulseSource* found = nullptr;
      for (const PulseSource& source : sources) {
        if (source.Name == wanted) return source.Name;
        if (source.Description == wanted) found = &source;
      }
      if (found != nullptr) return found->Name;
      try {
        std::size_t used = 0;
        const int number = std::stoi(wanted, &used);
        if (used == wanted.size() && number >= 0 && static_cast<std::size_t>(number) < sources.size()) {
          return sources[static_cast<std::size_t>(number)].Name;
        }
      } catch (const std::exception&) {
        // Not a number: the name stays as it is.
      }
      return wanted;
    }
    if (device < 0 || static_cast<std::size_t>(device) >= sources.size()) {
      throw PulseError("Sound input device " + std::to_string(device) + " does not exist");
    }
    return sources[static_cast<std::size_t>(device)].Name;
  }

  bool OpenDevice() {
    if (!PrepareSession()) return false;
    try {
      auto connection = std::make_unique<PulseConnection>("KaZiderOD");
      const std::string sourceName = SourceToOpen(*connection, wantedSource, waveDevice);
      auto stream = OpenStream(*connection, sourceName, generation_);
      sourceName_ = sourceName;
      connection_ = std::move(connection);
      stream_ = std::move(stream);
    } catch (const std::exception& e) {
      lastError = e.what();
      return false;
    }
    deviceOpen_ = true;
    waiting_ = false;
    queued_ = 0;
    keepQueuing_ = true;
    recording_ = true;
    Post(&SharedState::onStart);
    return true;
  }

 public:
  bool StartInBackground() {
    if (!PrepareSession()) return false;
    deviceOpen_ = true;
    opening_ = true;
    waiting_ = false;
    queued_ = 0;
    keepQueuing_ = true;
    recording_ = false;
    sourceName_.clear();
    StartRetry(true);
    return true;
  }

 private:
  // Any thread but the connection's event thread: a corked record stream of
  // the session `generation` that fills the buffers and reports its loss.
  std::unique_ptr<PulseRecordStream> OpenStream(PulseConnection& connection, const std::string& sourceName,
                                                 unsigned generation) {
    std::weak_ptr<SharedState> weak = weak_from_this();
    IBufferDelivery& delivery = delivery_;
    auto onFailed = [weak, &delivery, generation](const std::string& reason) {
      // The event thread must not own the state even for a moment: the last
      // owner would destroy the connection on its own event thread.
      if (weak.expired()) return;
      try {
        delivery.Deliver([weak, generation, reason] {
          if (const auto self = weak.lock()) self->OnLost(generation, reason);
        });
      } catch (...) {
        // Nothing can be reported from this thread; the input stays silent
        // as if the loss had not been noticed.
      }
    };
    return std::make_unique<PulseRecordStream>(
        connection, sourceName, format_, static_cast<std::uint32_t>(sessionSize_),
        [this](const std::uint8_t* data, std::size_t bytes) { OnData(data, bytes); }, std::move(onFailed));
  }

  // Owner's thread: the stream of session `generation` has ended on the
  // server's side. Drops it, reports the loss once and starts waiting.
  void OnLost(unsigned generation, const std::string& reason) {
    if (!deviceOpen_ || waiting_ || generation != generation_) return;
    DropStream();
    waiting_ = true;
    StartRetry();
    // "OK" is what the library says when it has no error to name.
    const std::string told = reason.empty() || reason == "OK" ? "the sound server ended the recording" : reason;
    const LostEvent handler = onLost;  // a copy: the handler may replace itself
    if (!handler) return;
    try {
      handler(told);
    } catch (...) {
      // A report that fails is skipped; the wait goes on.
    }
  }

  // Owner's thread: forgets the stream and the connection and everything
  // still on its way from them; the buffers stay allocated.
  void DropStream() {
    stream_.reset();
    connection_.reset();
    ++generation_;  // deliveries of the old stream find nothing to do
    ResetRing();
    queued_ = 0;
    recording_ = false;
  }

  void ResetRing() {
    // No stream runs: the event thread's fill position is ours to reset.
    fillIndex_ = -1;
    fillPos_ = 0;
    MutexLock lock(ringMutex_);
    ringHead_ = 0;
    ringCount_ = 0;
    for (auto& task : tasks_) task = nullptr;
  }

  // Owner's thread: a background thread tries every kRetryInterval to open
  // the same input again (the default source, or the named source found
  // again by its server name) and hands the opened, still corked stream to
  // OnReopened. Attempts are silent. The first opening of a background
  // start (opening) tries at once, looks the wanted source up, reports an
  // unreachable server once through OnUnreachable and any other failure
  // through OnOpenFailed.
  void StartRetry(bool opening = false) {
    StopRetry();
    const unsigned generation = generation_;
    const std::string sourceName = opening ? wantedSource : sourceName_;
    const int device = waveDevice;
    // The thread may use `this`: the state stops and joins it before it goes.
    retry_ = std::jthread([this, generation, sourceName, device, opening](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any wake;
      bool first = opening;
      bool told = false;
      while (true) {
        if (!first) {
          std::unique_lock lock(mutex);
          wake.wait_for(lock, stop, kRetryInterval, [] { return false; });
        }
        first = false;
        if (stop.stop_requested()) return;
        auto opened = std::make_shared<OpenedInput>();
        try {
          opened->connection = std::make_unique<PulseConnection>("KaZiderOD", PulseConnection::kDefaultTimeout, stop);
        } catch (const std::exception& e) {
          if (stop.stop_requested()) return;
          if (opening && !told) {
            told = true;
            Hand([generation, reason = std::string(e.what())](SharedState& self) {
              self.OnUnreachable(generation, reason);
            });
          }
          continue;
        }
        if (opening && told) {
          // The server has come, perhaps before its sources: a source that
          // is not there yet is waited for as after a loss.
          try {
            opened->sourceName = SourceToOpen(*opened->connection, sourceName, device);
            if (!opened->sourceName.empty() && !HasSource(*opened->connection, opened->sourceName)) continue;
            opened->stream = OpenStream(*opened->connection, opened->sourceName, generation);
          } catch (...) {
            continue;
          }
        } else if (opening) {
          try {
            opened->sourceName = SourceToOpen(*opened->connection, sourceName, device);
            opened->stream = OpenStream(*opened->connection, opened->sourceName, generation);
          } catch (const std::exception& e) {
            if (stop.stop_requested()) return;
            Hand([generation, reason = std::string(e.what())](SharedState& self) {
              self.OnOpenFailed(generation, reason);
            });
            return;
          }
        } else {
          try {
            if (!sourceName.empty() && !HasSource(*opened->connection, sourceName)) continue;
            opened->sourceName = sourceName;
            opened->stream = OpenStream(*opened->connection, sourceName, generation);
          } catch (...) {
            // Not there yet; the next attempt follows.
            continue;
          }
        }
        if (stop.stop_requested()) return;
        Hand([generation, opened](SharedState& self) { self.OnReopened(generation, *opened); });
        return;
      }
    });
  }

  // Retry thread: runs work on the owner's thread, unless the component is
  // gone by then.
  void Hand(std::function<void(SharedState&)> work) {
    std::weak_ptr<SharedState> weak = weak_from_this();
    try {
      delivery_.Deliver([weak, work = std::move(work)] {
        if (const auto self = weak.lock()) work(*self);
      });
    } catch (...) {
      // Nothing can be reported from this thread.
    }
  }

  // Owner's thread: the first opening found no server. Reported as a lost
  // input; the retry thread goes on.
  void OnUnreachable(unsigned generation, const std::string& reason) {
    if (!deviceOpen_ || !opening_ || waiting_ || generation != generation_) return;
    waiting_ = true;
    const LostEvent handler = onLost;
    if (!handler) return;
    try {
      handler(reason);
    } catch (...) {
      // A report that fails is skipped; the wait goes on.
    }
  }

  // Owner's thread: the first opening failed for another reason than an
  // absent server: the device closes and the owner hears why.
  void OnOpenFailed(unsigned generation, const std::string& reason) {
    if (!deviceOpen_ || !opening_ || generation != generation_) return;
    if (retry_.joinable()) retry_.join();  // it ends right after handing over
    opening_ = false;
    CloseDevice();
    lastError = reason;
    const LostEvent handler = onFailed;
    if (!handler) return;
    try {
      handler(reason);
    } catch (...) {
      // A report that fails is skipped.
    }
  }

  void StopRetry() {
    if (!retry_.joinable()) return;
    retry_.request_stop();
    retry_.join();
  }

  static bool HasSource(PulseConnection& connection, const std::string& sourceName) {
    for (const PulseSource& source : ListPulseSources(connection)) {
      if (source.Name == sourceName) return true;
    }
    return false;
  }

  // Owner's thread: the retry thread has opened the input (again).
  void OnReopened(unsigned generation, OpenedInput& opened) {
    if (!deviceOpen_ || !(waiting_ || opening_) || generation != generation_) return;  // opened goes with the task
    // The thread ends right after handing over; no stop request, which its
    // connection, now ours, would take as a call-off of every later wait.
    if (retry_.joinable()) retry_.join();
    connection_ = std::move(opened.connection);
    stream_ = std::move(opened.stream);
    // From here a loss finds the same source again by its server name.
    sourceName_ = opened.sourceName;
    for (int i = 0; i < sessionBuffers_; ++i) QueueBuffer(i);
    try {
      stream_->Uncork();
    } catch (const std::exception&) {
      // Gone again before the first byte: keep waiting without a new report.
      DropStream();
      StartRetry();
      return;
    }
    const bool wasWaiting = waiting_;
    const bool wasOpening = opening_;
    opening_ = false;
    waiting_ = false;
    recording_ = true;
    if (wasOpening) Post(&SharedState::onStart);
    const NotifyEvent handler = onBack;
    if (!wasWaiting || !handler) return;
    try {
      handler();
    } catch (...) {
      // A report that fails is skipped; recording goes on.
    }
  }

  bool StartRecording() {
    // The buffers go to the device before the data flows, so that the first
    // recorded bytes already have a place.
    for (int i = 0; i < sessionBuffers_; ++i) QueueBuffer(i);
    try {
      stream_->Uncork();
    } catch (const std::exception& e) {
      CloseDevice();
      lastError = std::string("Error starting wave record: ") + e.what();
      return false;
    }
    return true;
  }

  void QueueBuffer(int index) {
    // The delivery task is made here, on the owner's thread, so that the
    // event thread only moves it on.
    std::weak_ptr<SharedState> weak = weak_from_this();
    const unsigned generation = generation_;
    std::function<void()> task = [weak, index, generation] {
      if (const auto self = weak.lock()) self->OnFilled(index, generation);
    };
    {
      MutexLock lock(ringMutex_);
      tasks_[static_cast<std::size_t>(index)] = std::move(task);
      ring_[(ringHead_ + ringCount_) % kMaxBuffers] = index;
      ++ringCount_;
    }
    ++queued_;
  }

  void CloseDevice() {
    StopRetry();
    waiting_ = false;
    opening_ = false;
    recording_ = false;
    // Destroying the stream waits for a running read handler; none runs
    // afterwards, so the ring and the buffers are ours again.
    stream_.reset();
    connection_.reset();
    {
      MutexLock lock(ringMutex_);
      ringCount_ = 0;
      for (auto& task : tasks_) task = nullptr;
    }
    queued_ = 0;
    deviceOpen_ = false;
    Post(&SharedState::onStop);
  }

  // Owner's thread: one buffer is full.
  void OnFilled(int index, unsigned generation) {
    // Buffers of a recording that has been stopped meanwhile are not
    // delivered.
    if (!deviceOpen_ || generation != generation_) return;
    --queued_;
    recording_ = queued_ > 0;
    const bool requeue = HandleBuffer(index);
    // The handler may have stopped (or stopped and restarted) the recording.
    if (!deviceOpen_ || generation != generation_) return;
    if (requeue) QueueBuffer(index);
    // recording_ was taken before the re-queue: the device closes only
    // once nothing was left at it, after a stop request or after the
    // handler declined buffers.
    if (!recording_) {
      keepQueuing_ = false;
      CloseDevice();
    }
  }

  bool HandleBuffer(int index) {
    if (!keepQueuing_) return false;
    if (!onBufferFilled) return true;
    try {
      // A copy: the handler may replace or clear itself while it runs.
      const BufferEvent handler = onBufferFilled;
      return handler(buffers_[static_cast<std::size_t>(index)].data(), sessionSize_);
    } catch (const std::exception& e) {
      lastError = e.what();
    } catch (...) {
      lastError = "Unknown error in the buffer handler";
    }
    return false;
  }

  // Event thread, lock of the connection held: audio recorded by the server.
  void OnData(const std::uint8_t* data, std::size_t bytes) {
    while (bytes > 0) {
      if (fillIndex_ < 0) {
        MutexLock lock(ringMutex_);
        // No buffer at the device: this audio is lost.
        if (ringCount_ == 0) return;
        fillIndex_ = ring_[ringHead_];
        ringHead_ = (ringHead_ + 1) % kMaxBuffers;
        --ringCount_;
        fillPos_ = 0;
      }
      std::uint8_t* target = buffers_[static_cast<std::size_t>(fillIndex_)].data() + fillPos_;
      const std::size_t n = std::min(bytes, sessionSize_ - fillPos_);
      if (data != nullptr) {
        std::memcpy(target, data, n);
        data += n;
      } else {
        std::memset(target, silence_, n);  // a gap the server could not fill
      }
      fillPos_ += n;
      bytes -= n;
      if (fillPos_ == sessionSize_) {
        std::function<void()> task;
        {
          MutexLock lock(ringMutex_);
          task = std::move(tasks_[static_cast<std::size_t>(fillIndex_)]);
        }
        fillIndex_ = -1;
        if (task) {
          try {
            delivery_.Deliver(std::move(task));
          } catch (...) {
            // Nothing can be reported from this thread; the buffer is lost
            // like audio recorded while no buffer was at the device.
          }
        }
      }
    }
  }

  void Post(NotifyEvent SharedState::*event) {
    std::weak_ptr<SharedState> weak = weak_from_this();
    try {
      delivery_.Deliver([weak, event] {
        const auto self = weak.lock();
        if (!self) return;
        const NotifyEvent handler = (*self).*event;  // a copy: the handler may replace itself
        if (handler) handler();
      });
    } catch (...) {
      // A notification that cannot be posted is skipped; the program
      // assigns no handler to these events.
    }
  }

  IBufferDelivery& delivery_;
  std::array<std::vector<std::uint8_t>, kMaxBuffers> buffers_;

  // Owner's thread.
  bool deviceOpen_ = false;
  bool recording_ = false;
  bool keepQueuing_ = false;
  int queued_ = 0;
  unsigned generation_ = 0;
  std::size_t sessionSize_ = 0;
  int sessionBuffers_ = 0;
  std::unique_ptr<PulseConnection> connection_;
  std::unique_ptr<PulseRecordStream> stream_;
  pa_sample_spec format_{};
  // The server name of the source being recorded; empty for the default.
  std::string sourceName_;
  // The input was lost and the retry thread tries to open it again.
  bool waiting_ = false;
  // A background start has not opened the input yet.
  bool opening_ = false;

  // Shared between the owner's thread and the event thread.
  Mutex ringMutex_;
  std::array<int, kMaxBuffers> ring_ GUARDED_BY(ringMutex_) = {};  // buffers at the device, in the order they fill
  int ringHead_ GUARDED_BY(ringMutex_) = 0;
  int ringCount_ GUARDED_BY(ringMutex_) = 0;
  // Each queued buffer's delivery.
  std::array<std::function<void()>, kMaxBuffers> tasks_ GUARDED_BY(ringMutex_);

  // Event thread while the device is open; set before the stream exists.
  int fillIndex_ = -1;
  std::size_t fillPos_ = 0;
  std::uint8_t silence_ = 0;

  // Last: stopped and joined before anything it uses goes.
  std::jthread retry_;
};

AudioIn::AudioIn(IBufferDelivery& delivery) : state_(std::make_shared<SharedState>(delivery)) {}

AudioIn::~AudioIn() {
  state_->StopNow();
  state_->onBufferFilled = nullptr;
  state_->onStart = nullptr;
  state_->onStop = nullptr;
  state_->onLost = nullptr;
  state_->onBack = nullptr;
  state_->onFailed = nullptr;
}

int AudioIn::BufferSize() const { return state_->UsedSize(); }
void AudioIn::SetBufferSize(int bytes) { state_->SetBufferSize(bytes); }
int AudioIn::NumBuffers() const { return state_->numBuffers; }
void AudioIn::SetNumBuffers(int count) { state_->numBuffers = std::clamp(count, kMinBuffers, kMaxBuffers); }
int AudioIn::FrameRate() const { return state_->frameRate; }
void AudioIn::SetFrameRate(int rate) { state_->frameRate = rate; }
bool AudioIn::Stereo() const { return state_->channels == 2; }
void AudioIn::SetStereo(bool stereo) { state_->channels = stereo ? 2 : 1; }
std::uint16_t AudioIn::Quantization() const { return static_cast<std::uint16_t>(state_->bits); }
void AudioIn::SetQuantization(std::uint16_t bits) { state_->bits = bits <= 8 ? 8 : 16; }
int AudioIn::WaveDevice() const { return state_->waveDevice; }
void AudioIn::SetWaveDevice(int device) { state_->waveDevice = device; }
const std::string& AudioIn::SourceName() const { return state_->wantedSource; }
void AudioIn::SetSourceName(const std::string& name) { state_->wantedSource = name; }
int AudioIn::BlockAlign() const { return state_->BlockAlign(); }
std::int64_t AudioIn::AvgBytesPerSec() const {
  return static_cast<std::int64_t>(state_->BlockAlign()) * state_->frameRate;
}

void AudioIn::SetOnBufferFilled(BufferEvent handler) { state_->onBufferFilled = std::move(handler); }
void AudioIn::SetOnStart(NotifyEvent handler) { state_->onStart = std::move(handler); }
void AudioIn::SetOnStop(NotifyEvent handler) { state_->onStop = std::move(handler); }
void AudioIn::SetOnLost(LostEvent handler) { state_->onLost = std::move(handler); }
void AudioIn::SetOnBack(NotifyEvent handler) { state_->onBack = std::move(handler); }
void AudioIn::SetOnFailed(LostEvent handler) { state_->onFailed = std::move(handler); }

bool AudioIn::Start() { return state_->Start(); }
bool AudioIn::StartInBackground() { return state_->StartInBackground(); }
void AudioIn::StopNow() { state_->StopNow(); }
void AudioIn::StopWhenDrained() { state_->StopWhenDrained(); }
std::string AudioIn::LastError() const { return state_->lastError; }
bool AudioIn::DeviceOpen() const { return state_->DeviceOpen(); }
bool AudioIn::Recording() const { return state_->Recording(); }
bool AudioIn::WaitingForInput() const { return state_->WaitingForInput(); }
int AudioIn::QueuedCount() const { return state_->QueuedCount(); }

}  // namespace kaz
