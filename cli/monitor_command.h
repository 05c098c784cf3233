#pragma once
// kaziderod-cli monitor: recognition on a sound input or on a recording, with
// the song history; kaziderod-cli history: the history export of a recording.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage).
int RunMonitorCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// kaziderod-cli history: scans a recording and writes the history export.
int RunHistoryCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
