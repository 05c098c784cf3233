#pragma once
// PulseRecordStream: one recording stream from a source of the sound server.
#include <pulse/introspect.h>
#include <pulse/operation.h>
#include <pulse/sample.h>
#include <pulse/stream.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "audio/pulse_connection.h"

namespace kaz {

// A record stream on a connection, created corked (no data flows until
// Uncork). The connection must outlive the stream.
//
// Thread rules: construct, Uncork and destroy outside the connection's event
// thread without holding its lock. The read handler runs on the event thread
// with the lock held, never after the destructor has returned.
class PulseRecordStream {
 public:
  // Receives what the server recorded, in order: bytes of audio, or a gap
  // (data null) of that many bytes that the server could not fill. Must not
  // throw.
  using ReadHandler = std::function<void(const std::uint8_t* data, std::size_t bytes)>;
  // Told once, with the server's reason, when the stream ends after it was
  // ready: the server went away or killed it (its source was removed, say).
  // A suspended source, a cork from the server or a move to another source
  // leave the stream ready and are not failures, with one exception: when
  // the server moves a stream of a source asked for by name because that
  // source was removed, the stream has lost its input (reason "Source
  // removed"); a stream of the default source follows the server. Runs on
  // the event thread with the lock held; must not throw and must not
  // destroy the stream.
  using FailHandler = std::function<void(const std::string& reason)>;

  // Opens the source of that server name (empty: the server's default
  // source) with the sample format and asks for fragments of fragmentBytes.
  // Raises PulseError "Cannot open the sound input \"<name>\": <reason>" when
  // the server refuses or does not answer within timeout.
  PulseRecordStream(PulseConnection& connection, const std::string& sourceName, const pa_sample_spec& format,
                     std::uint32_t fragmentBytes, ReadHandler onRead, FailHandler onFailed = {},
                     std::chrono::milliseconds timeout = PulseConnection::kDefaultTimeout);
  // Disconnects the stream; no read handler runs afterwards.
  ~PulseRecordStream();
  PulseRecordStream(const PulseRecordStream&) = delete;
  PulseRecordStream& operator=(const PulseRecordStream&) = delete;

  // Lets the data flow. Raises PulseError with the server's reason on failure.
  void Uncork(std::chrono::milliseconds timeout = PulseConnection::kDefaultTimeout);

 private:
  static void OnState(pa_stream* stream, void* self);
  static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
  static void OnMoved(pa_stream* stream, void* self);
  static void OnSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
  void TellFailure(const std::string& reason);
  void Release() noexcept;

  PulseConnection& connection_;
  ReadHandler onRead_;
  FailHandler onFailed_;
  // Event thread, lock held: the stream reached READY; the failure was told.
  bool ready_ = false;
  bool failureTold_ = false;
  // The source asked for by name (empty: the default source); and the
  // question whether it still exists, asked after a move (event thread).
  std::string sourceName_;
  pa_operation* sourceCheck_ = nullptr;
  bool sourceFound_ = false;
  pa_stream* stream_ = nullptr;
};

}  // namespace kaz
