#include "app/device_resolver.h"

#include <memory>
#include <utility>

#include "app/queued_call_event.h"

namespace kaz {

DeviceResolver::Enumerator DeviceResolver::ServerDevices() {
  return [](DeviceList& devices, std::stop_token stop) { return devices.Enumerate(stop); };
}

DeviceResolver::DeviceResolver(Enumerator enumerate, QObject* parent)
    : QObject(parent), enumerate_(std::move(enumerate)) {}

DeviceResolver::~DeviceResolver() {
  // A worker posts its answer to this object, which Qt drops with the
  // object; the workers only have to end before the enumerator goes.
  for (auto& [request, worker] : workers_) worker.request_stop();
  workers_.clear();
}

quint64 DeviceResolver::List() {
  const quint64 request = nextRequest_++;
  workers_.emplace(request, std::jthread([this, request](std::stop_token stop) {
                     DeviceListing listing;
                     try {
                       listing.serverAnswered = enumerate_(listing.devices, stop);
                     } catch (...) {
                       // An enumerator that fails is a server that did not answer.
                       listing.devices.Clear();
                       listing.devices.AddDevice("", -1, 1);
                       listing.serverAnswered = false;
                     }
                     if (stop.stop_requested()) return;
                     // The call is copyable, so the listing goes in a shared box.
                     auto answer = std::make_shared<DeviceListing>(std::move(listing));
                     QueuedCallEvent::Post(this, [this, request, answer] { Answer(request, std::move(*answer)); });
                   }));
  return request;
}

bool DeviceResolver::event(QEvent* event) {
  if (QueuedCallEvent::Run(event)) return true;
  return QObject::event(event);
}

void DeviceResolver::Answer(quint64 request, DeviceListing listing) {
  // The worker has posted its last word and is ending.
  workers_.erase(request);
  emit listed(request, listing);
}

}  // namespace kaz
