#pragma once
// DeviceResolver: asks the sound server for its inputs without making the
// asking thread wait: the question runs on a worker thread and the answer
// comes back as a signal on the thread that owns the resolver (the window
// thread, or the command line's main thread).
//
// A hung server (one that accepts the connection and never answers) costs
// the worker its timeout of a few seconds, never the owner's thread.
// Questions may overlap; each gets its own answer, in the order the
// workers finish.
//
// Thread rules: construct, ask and destroy on one thread, which runs a Qt
// event loop. The destructor calls off the questions still open (within a
// tenth of a second) and drops their answers.
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <stop_token>
#include <thread>

#include "app/device_listing.h"
#include "audio/device_list.h"

namespace kaz {

class DeviceResolver : public QObject {
  Q_OBJECT

 public:
  // Fills the list and returns whether a server answered; runs on a worker
  // thread and should give up when stop is requested. Tests pass fixed
  // lists or slow answers here.
  using Enumerator = std::function<bool(DeviceList& devices, std::stop_token stop)>;
  // The sound server's inputs (DeviceList::Enumerate).
  static Enumerator ServerDevices();

  explicit DeviceResolver(Enumerator enumerate = ServerDevices(), QObject* parent = nullptr);
  ~DeviceResolver() override;
  DeviceResolver(const DeviceResolver&) = delete;
  DeviceResolver& operator=(const DeviceResolver&) = delete;

  // Asks for the inputs; `listed` follows with the request number returned
  // here.
  quint64 List();
  // Questions asked and not yet answered.
  int Pending() const { return static_cast<int>(workers_.size()); }

 signals:
  void listed(quint64 request, const kaz::DeviceListing& listing);

 protected:
  // Runs the workers' answers (QueuedCallEvent).
  bool event(QEvent* event) override;

 private:
  void Answer(quint64 request, DeviceListing listing);

  Enumerator enumerate_;
  quint64 nextRequest_ = 1;
  std::map<quint64, std::jthread> workers_;
};

}  // namespace kaz
