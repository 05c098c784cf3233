#pragma once
// SourceMixerWorker: the mixer of one sound input (ISourceMixer) used on a
// thread of its own, so that the thread that owns the worker (the window
// thread) never waits for the sound server. A hung server delays the
// answers, never the owner.
//
// Jobs run one at a time on the worker's thread, in the order they were
// asked; each answer comes back as a signal on the owner's thread, in the
// same order. Writes answer only when they fail.
//
// Thread rules: construct, ask and destroy on the owner's thread, which runs
// a Qt event loop. The destructor does not wait for a job that is running:
// the thread finishes it, drops the jobs after it, closes the mixer and
// ends by itself; no answer arrives after the destructor.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/source_mixer.h"

namespace kaz {

class SourceMixerWorker : public QObject {
  Q_OBJECT

 public:
  // Opens the mixer of the input with that server name; raises PulseError
  // when it has none. Runs on the worker's thread.
  using Opener = std::function<std::unique_ptr<ISourceMixer>(const std::string& sourceName)>;

  explicit SourceMixerWorker(Opener open, QObject* parent = nullptr);
  ~SourceMixerWorker() override;
  SourceMixerWorker(const SourceMixerWorker&) = delete;
  SourceMixerWorker& operator=(const SourceMixerWorker&) = delete;

  // Closes a mixer that is open, opens the input's, subscribes to its
  // changes and reads it: opened, or openFailed when it has no mixer.
  void Open(const std::string& sourceName);
  // Reads the open mixer: read, or readFailed.
  void Read();
  // The writes; a failure answers writeFailed with the text to show:
  // ValueNotSetMessage(control) for a refused write, kMixerQueryErrorMessage
  // for any other. Without an open mixer they do nothing.
  void SetVolumes(const std::vector<std::int64_t>& volumes, const std::string& control);
  void SetMute(bool muted, const std::string& control);
  void SetActivePort(const std::string& port, const std::string& control);
  // Closes the mixer: no change report follows.
  void Close();
  // Answers settled once the jobs asked before it are done (tests, and
  // whoever needs the writes made before going on).
  void Settle();

 signals:
  void opened(const kaz::SourceMixerState& state);
  void openFailed();
  void read(const kaz::SourceMixerState& state);
  void readFailed();
  void writeFailed(const QString& message);
  // The mixer reported a change (by this program or by another).
  void changed();
  void settled();

 protected:
  // Runs the worker's answers (QueuedCallEvent).
  bool event(QEvent* event) override;

 private:
  class Thread;
  using Job = std::function<void(ISourceMixer* mixer)>;
  void Write(std::function<void(ISourceMixer& mixer)> write, const std::string& control);

  std::shared_ptr<Thread> thread_;
};

}  // namespace kaz
