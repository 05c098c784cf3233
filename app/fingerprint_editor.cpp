#include "app/fingerprint_editor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/report_file_error.h"
#include "common/text_file.h"
#include "store/huffman_container.h"

namespace kaz {
namespace {

constexpr const char* kDuplicate = "Error: Duplicate fingerprint found.";
constexpr const char* kCannotRename = "Error: Could not rename fingerprint file.";
constexpr const char* kCannotModify = "Error modifying fingerprint file.";
constexpr const char* kNoName = "Please enter a fingerprint name.";

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The header bytes that hold the name: its length byte and the 108 name bytes.
constexpr std::size_t kNameFieldSize = kNameOffset + kMaxNameLength;

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

FingerprintEditor::FingerprintEditor(FingerprintLibrary& library, const SettingsModel& settings,
                                     const Services& services)
    : library_(library),
      settings_(settings),
      activity_(services.activity),
      clock_(services.clock),
      messages_(services.messages),
      engine_(services.engine) {}

bool FingerprintEditor::MoveFileNoReplace(const std::string& from, const std::string& to) {
  // Renaming a file onto itself (the same name again, or another path to the
  // same file) succeeds without touching it; a no-replace rename would
  // refuse, because the target exists.
  if (from == to) return FileExists(from);
  std::error_code error;
  if (std::filesystem::equivalent(from, to, error) && !error) return true;

  // Never replace the file of another clip that happens to have the new
  // file name: that would destroy a fingerprint on disk.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without no-replace renames: a hard link cannot replace an
  // existing target either.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
}

std::unique_ptr<FingerprintData> FingerprintEditor::RewriteRecord(const std::string& path, const std::string& newName) {
  // Every failure, running out of memory included, leaves the moved file as
  // it was: CompressToFile replaces a file as a whole or not at all.
  try {
    // The stored record keeps its keys delta-coded: only the header changes.
    auto record = std::make_unique<FingerprintData>(DecompressFromFile(path));
    const std::span<std::uint8_t, kHeaderSize> header = record->Header();
    std::fill(header.begin(), header.begin() + kNameFieldSize, std::uint8_t{0});
    record->SetName(newName);
    // A renamed fingerprint is a named one.
    record->SetFlags(static_cast<std::uint8_t>(record->Flags() & ~kUnnamedFlags));
    CompressToFile(record->Record(), path);
    return record;
  } catch (const std::exception&) {
    messages_.ShowMessage(kCannotModify);
    return nullptr;
  }
}

FingerprintEditor::RenameResult FingerprintEditor::Rename(int slot, const std::string& newName) {
  FingerprintSlots& list = library_.SongList();
  const FingerprintSlot* entry = list.Entry(slot);
  if (entry == nullptr || !entry->Fingerprint()) return {};

  // A blank name would make a nameless, hidden ".kaf" file.
  if (IsBlank(newName)) {
    messages_.ShowMessage(kNoName);
    return {RenameOutcome::Refused, {}};
  }
  const std::string newPath = settings_.FingerprintFileOf(newName).string();
  const int holder = list.FindByName(newName);
  if (holder >= 0 && holder != slot) {
    messages_.ShowMessage(kDuplicate);
    return {RenameOutcome::Refused, {}};
  }
  if (!MoveFileNoReplace(entry->Path(), newPath)) {
    messages_.ShowMessage(kCannotRename);
    return {RenameOutcome::Refused, {}};
  }
  list.SetPath(slot, newPath);

  IFingerprint& fingerprint = *entry->Fingerprint();
  const std::string oldName = fingerprint.Name();
  if (oldName == newName) return {};

  const std::unique_ptr<FingerprintData> record = RewriteRecord(newPath, newName);
  if (!record) return {RenameOutcome::Failed, {}};
  activity_.PostActivity("\"" + oldName + "\" renamed to \"" + newName + "\"", ActivityKind::Information,
                         clock_.Now());
  {
    // The engine reads the name and flags of the fingerprints it reports.
    const EnginePauseScope pause(engine_);
    const std::span<const std::uint8_t, kHeaderSize> source = record->Header();
    const std::span<std::uint8_t, kHeaderSize> target = fingerprint.Header();
    std::copy(source.begin(), source.begin() + kNameFieldSize, target.begin());
    target[kFlagsOffset] = source[kFlagsOffset];
  }
  return {RenameOutcome::Renamed, fingerprint.Name()};
}

bool FingerprintEditor::SetEnabled(int slot, bool enabled) {
  const FingerprintSlot* entry = library_.SongList().Entry(slot);
  if (entry == nullptr || !entry->Fingerprint()) return false;
  // An atomic byte that the engine reads as it goes: no pause needed.
  entry->Fingerprint()->SetEnabled(enabled);
  return true;
}

void FingerprintEditor::RemoveFromMemory(int slot) { library_.RemoveFingerprint(slot); }

bool FingerprintEditor::DeletePermanently(int slot) {
  const FingerprintSlot* entry = library_.SongList().Entry(slot);
  if (entry == nullptr) return false;
  const std::string path = entry->Path();
  const std::string name = entry->Fingerprint() ? entry->Fingerprint()->Name() : std::string();
  // unlink, unlike std::filesystem::remove, refuses folders and reports a
  // missing file as a failure.
  if (::unlink(path.c_str()) != 0) {
    messages_.ShowMessage("Could not delete \"" + path + "\"");
    return false;
  }
  RemoveFromMemory(slot);
  // A fingerprint made by capture keeps its recording beside it.
  std::filesystem::path recording(path);
  recording.replace_extension(".wav");
  std::string deleted = "\"" + path + "\"";
  if (FileExists(recording.string()) && ::unlink(recording.c_str()) == 0) deleted += " and \"" + recording.string() + "\"";
  // What cannot be undone leaves a trace of what it was.
  activity_.PostActivity("\"" + name + "\" deleted permanently: " + deleted, ActivityKind::Information, clock_.Now());
  return true;
}

bool FingerprintEditor::SaveListing(const std::string& path, const std::vector<ListedClip>& clips) {
  std::string text;
  for (const std::string& line : MemoryListingLines(library_.SongList(), clips)) text += line + "\r\n";
  const int openError = WriteTextFile(path, TextFileMode::Replace, text, "Error writing \"" + path + "\"");
  if (openError == 0) return true;
  ReportFileError(activity_, clock_, path, "", openError);
  return false;
}

}  // namespace kaz
