#pragma once
// Prints what a monitor run recognises, for people or for scripts.
//
// For people: a line per change of the detection; the history entries come
// as activity lines. With --tsv, tab-separated lines (seconds from the start
// of the input):
//   detect <seconds> <title> <position> <duration> <integrity>
//   none <seconds>
//   entry <seconds of the first detection> <title> <begin> <end>
#include <ostream>

#include "app/detection_watcher.h"
#include "common/date_time.h"
#include "history/history_entry.h"

namespace kaz::cli {

class DetectionPrinter {
 public:
  DetectionPrinter(std::ostream& out, bool tsv, DateTime inputStart) : out_(out), tsv_(tsv), start_(inputStart) {}
  void SetInputStart(DateTime start) { start_ = start; }

  void Print(const DetectionChange& change);
  // Prints an entry line with --tsv; otherwise nothing (the activity line
  // shows the entry).
  void PrintEntry(const HistoryEntry& entry);

 private:
  double Seconds(DateTime time) const { return (time - start_) * kSecondsPerDay; }

  std::ostream& out_;
  bool tsv_;
  DateTime start_;
};

}  // namespace kaz::cli
