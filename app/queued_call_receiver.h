#pragma once
// A plain QObject that runs the QueuedCallEvents posted to it, for owners that
// are not QObjects themselves. Destroying it drops the calls still queued.
//
// Thread rules: lives on, and runs its calls on, the thread that made it.
#include <QObject>

namespace kaz {

class QueuedCallReceiver : public QObject {
 public:
  QueuedCallReceiver() = default;

 protected:
  bool event(QEvent* event) override;
};

}  // namespace kaz
