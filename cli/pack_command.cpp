/*
 * Packs a list of keys into one fingerprint file. Keys are read from the --keys file or the input
 * stream, gathered in a FingerprintData and written under the given name. All checks come before
 * the write, so a usage error leaves no output file.
 */
#include "cli/pack_command.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "cli/key_text.h"
#include "store/fingerprint_file.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli pack --name NAME [--keys FILE] OUT.kaf\n"
    "\n"
    "Writes keys (one per line, 8 hex digits, from FILE or standard input) as a\n"
    "fingerprint file named NAME, exactly as the program writes fingerprints.\n";

}  // namespace

int RunPackCommand(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  return RunCommand({"pack", kUsage, {"--name", "--keys"}, {}}, args, out, err, [&](const CommandLine& line) {
    // Exactly one positional argument is required, which is what makes Positional()[0] valid at
    // the end.
    line.RequirePositional(1, 1);
    const auto name = line.Value("--name");
    if (!name) throw UsageError("--name is required");
    if (name->empty()) throw UsageError("--name needs a name");

    std::vector<std::uint32_t> keys;
    if (const auto keyFile = line.Value("--keys")) {
      // With the error code, a path that does not exist makes is_directory return false instead of
      // throwing, and the failed open below then reports it.
      std::error_code error;
      // A folder opens as a stream here and reads as nothing.
      if (std::filesystem::is_directory(*keyFile, error)) {
        throw std::runtime_error("\"" + *keyFile + "\" is a folder, not a file of keys");
      }
      std::ifstream file(*keyFile);
      if (!file) throw std::runtime_error("cannot open \"" + *keyFile + "\"");
      keys = ReadKeyLines(file);
    } else {
      keys = ReadKeyLines(in);
    }
    // A fingerprint of no keys matches nothing and lists as 0:00.
    if (keys.empty()) throw UsageError("no keys given");
    FingerprintData fingerprint;
    fingerprint.AddKeys(keys);
    WriteFingerprintFile(fingerprint, *name, line.Positional()[0]);
    return 0;
  });
}

}  // namespace kaz::cli
