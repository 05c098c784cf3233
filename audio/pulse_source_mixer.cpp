/*
 * Turns the library's asynchronous calls for one source into blocking reads and writes, and passes
 * its change events to a handler. Each request puts a small struct on the stack, starts the call
 * under the connection's lock and waits until the callback marks it finished. Events take another
 * path: OnSubscription sets a flag on the event thread, and NotifyLoop calls the handler on its
 * own thread. The constructor must learn the source's index before it subscribes, because events
 * carry only an index, not a name.
 */
#include "audio/pulse_source_mixer.h"

#include <pulse/channelmap.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "common/mutex_lock.h"

namespace kaz {

namespace {

struct SourceReading {
  SourceMixerState State;
  std::uint32_t Index = PA_INVALID_INDEX;
  std::uint8_t Channels = 0;
};

// One answer of the server, filled on the event thread under the
// connection's lock and read by the waiting caller under the same lock.
struct InfoRequest {
  PulseConnection* Connection = nullptr;
  SourceReading* Reading = nullptr;
  bool Finished = false;
  bool Found = false;
  bool Failed = false;
};

void CopyInfo(const pa_source_info& info, SourceReading& reading) {
  SourceMixerState& state = reading.State;
  state.Description = info.description != nullptr && info.description[0] != '\0' ? info.description : info.name;
  state.VolumeScale = FaderScale{PA_VOLUME_MUTED, PulseSourceMixer::kFullVolume, 0};
  // Names and volumes get one entry per channel of the map, so both lists have the length that
  // SetVolumes later demands. A channel without a volume reads as 0, and one without a name is
  // numbered from one: c = 1 gives "Channel 2".
  for (std::uint8_t c = 0; c < info.channel_map.channels; ++c) {
    const char* name = pa_channel_position_to_pretty_string(info.channel_map.map[c]);
    state.ChannelNames.emplace_back(name != nullptr ? name : "Channel " + std::to_string(c + 1));
    state.Volumes.push_back(c < info.volume.channels ? static_cast<std::int64_t>(info.volume.values[c]) : 0);
  }
  state.Muted = info.mute != 0;
  for (std::uint32_t p = 0; p < info.n_ports; ++p) {
    const pa_source_port_info* port = info.ports[p];
    if (port == nullptr || port->name == nullptr) continue;
    state.Ports.push_back({port->name, port->description != nullptr ? port->description : port->name});
  }
  if (info.active_port != nullptr && info.active_port->name != nullptr) state.ActivePort = info.active_port->name;
  reading.Index = info.index;
  reading.Channels = info.channel_map.channels;
}

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata) {
  auto* request = static_cast<InfoRequest*>(userdata);
  if (eol != 0) {
    request->Failed = eol < 0;
    request->Finished = true;
    request->Connection->Signal();
    return;
  }
  // An exception must not unwind through the library's C frames.
  try {
    *request->Reading = SourceReading{};
    CopyInfo(*info, *request->Reading);
    // Set last, so a copy that threw halfway leaves Found false and ReadInfo raises an error
    // instead of returning a partly filled state.
    request->Found = true;
  } catch (const std::exception&) {
    request->Failed = true;
  }
}

struct SuccessRequest {
  PulseConnection* Connection = nullptr;
  bool Finished = false;
  bool Succeeded = false;
};

void OnSuccess(pa_context*, int success, void* userdata) {
  auto* request = static_cast<SuccessRequest*>(userdata);
  request->Succeeded = success != 0;
  request->Finished = true;
  request->Connection->Signal();
}

}  // namespace

PulseSourceMixer::PulseSourceMixer(std::string sourceName, std::chrono::milliseconds timeout)
    : sourceName_(std::move(sourceName)),
      timeout_(timeout),
      connection_(std::make_unique<PulseConnection>("KaZiderOD mixer", timeout)) {
  ReadInfo(sourceIndex_);
  notifier_ = std::thread(&PulseSourceMixer::NotifyLoop, this);
  // The destructor does not run when a constructor throws, and destroying a joinable std::thread
  // terminates the program. A failed subscription therefore has to stop and join the notification
  // thread here.
  try {
    Subscribe();
  } catch (...) {
    {
      MutexLock lock(notifyMutex_);
      stopping_ = true;
    }
    notifyWake_.NotifyAll();
    notifier_.join();
    throw;
  }
}

PulseSourceMixer::~PulseSourceMixer() {
  {
    // No event may reach this object once it starts going away.
    PulseConnection::ScopedLock lock(*connection_);
    // Members are destroyed in reverse order, so the mutex and condition variable go before
    // connection_. An event arriving in between would otherwise use them after their end.
    pa_context_set_subscribe_callback(connection_->Context(), nullptr, nullptr);
  }
  {
    MutexLock lock(notifyMutex_);
    stopping_ = true;
  }
  notifyWake_.NotifyAll();
  notifier_.join();
}

SourceMixerState PulseSourceMixer::ReadInfo(std::uint32_t& index) {
  SourceReading reading;
  InfoRequest request{connection_.get(), &reading};
  std::string failure;
  {
    PulseConnection::ScopedLock lock(*connection_);
    failure = connection_->Await(
        pa_context_get_source_info_by_name(connection_->Context(), sourceName_.c_str(), &OnSourceInfo, &request),
        [&request] { return request.Finished; }, timeout_);
    // An answer that ends normally but brought no source counts as a failure too.
    if (failure.empty() && (request.Failed || !request.Found)) failure = connection_->ErrorText();
    if (failure.empty()) {
      // Every successful read refreshes the channel count, so SetVolumes checks against the latest
      // one seen.
      channels_ = reading.Channels;
      index = reading.Index;
    }
  }
  if (!failure.empty()) throw PulseError("The sound input \"" + sourceName_ + "\" is not available: " + failure);
  return std::move(reading.State);
}

SourceMixerState PulseSourceMixer::Read() {
  // The index goes to a local and is dropped: sourceIndex_ is read on the event thread and must
  // not change after the subscription.
  std::uint32_t index = PA_INVALID_INDEX;
  return ReadInfo(index);
}

void PulseSourceMixer::Write(const std::string& what, const StartWrite& start) {
  SuccessRequest request{connection_.get()};
  std::string failure;
  bool refused = false;
  {
    PulseConnection::ScopedLock lock(*connection_);
    failure = connection_->Await(start(connection_->Context(), &OnSuccess, &request),
                                 [&request] { return request.Finished; }, timeout_);
    // Only an answer that says no counts as a refusal and becomes MixerRefusedError; a failure
    // reported by Await, such as a timeout, becomes a plain PulseError.
    if (failure.empty() && !request.Succeeded) {
      failure = connection_->ErrorText();
      refused = true;
    }
  }
  if (failure.empty()) return;
  const std::string message = "Cannot set the " + what + " of \"" + sourceName_ + "\": " + failure;
  if (refused) throw MixerRefusedError(message);
  throw PulseError(message);
}

void PulseSourceMixer::SetVolumes(const std::vector<std::int64_t>& volumes) {
  pa_cvolume volume{};
  {
    PulseConnection::ScopedLock lock(*connection_);
    if (volumes.empty() || volumes.size() != channels_) {
      throw PulseError("Cannot set the volume of \"" + sourceName_ + "\": it has " + std::to_string(channels_) +
                   " channels, not " + std::to_string(volumes.size()));
    }
  }
  // The size equals channels_, which is itself 8 bits wide, so the cast loses nothing.
  volume.channels = static_cast<std::uint8_t>(volumes.size());
  for (std::size_t c = 0; c < volumes.size(); ++c) {
    // Clamping comes before the narrowing to 32 bits: -5 becomes 0 and 70000 stays 70000, while
    // 4294967296 would wrap round to silence without it.
    volume.values[c] = static_cast<pa_volume_t>(
        std::clamp<std::int64_t>(volumes[c], PA_VOLUME_MUTED, static_cast<std::int64_t>(PA_VOLUME_MAX)));
  }
  // Capturing the local volume by reference works because Write calls the lambda before it
  // returns.
  Write("volume", [this, &volume](pa_context* context, pa_context_success_cb_t done, void* request) {
    return pa_context_set_source_volume_by_name(context, sourceName_.c_str(), &volume, done, request);
  });
}

void PulseSourceMixer::SetMute(bool muted) {
  Write("mute switch", [this, muted](pa_context* context, pa_context_success_cb_t done, void* request) {
    return pa_context_set_source_mute_by_name(context, sourceName_.c_str(), muted ? 1 : 0, done, request);
  });
}

void PulseSourceMixer::SetActivePort(const std::string& port) {
  Write("input port", [this, &port](pa_context* context, pa_context_success_cb_t done, void* request) {
    return pa_context_set_source_port_by_name(context, sourceName_.c_str(), port.c_str(), done, request);
  });
}

void PulseSourceMixer::SetOnChange(ChangeHandler handler) {
  MutexLock lock(notifyMutex_);
  handler_ = std::move(handler);
}

void PulseSourceMixer::Subscribe() {
  SuccessRequest request{connection_.get()};
  std::string failure;
  {
    PulseConnection::ScopedLock lock(*connection_);
    // Installed before the subscription is requested, so that no event can arrive without a
    // receiver.
    pa_context_set_subscribe_callback(connection_->Context(), &PulseSourceMixer::OnSubscription, this);
    // Waiting for the server's answer means that every change made after
    // the constructor returns is reported.
    failure = connection_->Await(
        pa_context_subscribe(connection_->Context(), PA_SUBSCRIPTION_MASK_SOURCE, &OnSuccess, &request),
        [&request] { return request.Finished; }, timeout_);
    if (failure.empty() && !request.Succeeded) failure = connection_->ErrorText();
    if (!failure.empty()) pa_context_set_subscribe_callback(connection_->Context(), nullptr, nullptr);
  }
  if (!failure.empty()) {
    throw PulseError("Cannot follow the changes of \"" + sourceName_ + "\": " + failure);
  }
}

void PulseSourceMixer::OnSubscription(pa_context*, pa_subscription_event_type_t type, std::uint32_t index,
                                       void* self) {
  auto* mixer = static_cast<PulseSourceMixer*>(self);
  // The mask strips the kind of event: a change of a source is 0x11 and leaves 0x01, the source
  // facility. New, changed and removed sources thus all pass this test.
  if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SOURCE) return;
  if (index != mixer->sourceIndex_) return;
  {
    MutexLock lock(mixer->notifyMutex_);
    // A flag, not a count: ten events during one handler run lead to a single further call.
    mixer->changePending_ = true;
  }
  mixer->notifyWake_.NotifyOne();
}

void PulseSourceMixer::NotifyLoop() {
  MutexLock lock(notifyMutex_);
  for (;;) {
    while (!changePending_ && !stopping_) notifyWake_.Wait(notifyMutex_);
    // Stopping wins over a pending change, which is then dropped.
    if (stopping_) return;
    // Cleared before the handler runs, so an event arriving meanwhile sets it again and the loop
    // goes round without waiting.
    changePending_ = false;
    // The copy lets the handler run unlocked: SetOnChange can replace handler_ meanwhile, even
    // from within the handler, and the event thread is not held up. With no handler set, the
    // change is consumed and not kept for a later one.
    ChangeHandler handler = handler_;
    lock.Unlock();
    if (handler) {
      try {
        handler();
      } catch (...) {
        // Nothing on this thread could report it; the next change reports
        // again.
      }
    }
    lock.Lock();
  }
}

}  // namespace kaz
