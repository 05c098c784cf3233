/*
 * Turns the paths on the command line into a flat list of audio files and hands it to the
 * session's extraction service. The thread count and the paths are worked out before the session
 * is created, so a bad -j ends the command without one. The exit code is 0 only if every file has
 * a successful outcome and the session showed no message.
 */
#include "cli/extract_command.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "cli/cli_session.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "create/audio_file_kind.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli extract [--folder DIR] [-j N] FILE|DIR...\n"
    "\n"
    "Makes a fingerprint file of every WAV, MP3, FLAC, Ogg Vorbis and Opus file\n"
    "given (a folder stands for every audio file in it, in name order) in the\n"
    "fingerprint folder — the folder of the settings, or DIR — and loads it. A\n"
    "fingerprint that exists already is loaded instead. With -j N, N threads decode\n"
    "the files; the files written are the same as with one. Ctrl+C cancels.\n";

bool IsAudioFile(const std::filesystem::path& path) { return AudioFileKindOf(path.filename().string()).has_value(); }

// Files stay as given; a folder becomes its audio files in byte order of their names.
std::vector<std::filesystem::path> ExpandArguments(const std::vector<std::string>& arguments) {
  std::vector<std::filesystem::path> files;
  for (const auto& argument : arguments) {
    const std::filesystem::path path(argument);
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
      files.push_back(path);
      continue;
    }
    // Subfolders are not entered, and a folder that cannot be opened adds no files instead of
    // throwing.
    std::vector<std::filesystem::path> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      if (entry.is_regular_file(error) && IsAudioFile(entry.path())) inFolder.push_back(entry.path());
    }
    // The iterator's order is unspecified. Sorting each folder by itself keeps the order of the
    // arguments: b.wav followed by a folder with c.wav and a.wav gives b, a, c.
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  return files;
}

unsigned ParseWorkers(const std::optional<std::string>& text) {
  if (!text) return 1;
  try {
    std::size_t used = 0;
    const long value = std::stol(*text, &used);
    // Comparing used with the length rejects "4x", which stol reads as 4. Text without a number
    // makes stol throw and ends in the same usage error as 0 or 65.
    if (used == text->size() && value >= 1 && value <= 64) return static_cast<unsigned>(value);
  } catch (const std::exception&) {
  }
  throw UsageError("-j needs a number of threads from 1 to 64");
}

// A fingerprint that exists already counts as success, so repeating a run is no failure in itself.
bool Succeeded(ExtractionService::Outcome outcome) {
  using Outcome = ExtractionService::Outcome;
  return outcome == Outcome::Created || outcome == Outcome::AlreadyCalculated || outcome == Outcome::AlreadyInMemory;
}

}  // namespace

int RunExtractCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCommand({"extract", kUsage, {"--folder", "-j"}, {}}, args, out, err, [&](const CommandLine& line) {
    if (line.Positional().empty()) throw UsageError("no file or folder given");
    const unsigned workers = ParseWorkers(line.Value("-j"));
    const auto files = ExpandArguments(line.Positional());
    CliSession session("extract", out, err, line.Value("--folder"), CliSession::FolderUse::Write);
    if (files.empty()) {
      throw std::runtime_error("no WAV, MP3, FLAC, Ogg or Opus file found");
    }
    const auto outcomes = session.Extraction().ExtractFiles(files, workers);
    session.Flush();
    // all_of looks only at the outcomes it gets and is true for none, so the sizes must match too:
    // 3 good outcomes for 5 files are a failure.
    const bool allDone = outcomes.size() == files.size() && std::all_of(outcomes.begin(), outcomes.end(), Succeeded);
    return allDone && session.Messages().Shown() == 0 ? 0 : 1;
  });
}

}  // namespace kaz::cli
