#include "app/instance_client.h"

#include <system_error>
#include <utility>

#include "app/local_connection.h"
#include "common/handoff_block.h"
#include "common/handoff_frame.h"

namespace kaz {

InstanceClient::InstanceClient(std::string socketPath, std::filesystem::path workingFolder)
    : socketPath_(std::move(socketPath)), workingFolder_(std::move(workingFolder)) {}

std::vector<std::string> InstanceClient::AbsoluteNames(const std::vector<std::string>& names,
                                                       const std::filesystem::path& workingFolder) {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string& name : names) {
    const std::filesystem::path path(name);
    std::error_code ignored;
    if (!name.empty() && path.is_relative() && std::filesystem::is_regular_file(workingFolder / path, ignored)) {
      // Not normalised: "link/../x" means what the file system says it
      // means, and a file's own name (a link's included) must stay, since
      // fingerprints are named after it.
      result.push_back((workingFolder / path).string());
    } else {
      result.push_back(name);
    }
  }
  return result;
}

InstanceClient::Outcome InstanceClient::SendToRunningCopy(const std::vector<std::string>& names) const {
  LocalConnection connection = LocalConnection::Connect(socketPath_);
  if (!connection.IsOpen()) return Outcome::NoRunningCopy;
  if (!names.empty()) {
    const std::string block = BuildHandoffBlock(AbsoluteNames(names, workingFolder_));
    if (block.size() > kMaxHandoffBlockSize) return Outcome::NoRunningCopy;
    if (!connection.SendAll(EncodeHandoffCopyData(kHandoffTag, block))) return Outcome::NoRunningCopy;
    if (DecodeHandoffAnswer(connection.Receive(kHandoffAnswerSize)) != 1u) return Outcome::NoRunningCopy;
  }
  // After a block was taken, the names are the running copy's even when the
  // activation does not get through; without names, a lost activation means
  // that nothing was handed over.
  if (!connection.SendAll(EncodeHandoffActivate()) && names.empty()) return Outcome::NoRunningCopy;
  return Outcome::TookOver;
}

}  // namespace kaz
