#pragma once
// PreviewPlayer: plays a sound file (a discovered clip's preview) through an
// output of the sound server, without ever making its caller wait for the
// server.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kaz {

// Each Play runs on a thread of its own: it opens the file with libsndfile
// (any format the library reads, played at the file's own rate and channel
// count; the server converts to its output), connects to the sound server
// that the environment names, writes the audio as the output takes it and
// waits until the server has played the last of it. The server is never
// started by the player.
//
// Ending: `ended` is called exactly once for every Play, on that play's
// thread, with
//   - the empty text when the file played to its end, or when the play was
//     stopped (Stop, or a later Play that replaced it);
//   - "Could not play \"<file>\": <reason>" when it failed: the file cannot
//     be opened ("No such file or directory", ...), is no sound file or is
//     damaged, no server answers ("Cannot connect to the sound server:
//     ..."), the output refuses it, or the server went away or stopped
//     answering while it played.
// The one exception is the destructor: the plays it ends call no `ended`
// (a play that was just ending by itself may still be told, before the
// destructor returns). `ended` must not throw and must not destroy the
// player; it may post work to another thread.
//
// Stopping: Stop returns at once; the play's thread notices within about a
// tenth of a second, flushes what the server still holds of the file (so
// the rest is not heard), disconnects and then calls `ended` with the empty
// text. Playing() is false from the moment Stop returns.
//
// Thread rules: construct, Play, Stop, Playing and destroy on one thread
// (the owner's; in the program the window thread). The destructor ends
// every play and waits for its thread, which takes about a tenth of a
// second at most even when the server accepts connections and never
// answers.
class PreviewPlayer {
 public:
  // The empty text when the play ended as it should, else why it failed.
  using EndedHandler = std::function<void(std::string error)>;

  // sink: the server's name of the output to play to; empty: the server's
  // default output (what the program uses; a name is for tests).
  explicit PreviewPlayer(std::string sink = {});
  ~PreviewPlayer();
  PreviewPlayer(const PreviewPlayer&) = delete;
  PreviewPlayer& operator=(const PreviewPlayer&) = delete;

  // Stops a play still going (its `ended` follows with the empty text) and
  // starts playing file; returns at once. Raises std::system_error when no
  // thread can be started; nothing plays then and `ended` is not called.
  void Play(const std::filesystem::path& file, EndedHandler ended);
  // Stops the play at once, if one goes; see above.
  void Stop();
  // True from Play until its play has ended (just before its `ended` runs)
  // or Stop.
  bool Playing() const;

 private:
  class Session;

  // Joins the threads of ended sessions that have finished.
  void ReapRetired();

  std::string sink_;
  // The play of the last Play, until Stop or the next Play retires it.
  std::unique_ptr<Session> current_;
  // Stopped plays whose threads may still be winding down.
  std::vector<std::unique_ptr<Session>> retired_;
};

}  // namespace kaz
