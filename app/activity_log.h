#pragma once
// The activity list: every subsystem's running report to the user.
//
// PostActivity may be called from any thread. Each line travels as one event
// through the Qt event queue of the window thread (the thread that owns this
// object), so lines arrive there in the order they were posted and the
// poster never waits. On arrival the line joins the list, which keeps the
// newest 1000 lines, and lineAdded is emitted for the views.
#include <QObject>
#include <deque>
#include <string>

#include "app/activity_line.h"
#include "common/activity_sink.h"
#include "common/clock.h"

namespace kaz {

class ActivityLog : public QObject, public IActivitySink {
  Q_OBJECT

 public:
  static constexpr std::size_t kMaxLines = 1000;
  static constexpr std::size_t kMaxTextLength = 255;

  // clock fills in the time of lines posted with time 0; it must outlive the log.
  explicit ActivityLog(const IClock& clock, QObject* parent = nullptr);

  // Any thread. A time of 0 stands for now.
  void PostActivity(const std::string& text, ActivityKind kind, DateTime time) override;

  // Window thread.
  const std::deque<ActivityLine>& Lines() const { return lines_; }
  // "&Clear history": removes every line at once. The song history and the
  // log file are not touched.
  void ClearHistory();
  // "&Save history as...": writes the lines, oldest first, to path (see
  // WriteHistoryExport). False when the file could not be created, which was
  // reported as an error line; an error while writing throws.
  bool SaveHistoryAs(const std::string& path);

 signals:
  void lineAdded(const kaz::ActivityLine& line);
  void cleared();

 protected:
  bool event(QEvent* event) override;

 private:
  const IClock& clock_;
  // Window thread only.
  std::deque<ActivityLine> lines_;
};

}  // namespace kaz
