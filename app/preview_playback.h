#pragma once
// PreviewPlayback: the play and stop buttons of a discovered clip's preview,
// as a service for the window: it plays the preview's sound file through the
// sound server's default output and tells, by signals, when the play starts
// and ends, so that the buttons can follow and an error can be shown.
//
// Every Play is answered by started() and then, exactly once, by
// stopped(error), both through the window thread's event queue (never from
// inside the call that caused them): stopped("") when the preview played to
// its end or was stopped (Stop, or a Play of another preview, whose
// started() follows the old play's stopped()), stopped with the player's
// message ("Could not play \"<file>\": <reason>") when it could not be
// played. Opening the file and talking to the sound server happen on the
// player's thread; no call here waits for them.
//
// Thread rules: construct, call and destroy on the window thread (the thread
// the object lives on). Destroying it stops the play; signals still queued
// are dropped.
#include <QObject>
#include <QString>
#include <filesystem>
#include <string>

#include "audio/preview_player.h"

namespace kaz {

class PreviewPlayback : public QObject {
  Q_OBJECT

 public:
  // sink: the sound server's name of the output; empty (what the program
  // uses): the server's default output.
  explicit PreviewPlayback(std::string sink = {}, QObject* parent = nullptr);
  ~PreviewPlayback() override;
  PreviewPlayback(const PreviewPlayback&) = delete;
  PreviewPlayback& operator=(const PreviewPlayback&) = delete;

  // Starts playing the sound file (a preview: 11025 Hz mono FLAC, or any
  // file libsndfile reads); a preview still playing is stopped first.
  void Play(const std::filesystem::path& file);
  // Stops the play at once; nothing happens when none goes.
  void Stop();
  // True from Play until Stop, or until the stopped() of that play is
  // emitted: the state the buttons show.
  bool Playing() const { return playing_; }

 signals:
  void started();
  void stopped(QString error);

 protected:
  bool event(QEvent* event) override;

 private:
  // Posts the signal, to be emitted from the event queue.
  void PostStarted();
  void PostStopped(const QString& error);
  // Window thread: the player's report on play `generation`; reports of
  // plays already stopped or replaced are dropped.
  void OnEnded(unsigned generation, const QString& error);

  unsigned generation_ = 0;
  bool playing_ = false;
  // Last: it waits for the player's threads before the rest goes, so that
  // none of them posts to a half-destroyed object.
  PreviewPlayer player_;
};

}  // namespace kaz
