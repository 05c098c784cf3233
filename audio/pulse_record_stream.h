#pragma once
// TPulseRecordStream: one recording stream from a source of the sound server.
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
class TPulseRecordStream {
 public:
  // Receives what the server recorded, in order: bytes of audio, or a gap
  // (data null) of that many bytes that the server could not fill. Must not
  // throw.
  using TReadHandler = std::function<void(const std::uint8_t* data, std::size_t bytes)>;

  // Opens the source of that server name (empty: the server's default
  // source) with the sample format and asks for fragments of fragmentBytes.
  // Raises EPulse "Cannot open the sound input \"<name>\": <reason>" when
  // the server refuses or does not answer within timeout.
  TPulseRecordStream(TPulseConnection& connection, const std::string& sourceName, const pa_sample_spec& format,
                     std::uint32_t fragmentBytes, TReadHandler onRead,
                     std::chrono::milliseconds timeout = TPulseConnection::kDefaultTimeout);
  // Disconnects the stream; no read handler runs afterwards.
  ~TPulseRecordStream();
  TPulseRecordStream(const TPulseRecordStream&) = delete;
  TPulseRecordStream& operator=(const TPulseRecordStream&) = delete;

  // Lets the data flow. Raises EPulse with the server's reason on failure.
  void Uncork(std::chrono::milliseconds timeout = TPulseConnection::kDefaultTimeout);

 private:
  static void OnState(pa_stream* stream, void* self);
  static void OnRead(pa_stream* stream, std::size_t bytes, void* self);
  void Release() noexcept;

  TPulseConnection& connection_;
  TReadHandler onRead_;
  pa_stream* stream_ = nullptr;
};

}  // namespace kaz
