#pragma once
// kaziderod-cli unnamed: lists the unnamed fingerprints that Tolvane found
// and keeps in the user's cache folder, names one as a fingerprint of the
// fingerprint folder, or deletes one so that it is never offered again.
#include <ostream>
#include <string>
#include <vector>

namespace kaz::cli {

// Returns the exit code (0, 1 failure, 2 usage).
int RunUnnamedCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace kaz::cli
