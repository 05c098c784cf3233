#pragma once
// FingerprintEditor: what the user does to one fingerprint in memory from
// the "Sound clips" list — rename it (file and inner name), enable or
// disable it, take it out of memory, delete it from disk — and the memory
// listing export.
//
// The editor changes the memory and the files; the list items are the
// caller's (the list view shows what the results say). Questions to the
// user are the caller's too: every operation here acts at once.
#include <memory>
#include <string>
#include <vector>

#include "app/fingerprint_library.h"
#include "app/memory_listing.h"
#include "app/settings_model.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/engine_pause.h"
#include "common/message_box.h"
#include "store/fingerprint_data.h"

namespace kaz {

// Thread rule: window thread only. The name and flags of a fingerprint in
// memory change only inside an EnginePauseScope; the enabled flag is atomic
// and changes without pausing. Removing pauses inside FingerprintLibrary.
//
// Failures: the messages the user must see go to the message box, the rest
// to the activity sink; nothing here raises except std::bad_alloc and the
// write error of SaveListing.
class FingerprintEditor {
 public:
  enum class RenameOutcome {
    Renamed,    // file and names carry the new name
    Unchanged,  // the name was the fingerprint's already (the file may have moved)
    Refused,    // duplicate name, or the file could not be moved: nothing changed
    Failed,     // the file moved, but its record could not be rewritten
  };
  struct RenameResult {
    RenameOutcome outcome = RenameOutcome::Unchanged;
    std::string name;  // after Renamed: the name as memory holds it
  };

  // The front end's services; all must outlive the editor.
  struct Services {
    IActivitySink& activity;
    const IClock& clock;
    IMessageBox& messages;
    IEnginePause& engine;
  };

  // library and settings (the fingerprint folder, ending in "/") must
  // outlive the editor.
  FingerprintEditor(FingerprintLibrary& library, const SettingsModel& settings, const Services& services);
  FingerprintEditor(const FingerprintEditor&) = delete;
  FingerprintEditor& operator=(const FingerprintEditor&) = delete;

  // Gives the fingerprint in `slot` the name `newName` (UTF-8): its file
  // moves to <fingerprint folder><CleanFileName(newName)>.kaf, and unless the
  // name is already the fingerprint's, the file's record and the fingerprint
  // in memory get the new name and lose the unnamed flag (2).
  //
  // Refusals, each shown in the message box, change nothing:
  //   "Error: Duplicate fingerprint found."       another fingerprint in
  //                                                memory has exactly the name
  //   "Error: Could not rename fingerprint file." the file cannot be moved,
  //                                                or the target is another
  //                                                existing file (never
  //                                                overwritten)
  // "Error modifying fingerprint file." comes after the file was moved: the
  // moved file still holds the old record, the memory entry points at it and
  // the fingerprint keeps its old name.
  //
  // The result tells the caller what to show: after Renamed, `name` is the
  // name as the fingerprint in memory now holds it (cut as
  // IFingerprint::SetName cuts it). After Refused nothing has changed, so the
  // user may try another name. Nothing happens for a free slot (Unchanged).
  RenameResult Rename(int slot, const std::string& newName);

  // Enables or disables the fingerprint in `slot` for the recognition.
  // False for a free slot.
  bool SetEnabled(int slot, bool enabled);

  // Takes the fingerprint in `slot` out of the key index and memory (which
  // drops its list item).
  void RemoveFromMemory(int slot);

  // Deletes the fingerprint's file and then takes it out of memory, and
  // deletes the file of the same path with the extension ".wav" when there
  // is one; posts "\"<name>\" deleted permanently: \"<path>\"" (with
  // " and \"<wav path>\"" when the recording went too), kind Information.
  // When the file cannot be deleted, shows "Could not delete \"<path>\""
  // and returns false; the fingerprint stays in memory.
  bool DeletePermanently(int slot);

  // Writes the memory listing (app/memory_listing.h) of `clips`, in list
  // order, to `path`, lines ended by CR LF. A file that cannot be created is
  // reported with ReportFileError (no subject) and gives false. An error
  // while writing throws std::system_error "Error writing \"<path>\"".
  bool SaveListing(const std::string& path, const std::vector<ListedClip>& clips);

 private:
  // Moves the file without ever replacing another one; true on success.
  static bool MoveFileNoReplace(const std::string& from, const std::string& to);
  // Reads the record of the file at `path`, gives it the new name without
  // the unnamed flag and writes it back; returns the record, or null after
  // showing the failure.
  std::unique_ptr<FingerprintData> RewriteRecord(const std::string& path, const std::string& newName);

  FingerprintLibrary& library_;
  const SettingsModel& settings_;
  IActivitySink& activity_;
  const IClock& clock_;
  IMessageBox& messages_;
  IEnginePause& engine_;
};

}  // namespace kaz
