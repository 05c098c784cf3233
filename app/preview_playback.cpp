#include "app/preview_playback.h"

#include <exception>
#include <utility>

#include "app/queued_call_event.h"

namespace kaz {

PreviewPlayback::PreviewPlayback(std::string sink, QObject* parent) : QObject(parent), player_(std::move(sink)) {}

PreviewPlayback::~PreviewPlayback() = default;

void PreviewPlayback::Play(const std::filesystem::path& file) {
  if (playing_) PostStopped({});
  const unsigned generation = ++generation_;
  playing_ = true;
  // Posted before the player's thread exists, so it comes before any report
  // of that thread.
  PostStarted();
  try {
    player_.Play(file, [this, generation](std::string error) {
      // The player's thread: only the hand-over to the window thread. The
      // object outlives this call (the player waits for its threads).
      QueuedCallEvent::Post(this,
                            [this, generation, error = QString::fromStdString(error)] { OnEnded(generation, error); });
    });
  } catch (const std::exception& e) {
    playing_ = false;
    PostStopped(QString::fromStdString("Could not play \"" + file.string() + "\": " + e.what()));
  }
}

void PreviewPlayback::Stop() {
  if (!playing_) return;
  playing_ = false;
  player_.Stop();
  PostStopped({});
}

bool PreviewPlayback::event(QEvent* event) {
  if (QueuedCallEvent::Run(event)) return true;
  return QObject::event(event);
}

void PreviewPlayback::PostStarted() {
  QueuedCallEvent::Post(this, [this] { emit started(); });
}

void PreviewPlayback::PostStopped(const QString& error) {
  QueuedCallEvent::Post(this, [this, error] { emit stopped(error); });
}

void PreviewPlayback::OnEnded(unsigned generation, const QString& error) {
  if (generation != generation_ || !playing_) return;
  playing_ = false;
  emit stopped(error);
}

}  // namespace kaz
