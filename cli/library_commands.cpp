/*
 * Loads the whole fingerprint folder into a session and, for the list command, prints what is in
 * memory afterwards. Both commands run through WithLoadedFolder and differ in the stream for the
 * activity lines and in the body that is called once loading is done. The body runs before the
 * exit code is worked out, so list prints its lines even when some files failed to load.
 */
#include "cli/library_commands.h"

#include "app/memory_listing.h"
#include "cli/cli_session.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"

namespace kaz::cli {

namespace {

constexpr const char* kLoadUsage =
    "usage: kaziderod-cli load [--folder DIR]\n"
    "\n"
    "Reads every fingerprint file (*.kaf) of the fingerprint folder into memory as\n"
    "the reload command does and prints what happened. DIR replaces the folder of\n"
    "the settings for this run.\n";

constexpr const char* kListUsage =
    "usage: kaziderod-cli list [--folder DIR]\n"
    "\n"
    "Loads the fingerprint folder and prints the memory listing: the line\n"
    "\"Sound clips (N)\", then per clip its state, name, file and duration,\n"
    "separated by \";\".\n";

// Runs `body` on a loaded session; shared by load and list.
template <typename Body>
int WithLoadedFolder(const std::vector<std::string>& args, const char* command, const char* usage, std::ostream& out,
                     std::ostream& err, std::ostream& activityOut, Body body) {
  return RunCommand({command, usage, {"--folder"}, {}}, args, out, err, [&](const CommandLine& line) {
    line.RequirePositional(0, 0);
    CliSession session(command, activityOut, err, line.Value("--folder"));
    session.Library().LoadAllFingerprints();
    session.Flush();
    body(session);
    // A file that was not loaded (damaged, a name loaded already) was
    // reported; the command failed on it.
    const auto files = FingerprintLibrary::ListFingerprintFiles(session.Settings().FingerprintFolderPath());
    // Compares the clips in memory with the files on disk: 10 files but 9 named clips mean that
    // one was not loaded. A folder that could not be listed leaves files empty and also counts as
    // a failure.
    const bool allLoaded =
        files && static_cast<std::size_t>(session.Library().SongList().NamedCount()) >= files->size();
    // The conditional binds weaker than ||, so either a shown message or a missing clip gives 1.
    return session.Messages().Shown() > 0 || !allLoaded ? 1 : 0;
  });
}

}  // namespace

int RunLoadCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The activity lines are this command's whole result, so they go to out and the body does
  // nothing.
  return WithLoadedFolder(args, "load", kLoadUsage, out, err, out, [](CliSession&) {});
}

int RunListCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The listing is the output; the activity lines go to standard error.
  return WithLoadedFolder(args, "list", kListUsage, out, err, err, [&out](CliSession& session) {
    std::vector<ListedClip> clips;
    // Only slot and duration are taken from each item; MemoryListingLines gets the song list
    // alongside them.
    for (const auto& item : session.Clips().Items()) clips.push_back({item.slot, item.duration});
    for (const auto& text : MemoryListingLines(session.Library().SongList(), clips)) out << text << "\n";
  });
}

}  // namespace kaz::cli
