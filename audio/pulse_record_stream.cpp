#include "audio/pulse_record_stream.h"

#include <pulse/error.h>
#include <pulse/operation.h>

#include <limits>

#include "audio/pulse_error.h"

namespace kaz {
namespace {

bool IsFinal(pa_stream_state_t state) {
  return state == PA_STREAM_READY || state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED;
}

struct CorkResult {
  PulseConnection* Connection = nullptr;
  bool Finished = false;
  bool Succeeded = false;
};

void OnCorked(pa_stream*, int success, void* userdata) {
  auto* result = static_cast<CorkResult*>(userdata);
  result->Succeeded = success != 0;
  result->Finished = true;
  result->Connection->Signal();
}

struct SourceLookup {
  PulseConnection* Connection = nullptr;
  bool Finished = false;
  bool Found = false;
};

void OnSourceLookup(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* lookup = static_cast<SourceLookup*>(userdata);
  if (eol == 0) {
    lookup->Found = lookup->Found || info != nullptr;
    return;
  }
  lookup->Finished = true;
  lookup->Connection->Signal();
}

// With the lock held: the empty text when the source of that name exists
// (or no name is given: the default source), else the reason its stream is
// refused. PulseAudio refuses a record stream of a missing source itself;
// PipeWire starts it and lets it wait for a source that may never come, so
// the question is asked first and answered as PulseAudio would.
std::string MissingSourceText(PulseConnection& connection, const std::string& sourceName,
                              std::chrono::milliseconds timeout) {
  if (sourceName.empty()) return {};
  SourceLookup lookup{&connection, false, false};
  const std::string failure = connection.Await(
      pa_context_get_source_info_by_name(connection.Context(), sourceName.c_str(), &OnSourceLookup, &lookup),
      [&lookup] { return lookup.Finished; }, timeout);
  if (!failure.empty()) return failure;
  return lookup.Found ? std::string() : std::string(pa_strerror(PA_ERR_NOENTITY));
}

}  // namespace

PulseRecordStream::PulseRecordStream(PulseConnection& connection, const std::string& sourceName,
                                       const pa_sample_spec& format, std::uint32_t fragmentBytes, ReadHandler onRead, FailHandler onFailed,
                                       std::chrono::milliseconds timeout)
    : connection_(connection), onRead_(std::move(onRead)), onFailed_(std::move(onFailed)), sourceName_(sourceName) {
  const std::string shownName = sourceName.empty() ? "default" : sourceName;
  const std::string prefix = "Cannot open the sound input \"" + shownName + "\": ";
  if (pa_sample_spec_valid(&format) == 0) throw PulseError(prefix + pa_strerror(PA_ERR_NOTSUPPORTED));

  std::string failure;
  {
    PulseConnection::ScopedLock lock(connection_);
    failure = MissingSourceText(connection_, sourceName, timeout);
    if (!failure.empty()) {
      // Refused before any stream exists.
    } else if ((stream_ = pa_stream_new(connection_.Context(), "Recognition input", &format, nullptr)) == nullptr) {
      failure = connection_.ErrorText();
    } else {
      pa_stream_set_state_callback(stream_, &PulseRecordStream::OnState, this);
      pa_stream_set_read_callback(stream_, &PulseRecordStream::OnRead, this);
      pa_stream_set_moved_callback(stream_, &PulseRecordStream::OnMoved, this);
      // fragsize is the size of the pieces the server sends; with
      // ADJUST_LATENCY the source is also run at that latency, so a buffer's
      // worth arrives about when it has been recorded. The rest is left to
      // the server.
      constexpr std::uint32_t kServerChooses = std::numeric_limits<std::uint32_t>::max();
      pa_buffer_attr attributes{};
      attributes.maxlength = kServerChooses;
      attributes.tlength = kServerChooses;
      attributes.prebuf = kServerChooses;
      attributes.minreq = kServerChooses;
      attributes.fragsize = fragmentBytes;
      const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
      if (pa_stream_connect_record(stream_, sourceName.empty() ? nullptr : sourceName.c_str(), &attributes, flags) <
          0) {
        failure = connection_.ErrorText();
      } else if (!connection_.WaitUntil([this] { return IsFinal(pa_stream_get_state(stream_)); }, timeout)) {
        failure = "no answer";
      } else if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
        failure = connection_.ErrorText();
      }
    }
  }
  if (!failure.empty()) {
    Release();
    throw PulseError(prefix + failure);
  }
}

PulseRecordStream::~PulseRecordStream() { Release(); }

void PulseRecordStream::Release() noexcept {
  if (stream_ == nullptr) return;
  PulseConnection::ScopedLock lock(connection_);
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  pa_stream_set_moved_callback(stream_, nullptr, nullptr);
  if (sourceCheck_ != nullptr) {
    pa_operation_cancel(sourceCheck_);
    pa_operation_unref(sourceCheck_);
    sourceCheck_ = nullptr;
  }
  pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

void PulseRecordStream::Uncork(std::chrono::milliseconds timeout) {
  std::string failure;
  {
    PulseConnection::ScopedLock lock(connection_);
    CorkResult result{&connection_, false, false};
    failure = connection_.Await(pa_stream_cork(stream_, 0, &OnCorked, &result),
                                [&result] { return result.Finished; }, timeout);
    if (failure.empty() && !result.Succeeded) failure = connection_.ErrorText();
  }
  if (!failure.empty()) throw PulseError(failure);
}

void PulseRecordStream::OnState(pa_stream* stream, void* self) {
  auto* owner = static_cast<PulseRecordStream*>(self);
  const pa_stream_state_t state = pa_stream_get_state(stream);
  if (state == PA_STREAM_READY) owner->ready_ = true;
  // The constructor learns of a stream that never became ready by itself;
  // only a stream that was ready can be lost.
  if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && owner->ready_) {
    owner->TellFailure(owner->connection_.ErrorText());
  }
  owner->connection_.Signal();
}

void PulseRecordStream::OnRead(pa_stream* stream, std::size_t, void* self) {
  auto* owner = static_cast<PulseRecordStream*>(self);
  // Take everything that is readable now: the server sends the next
  // notification only for data that arrives later.
  while (pa_stream_readable_size(stream) > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    owner->onRead_(static_cast<const std::uint8_t*>(data), bytes);
    pa_stream_drop(stream);
  }
}

void PulseRecordStream::TellFailure(const std::string& reason) {
  if (failureTold_) return;
  failureTold_ = true;
  if (onFailed_) onFailed_(reason);
}

void PulseRecordStream::OnMoved(pa_stream*, void* self) {
  auto* owner = static_cast<PulseRecordStream*>(self);
  // A move by the user leaves the named source in place; a move by the
  // server when the source goes does not. The server has finished removing
  // the source before it reads the question.
  if (owner->sourceName_.empty() || owner->sourceCheck_ != nullptr) return;
  owner->sourceFound_ = false;
  owner->sourceCheck_ = pa_context_get_source_info_by_name(owner->connection_.Context(), owner->sourceName_.c_str(),
                                                           &PulseRecordStream::OnSourceInfo, owner);
}

void PulseRecordStream::OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* self) {
  auto* owner = static_cast<PulseRecordStream*>(self);
  if (eol == 0) {
    owner->sourceFound_ = owner->sourceFound_ || info != nullptr;
    return;
  }
  pa_operation_unref(owner->sourceCheck_);
  owner->sourceCheck_ = nullptr;
  if (!owner->sourceFound_) owner->TellFailure("Source removed");
}

}  // namespace kaz
