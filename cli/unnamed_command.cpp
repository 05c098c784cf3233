#include "cli/unnamed_command.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "app/tolvane_service.h"
#include "cli/cli_session.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "common/play_time.h"
#include "discover/clip_discoverer.h"
#include "discover/discovery_cache_file.h"
#include "discover/discovery_settings.h"
#include "discover/unnamed_clips.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli unnamed [--tsv]\n"
    "       kaziderod-cli unnamed --name ID NAME [--folder DIR]\n"
    "       kaziderod-cli unnamed --delete ID\n"
    "\n"
    "Shows and answers the unnamed fingerprints: the clips that Tolvane, the\n"
    "search for recurring clips, heard more than once and keeps in the cache\n"
    "folder ($XDG_CACHE_HOME/KaZiderOD/unnamed/) until they are named or deleted.\n"
    "\n"
    "Without options it lists them: the number, the name, the duration, how\n"
    "often each was heard and its preview, a FLAC file of its sound (\"-\" when\n"
    "the preview is missing). With --tsv each is one tab-separated line instead,\n"
    "without a header:\n"
    "  <id> <name> <seconds> <heard> <preview>\n"
    "\n"
    "--name ID NAME writes the unnamed fingerprint ID as the fingerprint NAME into\n"
    "the fingerprint folder (the folder of the settings, or DIR) and takes it out\n"
    "of the unnamed ones; a file of that name in the folder is never replaced.\n"
    "--delete ID deletes it and remembers its keys in the cache file\n"
    "(tolvane.cache), so that it is never offered again.\n"
    "\n"
    "Close the desktop program first, and end any 'monitor --discover' run: while\n"
    "Tolvane is on, they hold their own copy of the cache file and write it over\n"
    "this one later, so that a deleted clip may be offered again.\n";

struct UnnamedOptions {
  enum class Action { List, Name, Delete };
  Action action = Action::List;
  int id = 0;
  std::string name;
  std::optional<std::string> folder;
  bool tsv = false;
};

int ParseId(const std::string& option, const std::string& text) {
  int id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || id < 1) {
    throw UsageError(option + " needs the number of an unnamed fingerprint, as the list shows it");
  }
  return id;
}

UnnamedOptions ParseOptions(const CommandLine& line) {
  UnnamedOptions options;
  const auto name = line.Value("--name");
  const auto remove = line.Value("--delete");
  if (name && remove) throw UsageError("--name and --delete exclude each other");
  options.folder = line.Value("--folder");
  options.tsv = line.Has("--tsv");
  if (options.folder && !name) throw UsageError("--folder needs --name");
  if (options.tsv && (name || remove)) throw UsageError("--tsv is for the list, not for --name or --delete");
  if (name) {
    options.action = UnnamedOptions::Action::Name;
    options.id = ParseId("--name", *name);
    if (line.Positional().empty()) throw UsageError("--name needs the new name after the number");
    line.RequirePositional(1, 1);
    options.name = line.Positional()[0];
    return options;
  }
  line.RequirePositional(0, 0);
  if (remove) {
    options.action = UnnamedOptions::Action::Delete;
    options.id = ParseId("--delete", *remove);
  }
  return options;
}

std::filesystem::path CacheFolder() { return TolvaneService::DefaultFolder(); }

// A damaged list is no reason to stop: the clips are then those of their
// fingerprint files, which the user still wants to see and answer.
UnnamedClips ReadClips(std::ostream& err) {
  UnnamedClips clips(CacheFolder() / TolvaneService::kUnnamedFolder);
  try {
    clips.Read();
  } catch (const UnnamedClipsError& e) {
    err << "attention: " << e.what() << "\n" << std::flush;
  }
  return clips;
}

std::string PreviewText(const UnnamedClips& clips, const UnnamedClip& clip) {
  const std::filesystem::path preview = clips.PreviewFile(clip);
  std::error_code error;
  return std::filesystem::is_regular_file(preview, error) ? preview.string() : std::string("-");
}

// Characters as a terminal counts them, near enough: UTF-8 continuation
// bytes take no column, so that a name with accents stays aligned.
std::size_t TextWidth(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

constexpr std::size_t kColumns = 5;
// The numbers and durations line up on their right edge, the texts on their left.
constexpr std::array<bool, kColumns> kRightAligned = {true, false, true, true, false};

void PrintTable(std::ostream& out, const UnnamedClips& clips) {
  std::vector<std::array<std::string, kColumns>> rows{{"ID", "NAME", "DURATION", "HEARD", "PREVIEW"}};
  for (const UnnamedClip& clip : clips.Clips()) {
    rows.push_back({std::to_string(clip.id), clip.name, PlayTimeText(clip.seconds), std::to_string(clip.heard),
                    PreviewText(clips, clip)});
  }
  std::array<std::size_t, kColumns> widths{};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < kColumns; ++c) widths[c] = std::max(widths[c], TextWidth(row[c]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < kColumns; ++c) {
      if (c > 0) line += "  ";
      const std::string padding(widths[c] - TextWidth(row[c]), ' ');
      if (kRightAligned[c]) {
        line += padding + row[c];
      } else {
        // The last column is not padded: no blanks at the end of a line.
        line += c + 1 == kColumns ? row[c] : row[c] + padding;
      }
    }
    out << line << "\n";
  }
}

void PrintTsv(std::ostream& out, const UnnamedClips& clips) {
  for (const UnnamedClip& clip : clips.Clips()) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", clip.seconds);
    out << clip.id << '\t' << clip.name << '\t' << seconds << '\t' << clip.heard << '\t' << PreviewText(clips, clip)
        << '\n';
  }
}

int ListClips(const UnnamedOptions& options, std::ostream& out, std::ostream& err) {
  const UnnamedClips clips = ReadClips(err);
  if (options.tsv) {
    PrintTsv(out, clips);
  } else if (clips.Clips().empty()) {
    out << "No unnamed fingerprints.\n";
  } else {
    PrintTable(out, clips);
  }
  return 0;
}

int NameClip(const UnnamedOptions& options, std::ostream& out, std::ostream& err) {
  // The session reads the settings' fingerprint folder (or takes DIR) and
  // checks it as every command that writes a fingerprint does.
  CliSession session("unnamed", out, err, options.folder, CliSession::FolderUse::Write);
  UnnamedClips clips = ReadClips(err);
  const std::filesystem::path file = clips.Name(options.id, options.name, session.Settings().FingerprintFolderPath());
  out << "Named " << options.id << " \"" << options.name << "\": " << file.string() << "\n";
  return 0;
}

// Adds a deleted clip's keys to the ignored clips of the cache file, as the
// desktop program does while Tolvane is off: the file is read into a
// discoverer of the desktop program's size, changed and written back whole.
void RememberIgnored(const std::filesystem::path& file, std::vector<std::uint32_t> keys, std::ostream& err) {
  DiscoverySettings settings;
  settings.expirySeconds = TolvaneService::Options{}.expirySeconds;
  ClipDiscoverer stored(settings);
  std::error_code error;
  if (std::filesystem::exists(file, error)) {
    try {
      DiscoveryCacheFile::Read(file, stored);
    } catch (const DiscoveryCacheError& e) {
      // The discoverer is left empty: the new file holds the ignored clip
      // alone, and the next run starts its cache afresh.
      err << "attention: Tolvane cache discarded: " << e.what() << "\n" << std::flush;
    }
  }
  stored.Ignored().Add(std::move(keys));
  try {
    std::filesystem::create_directories(file.parent_path());
    DiscoveryCacheFile::Write(file, stored);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("Tolvane cache not saved: ") + e.what());
  }
}

int DeleteClip(const UnnamedOptions& options, std::ostream& out, std::ostream& err) {
  UnnamedClips clips = ReadClips(err);
  const UnnamedClip* clip = clips.Find(options.id);
  const std::string name = clip != nullptr ? clip->name : std::string();
  // Refuses an unknown number before anything changes.
  std::vector<std::uint32_t> keys = clips.Remove(options.id);
  // The files are gone whatever becomes of the cache file.
  out << "Deleted " << options.id << " \"" << name << "\"\n" << std::flush;
  // A fingerprint file that could not be read leaves nothing to recognise the clip by.
  if (!keys.empty()) RememberIgnored(CacheFolder() / TolvaneService::kCacheFileName, std::move(keys), err);
  return 0;
}

}  // namespace

int RunUnnamedCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCommand({"unnamed", kUsage, {"--name", "--delete", "--folder"}, {"--tsv"}}, args, out, err,
                    [&](const CommandLine& line) {
                      const UnnamedOptions options = ParseOptions(line);
                      switch (options.action) {
                        case UnnamedOptions::Action::Name:
                          return NameClip(options, out, err);
                        case UnnamedOptions::Action::Delete:
                          return DeleteClip(options, out, err);
                        case UnnamedOptions::Action::List:
                          break;
                      }
                      return ListClips(options, out, err);
                    });
}

}  // namespace kaz::cli
