#pragma once
// The settings the song history works with, copied in by the application
// whenever the user changes them.
#include <string>

namespace kaz {

struct LogSettings {
  // "Enable lo&gging": history entries are appended to the log file.
  bool logging = false;
  // Path of the log file (UTF-8). The front ends hand in a full path (a
  // relative "Logfile" setting is resolved against the program's data
  // folder); a relative path here is taken from the working directory.
  std::string logFile = "soundclips_log.csv";
  // Format of one log line, with the placeholders %date %time %title %begin
  // %end %duration %channel.
  std::string logFormat = "%date %time;%title;%begin;%end;%duration";
  // Whole seconds of silence after which the pending clip is written and the
  // idle time starts.
  int idleTimeout = 5;
};

}  // namespace kaz
