#pragma once
// InstanceClient: the second copy's end of the hand-off. Started while a copy
// of the program runs, the program hands its command-line names to that copy
// and ends (see InstanceServer and common/handoff_frame.h).
//
// Uses no Qt: it runs before the application object exists.
//
// Thread rules: any thread; SendToRunningCopy blocks.
#include <filesystem>
#include <string>
#include <vector>

namespace kaz {

class InstanceClient {
 public:
  enum class Outcome {
    NoRunningCopy,  // start normally
    TookOver,       // the running copy has the names: end this process
  };

  // socketPath: where a running copy listens (InstanceSocketPath()).
  // workingFolder: an absolute path against which relative names are
  // resolved (this process's working folder), since the running copy's
  // working folder differs.
  InstanceClient(std::string socketPath, std::filesystem::path workingFolder);

  // Connects to the running copy. With names, sends them as one argument
  // block (absolute as AbsoluteNames makes them) and waits, without a time
  // limit, for the answer: the running copy may fingerprint audio files for
  // minutes first. Only an answer of exactly 1 counts as taken over; then,
  // and at once when there are no names, the running copy is asked to come
  // to the front. NoRunningCopy when nobody listens (no socket, or one left
  // by a copy that crashed), the answer is anything but 1, the connection
  // ends early, or the block is over the protocol's size limit.
  Outcome SendToRunningCopy(const std::vector<std::string>& names) const;

  // Each name that is a relative path to an existing file in workingFolder,
  // made absolute; other names (fingerprint names like "Some Song", absolute
  // paths, files that do not exist) unchanged.
  static std::vector<std::string> AbsoluteNames(const std::vector<std::string>& names,
                                                const std::filesystem::path& workingFolder);

 private:
  std::string socketPath_;
  std::filesystem::path workingFolder_;
};

}  // namespace kaz
