/*
 * Prints a summary of one fingerprint file and, with --keys, its keys as hex text.
 * ReadFingerprintFile returns before anything is printed, so a file it rejects leaves no partial
 * summary. Its errors are turned into std::runtime_error with the file's name or path in the
 * message and passed on to RunCommand.
 */
#include "cli/dump_command.h"

#include <filesystem>
#include <vector>

#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "cli/key_text.h"
#include "common/play_time.h"
#include "store/fingerprint_file.h"
#include "store/store_errors.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli dump [--keys] FILE.kaf\n"
    "\n"
    "Prints the name, flags, key count and duration of a fingerprint file, and\n"
    "with --keys its keys, one per line as 8 hex digits.\n";

void PrintKeys(std::ostream& out, const IFingerprint& fingerprint) {
  // A partly filled last block counts as one more: 3 full blocks and a partial one give 4, so k
  // runs from 0 to 3.
  const int blocks = fingerprint.FullBlockCount() + (fingerprint.HasPartialBlock() ? 1 : 0);
  for (int k = 0; k < blocks; ++k) WriteKeyLines(out, fingerprint.Block(k));
}

}  // namespace

int RunDumpCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCommand({"dump", kUsage, {}, {"--keys"}}, args, out, err, [&](const CommandLine& line) {
    line.RequirePositional(1, 1);
    const std::string& path = line.Positional()[0];
    try {
      std::shared_ptr<FingerprintData> fingerprint;
      try {
        fingerprint = ReadFingerprintFile(path);
      } catch (const FileFormatError&) {
        // A plain std::runtime_error is not a StoreError, so the handler below lets it through and
        // does not put the path in front a second time.
        throw std::runtime_error("\"" + std::filesystem::path(path).filename().string() +
                                 "\" does not have the right file format");
      }
      out << "name: " << fingerprint->Name() << "\n"
          << "flags: " << static_cast<int>(fingerprint->Flags()) << "\n"
          << "keys: " << fingerprint->KeyCount() << "\n"
          << "duration: " << PlayTimeText(KeysToSeconds(fingerprint->KeyCount())) << "\n";
      if (line.Has("--keys")) PrintKeys(out, *fingerprint);
      return 0;
    } catch (const StoreError& e) {
      // "Invalid Filename", "Wrong header in fingerprint.", a file that cannot be read.
      throw std::runtime_error("\"" + path + "\": " + e.what());
    }
  });
}

}  // namespace kaz::cli
