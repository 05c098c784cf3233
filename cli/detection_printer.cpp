/*
 * Turns detection changes and history entries into lines of text, either readable ones with the
 * wall-clock time or tab-separated ones with seconds since the input's start. The start time must
 * therefore be right before the first tab-separated line is printed.
 */
#include "cli/detection_printer.h"

#include <QDateTime>
#include <chrono>
#include <cstdio>

namespace kaz::cli {

namespace {

// Goes through milliseconds since the epoch, which Qt turns into local time; the format then drops
// the fraction of a second.
std::string FormatTime(DateTime time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ToTimePoint(time).time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// A title as one tab-separated field: a tab or line break in it would
// start a new field or line, so each becomes a blank.
std::string TsvField(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace

void DetectionPrinter::Print(const DetectionChange& change) {
  char line[512];
  if (tsv_) {
    if (change.none) {
      std::snprintf(line, sizeof line, "none\t%.3f\n", Seconds(change.seenAt));
      out_ << line;
    } else {
      // Titles can have any length, so they go straight to the stream and only the numbers pass
      // through the fixed buffers.
      std::snprintf(line, sizeof line, "\t%.3f\t%.3f\t%d\n", change.position, change.duration, change.integrity);
      char head[64];
      std::snprintf(head, sizeof head, "detect\t%.3f\t", Seconds(change.detectedAt));
      out_ << head << TsvField(change.title) << line;
    }
  } else if (change.none) {
    out_ << FormatTime(change.seenAt) << "  No sound clip detected\n";
  } else {
    // This form shows seenAt, whereas the tab-separated "detect" line gives detectedAt.
    out_ << FormatTime(change.seenAt) << "  " << change.title << " [" << change.positionText << "]  integrity "
         << change.integrity << "%\n";
  }
  // Flushed after each change so that a script reading from a pipe gets the line at once.
  out_ << std::flush;
}

void DetectionPrinter::PrintEntry(const HistoryEntry& entry) {
  if (!tsv_) return;
  char head[64];
  std::snprintf(head, sizeof head, "entry\t%.3f\t", Seconds(entry.firstDetectedAt));
  char tail[64];
  std::snprintf(tail, sizeof tail, "\t%.0f\t%.0f\n", entry.begin, entry.end);
  out_ << head << TsvField(entry.title) << tail << std::flush;
}

}  // namespace kaz::cli
