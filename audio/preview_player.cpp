#include "audio/preview_player.h"

#include <pulse/channelmap.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/sample.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

#include "audio/audio_errors.h"
#include "audio/file_byte_source.h"
#include "audio/pulse_connection.h"
#include "audio/sndfile_handle.h"

namespace kaz {
namespace {

using namespace std::chrono_literals;

// The latency asked for: how far ahead of the output the audio is written,
// the server's own buffers included. Short, so that the end of a play is
// reported about when it is heard and Stop has little to flush; a preview
// plays seldom enough for the wake-ups not to matter.
constexpr pa_usec_t kLeadUsec = 250 * PA_USEC_PER_MSEC;
// Frames decoded between two writes.
constexpr std::size_t kChunkFrames = 2048;
// A server that takes no audio for this long, or has not played the last of
// it this long after the lead should have run out, is taken for hung.
constexpr std::chrono::milliseconds kNoAnswer = 10s;

bool IsFinal(pa_stream_state_t state) {
  return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

// Both callbacks only wake the play's thread, which looks at the stream
// itself: nothing is locked or allocated on the event thread.
void OnStreamEvent(pa_stream*, void* connection) { static_cast<PulseConnection*>(connection)->Signal(); }
void OnStreamWritable(pa_stream*, std::size_t, void* connection) {
  static_cast<PulseConnection*>(connection)->Signal();
}

struct DrainResult {
  PulseConnection* Connection = nullptr;
  bool Finished = false;
  bool Succeeded = false;
};

void OnDrained(pa_stream*, int success, void* userdata) {
  auto* result = static_cast<DrainResult*>(userdata);
  result->Succeeded = success != 0;
  result->Finished = true;
  result->Connection->Signal();
}

struct SinkLookup {
  PulseConnection* Connection = nullptr;
  bool Finished = false;
  bool Found = false;
};

void OnSinkLookup(pa_context*, const pa_sink_info* info, int eol, void* userdata) {
  auto* lookup = static_cast<SinkLookup*>(userdata);
  if (eol == 0) {
    lookup->Found = lookup->Found || info != nullptr;
    return;
  }
  lookup->Finished = true;
  lookup->Connection->Signal();
}

// With the lock held: the empty text when the sink of that name exists (or
// no name is given: the default output), else the reason its stream is
// refused. PulseAudio refuses a playback stream to a missing sink itself;
// PipeWire starts it and lets it wait for a sink that may never come, so the
// question is asked first and answered as PulseAudio would.
std::string MissingSinkText(PulseConnection& connection, const std::string& sink) {
  if (sink.empty()) return {};
  SinkLookup lookup{&connection, false, false};
  const std::string failure = connection.Await(
      pa_context_get_sink_info_by_name(connection.Context(), sink.c_str(), &OnSinkLookup, &lookup),
      [&lookup] { return lookup.Finished; }, PulseConnection::kDefaultTimeout);
  if (!failure.empty()) return failure;
  return lookup.Found ? std::string() : std::string(pa_strerror(PA_ERR_NOENTITY));
}

// A playback stream on a connection, connected to the sink (empty: the
// server's default output) and ready when the constructor returns. The
// destructor disconnects it; after Flush the server drops what it still
// holds of it first. The connection must outlive the stream.
class PlaybackStream {
 public:
  PlaybackStream(PulseConnection& connection, const std::string& sink, const pa_sample_spec& format)
      : connection_(connection) {
    const std::string prefix = "Cannot open the sound output \"" + (sink.empty() ? "default" : sink) + "\": ";
    pa_channel_map channels{};
    pa_channel_map_init_extend(&channels, format.channels, PA_CHANNEL_MAP_DEFAULT);
    std::string failure;
    {
      PulseConnection::ScopedLock lock(connection_);
      failure = MissingSinkText(connection_, sink);
      if (!failure.empty()) {
        // Refused before any stream exists.
      } else if ((stream_ = pa_stream_new(connection_.Context(), "Preview", &format, &channels)) == nullptr) {
        failure = connection_.ErrorText();
      } else {
        pa_stream_set_state_callback(stream_, &OnStreamEvent, &connection_);
        pa_stream_set_write_callback(stream_, &OnStreamWritable, &connection_);
        constexpr std::uint32_t kServerChooses = std::numeric_limits<std::uint32_t>::max();
        pa_buffer_attr attributes{};
        attributes.maxlength = kServerChooses;
        attributes.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kLeadUsec, &format));
        attributes.prebuf = kServerChooses;
        attributes.minreq = kServerChooses;
        attributes.fragsize = kServerChooses;
        // ADJUST_LATENCY: tlength is the whole latency, and the server runs
        // the output at what is left of it.
        if (pa_stream_connect_playback(stream_, sink.empty() ? nullptr : sink.c_str(), &attributes,
                                       PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
          failure = connection_.ErrorText();
        } else if (!connection_.WaitUntil([this] { return IsFinal(pa_stream_get_state(stream_)); },
                                          PulseConnection::kDefaultTimeout)) {
          failure = "no answer";
        } else if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
          failure = connection_.ErrorText();
        }
      }
    }
    if (!failure.empty()) {
      Release();
      throw std::runtime_error(prefix + failure);
    }
  }
  ~PlaybackStream() { Release(); }
  PlaybackStream(const PlaybackStream&) = delete;
  PlaybackStream& operator=(const PlaybackStream&) = delete;

  pa_stream* Get() const { return stream_; }
  // With the lock held.
  bool Ready() const { return pa_stream_get_state(stream_) == PA_STREAM_READY; }

  // With the lock held: the server drops the audio it holds of the stream.
  // Nobody waits for the answer: the disconnection that follows reaches
  // the server after the request.
  void Flush() {
    if (pa_operation* operation = pa_stream_flush(stream_, nullptr, nullptr)) pa_operation_unref(operation);
  }

 private:
  void Release() noexcept {
    if (stream_ == nullptr) return;
    PulseConnection::ScopedLock lock(connection_);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
    stream_ = nullptr;
  }

  PulseConnection& connection_;
  pa_stream* stream_ = nullptr;
};

// The reasons a play failed that are the player's own.
std::runtime_error PlaybackLost(const std::string& serverReason) {
  // "OK" is what the library says when it has no error to name.
  if (serverReason.empty() || serverReason == "OK") return std::runtime_error("The sound server ended the playback");
  return std::runtime_error("The sound server ended the playback: " + serverReason);
}

std::runtime_error NoAnswer() { return std::runtime_error("The sound server does not answer"); }

}  // namespace

// One play: its file, its handler and the thread that plays it. The
// thread is the last member, so that it starts after and is joined before
// everything it uses.
class PreviewPlayer::Session {
 public:
  Session(std::filesystem::path file, const std::string& sink, EndedHandler ended)
      : file_(std::move(file)), sink_(sink), ended_(std::move(ended)) {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  }
  // Joins the thread (a jthread asks it to stop first).
  ~Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void RequestStop() { thread_.request_stop(); }
  // The play's end is told to nobody: the player is going.
  void Silence() { silent_.store(true, std::memory_order_release); }
  // The play has ended; its `ended` may still be running.
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  // The thread has nothing left to do but to return.
  bool Done() const { return done_.load(std::memory_order_acquire); }

 private:
  void Run(const std::stop_token& stop) {
    std::string error;
    try {
      PlayFile(stop);
    } catch (const FileOpenError& e) {
      error = e.code().message();
    } catch (const StreamReadError&) {
      error = "The file cannot be read";
    } catch (const std::exception& e) {
      error = e.what();
      if (error.empty()) error = "unknown error";
    } catch (...) {
      error = "unknown error";
    }
    // A stopped play ended as it was asked to, whatever became of the
    // connection meanwhile ("cancelled" and the like).
    if (!error.empty() && !stop.stop_requested()) {
      error = "Could not play \"" + file_.string() + "\": " + error;
    } else {
      error.clear();
    }
    finished_.store(true, std::memory_order_release);
    if (!silent_.load(std::memory_order_acquire)) {
      try {
        ended_(std::move(error));
      } catch (...) {
        // The owner's report failed; nothing is left to tell it with.
      }
    }
    done_.store(true, std::memory_order_release);
  }

  // Returns when the file has been played or the stop was requested; raises
  // with the reason when the play failed.
  void PlayFile(const std::stop_token& stop) {
    const std::unique_ptr<SndfileHandle> sound = SndfileHandle::Open(std::make_unique<FileByteSource>(file_));
    if (!sound) throw std::runtime_error("The file is damaged or is not a sound file");
    pa_sample_spec format{};
    format.format = PA_SAMPLE_FLOAT32NE;
    constexpr int kMaxChannels = PA_CHANNELS_MAX;
    format.rate = static_cast<std::uint32_t>(std::max(sound->SampleRate(), 0));
    format.channels = static_cast<std::uint8_t>(std::clamp(sound->Channels(), 0, kMaxChannels));
    if (sound->Channels() > kMaxChannels || pa_sample_spec_valid(&format) == 0) {
      throw std::runtime_error("The sound server cannot play " + std::to_string(sound->Channels()) + " channels at " +
                               std::to_string(sound->SampleRate()) + " Hz");
    }
    if (stop.stop_requested()) return;

    PulseConnection connection("KaZiderOD preview", PulseConnection::kDefaultTimeout, stop);
    PlaybackStream stream(connection, sink_, format);

    const std::size_t channels = format.channels;
    const std::size_t frameBytes = channels * sizeof(float);
    std::vector<double> decoded(kChunkFrames * channels);
    std::vector<float> samples(kChunkFrames * channels);
    bool damaged = false;
    for (bool fileEnded = false; !fileEnded;) {
      if (stop.stop_requested()) break;
      // Decoding needs no lock: the event thread goes on meanwhile.
      const std::size_t frames = sound->ReadFrames(decoded.data(), kChunkFrames);
      if (frames < kChunkFrames) {
        fileEnded = true;
        damaged = sound->DecodeFailed();
      }
      std::transform(decoded.begin(), decoded.begin() + static_cast<std::ptrdiff_t>(frames * channels), samples.begin(),
                     [](double value) { return static_cast<float>(value); });
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(samples.data());
      const std::size_t size = frames * frameBytes;
      PulseConnection::ScopedLock lock(connection);
      for (std::size_t written = 0; written < size;) {
        std::size_t writable = 0;
        const bool room = connection.WaitUntil(
            [&] {
              if (!stream.Ready()) return true;
              writable = pa_stream_writable_size(stream.Get());
              return writable > 0 && writable != static_cast<std::size_t>(-1);
            },
            kNoAnswer);
        if (stop.stop_requested()) break;
        if (!stream.Ready()) throw PlaybackLost(connection.ErrorText());
        if (!room) throw NoAnswer();
        // Whole frames; the server hands out room in whole frames anyway.
        const std::size_t piece = std::max(std::min(writable, size - written) / frameBytes * frameBytes, frameBytes);
        if (pa_stream_write(stream.Get(), bytes + written, piece, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
          throw PlaybackLost(connection.ErrorText());
        }
        written += piece;
      }
    }

    PulseConnection::ScopedLock lock(connection);
    if (stop.stop_requested()) {
      stream.Flush();
      return;
    }
    // Drain also starts a stream whose audio was too short to fill the
    // server's start-up buffer.
    DrainResult drained{&connection, false, false};
    pa_operation* operation = pa_stream_drain(stream.Get(), &OnDrained, &drained);
    if (operation == nullptr) throw PlaybackLost(connection.ErrorText());
    const auto drainTimeout =
        kNoAnswer + std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(kLeadUsec));
    connection.WaitUntil([&] { return drained.Finished || !stream.Ready(); }, drainTimeout);
    // The callback refers to `drained`, which is about to go.
    if (!drained.Finished) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (stop.stop_requested()) {
      stream.Flush();
      return;
    }
    if (!stream.Ready()) throw PlaybackLost(connection.ErrorText());
    if (!drained.Finished) throw NoAnswer();
    if (!drained.Succeeded) throw PlaybackLost(connection.ErrorText());
    if (damaged) throw std::runtime_error("The file is damaged");
  }

  const std::filesystem::path file_;
  const std::string sink_;
  EndedHandler ended_;
  std::atomic<bool> silent_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> done_{false};
  std::jthread thread_;
};

PreviewPlayer::PreviewPlayer(std::string sink) : sink_(std::move(sink)) {}

PreviewPlayer::~PreviewPlayer() {
  // Every play is asked to stop before any is waited for, so that the
  // waits overlap.
  const auto tellStop = [](Session& session) {
    session.Silence();
    session.RequestStop();
  };
  if (current_) tellStop(*current_);
  for (const auto& session : retired_) tellStop(*session);
  current_.reset();
  retired_.clear();
}

void PreviewPlayer::Play(const std::filesystem::path& file, EndedHandler ended) {
  Stop();
  current_ = std::make_unique<Session>(file, sink_, std::move(ended));
}

void PreviewPlayer::Stop() {
  ReapRetired();
  if (!current_) return;
  current_->RequestStop();
  retired_.push_back(std::move(current_));
}

bool PreviewPlayer::Playing() const { return current_ && !current_->Finished(); }

void PreviewPlayer::ReapRetired() {
  std::erase_if(retired_, [](const std::unique_ptr<Session>& session) { return session->Done(); });
}

}  // namespace kaz
