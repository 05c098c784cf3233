#include "app/source_mixer_worker.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "app/queued_call_event.h"
#include "audio/mixer_values.h"

namespace kaz {

// The worker's thread with its queue, shared with the thread itself so that
// it can outlive the worker object.
class SourceMixerWorker::Thread : public std::enable_shared_from_this<SourceMixerWorker::Thread> {
 public:
  explicit Thread(Opener open) : open_(std::move(open)) {}

  void Begin(SourceMixerWorker* owner) {
    owner_ = owner;
    std::thread([self = shared_from_this()] { self->Run(); }).detach();
  }

  // Owner's thread: no answer goes to the owner from now on; the thread
  // drops the jobs still queued and ends after the running one.
  void End() {
    {
      std::lock_guard lock(postMutex_);
      owner_ = nullptr;
    }
    std::lock_guard lock(mutex_);
    quit_ = true;
    jobs_.clear();
    wake_.notify_one();
  }

  void Add(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
  }

  // Worker's thread (or the mixer's thread): runs answer on the owner's
  // thread, unless the owner is gone. The lock keeps the owner alive while
  // the answer is posted; Qt drops posted answers with the object.
  void Post(std::function<void(SourceMixerWorker& owner)> answer) {
    std::lock_guard lock(postMutex_);
    if (owner_ == nullptr) return;
    SourceMixerWorker* owner = owner_;
    QueuedCallEvent::Post(owner, [owner, answer = std::move(answer)] { answer(*owner); });
  }

  // Worker's thread only.
  std::unique_ptr<ISourceMixer> mixer;
  const Opener& Open() const { return open_; }

 private:
  void Run() {
    while (true) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
        if (quit_) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
    mixer.reset();
  }

  const Opener open_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool quit_ = false;
  std::mutex postMutex_;
  SourceMixerWorker* owner_ = nullptr;
};

SourceMixerWorker::SourceMixerWorker(Opener open, QObject* parent)
    : QObject(parent), thread_(std::make_shared<Thread>(std::move(open))) {
  thread_->Begin(this);
}

SourceMixerWorker::~SourceMixerWorker() { thread_->End(); }

bool SourceMixerWorker::event(QEvent* event) {
  if (QueuedCallEvent::Run(event)) return true;
  return QObject::event(event);
}

void SourceMixerWorker::Open(const std::string& sourceName) {
  std::weak_ptr<Thread> weak = thread_;
  thread_->Add([weak, sourceName] {
    const auto thread = weak.lock();
    if (!thread) return;
    thread->mixer.reset();
    SourceMixerState state;
    try {
      std::unique_ptr<ISourceMixer> mixer = thread->Open()(sourceName);
      if (!mixer) throw PulseError("no mixer");
      // Listening starts before the first read, so that no change falls
      // between the two; a report meanwhile only makes the owner read again.
      mixer->SetOnChange([weak] {
        if (const auto t = weak.lock()) t->Post([](SourceMixerWorker& owner) { emit owner.changed(); });
      });
      state = mixer->Read();
      thread->mixer = std::move(mixer);
    } catch (const std::exception&) {
      thread->Post([](SourceMixerWorker& owner) { emit owner.openFailed(); });
      return;
    }
    thread->Post([state](SourceMixerWorker& owner) { emit owner.opened(state); });
  });
}

void SourceMixerWorker::Read() {
  std::weak_ptr<Thread> weak = thread_;
  thread_->Add([weak] {
    const auto thread = weak.lock();
    if (!thread || !thread->mixer) return;
    SourceMixerState state;
    try {
      state = thread->mixer->Read();
    } catch (const std::exception&) {
      thread->Post([](SourceMixerWorker& owner) { emit owner.readFailed(); });
      return;
    }
    thread->Post([state](SourceMixerWorker& owner) { emit owner.read(state); });
  });
}

void SourceMixerWorker::Write(std::function<void(ISourceMixer& mixer)> write, const std::string& control) {
  std::weak_ptr<Thread> weak = thread_;
  thread_->Add([weak, write = std::move(write), control] {
    const auto thread = weak.lock();
    if (!thread || !thread->mixer) return;
    std::string message;
    try {
      write(*thread->mixer);
      return;
    } catch (const MixerRefusedError&) {
      message = ValueNotSetMessage(control);
    } catch (const std::exception&) {
      message = kMixerQueryErrorMessage;
    }
    thread->Post([message](SourceMixerWorker& owner) { emit owner.writeFailed(QString::fromStdString(message)); });
  });
}

void SourceMixerWorker::SetVolumes(const std::vector<std::int64_t>& volumes, const std::string& control) {
  Write([volumes](ISourceMixer& mixer) { mixer.SetVolumes(volumes); }, control);
}

void SourceMixerWorker::SetMute(bool muted, const std::string& control) {
  Write([muted](ISourceMixer& mixer) { mixer.SetMute(muted); }, control);
}

void SourceMixerWorker::SetActivePort(const std::string& port, const std::string& control) {
  Write([port](ISourceMixer& mixer) { mixer.SetActivePort(port); }, control);
}

void SourceMixerWorker::Close() {
  std::weak_ptr<Thread> weak = thread_;
  thread_->Add([weak] {
    if (const auto thread = weak.lock()) thread->mixer.reset();
  });
}

}  // namespace kaz

namespace kaz {

void SourceMixerWorker::Settle() {
  std::weak_ptr<Thread> weak = thread_;
  thread_->Add([weak] {
    if (const auto thread = weak.lock()) thread->Post([](SourceMixerWorker& owner) { emit owner.settled(); });
  });
}

}  // namespace kaz
