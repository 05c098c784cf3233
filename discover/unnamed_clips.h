#pragma once
// UnnamedClips: the clips the discovery found, kept in a folder of their own
// (the cache folder's "unnamed/") until the user names or deletes them. Each
// clip is an unnamed fingerprint file "<stem>.kaf" (flags byte 2) with its
// preview "<stem>.flac" beside it; the list file "clips.tsv" holds what the
// files do not: the clip's number, how often it was heard and when.
//
// The list file is text, lines ended by LF:
//
//   KaZiderOD unnamed clips 1
//   <id>\t<heard>\t<seconds>\t<preview seconds>\t<discovered>\t<last heard>\t<stem>\t<name>
//   ...
//
// id and heard are decimal integers (id ≥ 1, heard ≥ 1), the two lengths
// (of the fingerprint and of the preview) decimal numbers, the two times date-times (days, as common/date_time.h) as decimal
// numbers; stem and name are UTF-8 without tabs or control characters. The
// list is written as a whole through a temporary file renamed over it, after
// the clip's own files, so a failure never leaves a listed clip without its
// fingerprint file.
//
// Thread rules: one thread at a time; no internal locking.
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"

namespace kaz {

class UnnamedClipsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct UnnamedClip {
  int id = 0;                   // 1, 2, …: a new clip gets one more than the highest held
  int heard = 0;                // plays heard
  double seconds = 0;           // the length of its fingerprint
  double previewSeconds = 0;    // the length of its preview
  DateTime discoveredAt = 0;    // the end of the play that made it a clip
  DateTime lastHeard = 0;       // the end of its latest play
  std::string stem;             // of its two files
  std::string name;             // "Unnamed YYYY-MM-DD hh:mm:ss", UTF-8

  bool operator==(const UnnamedClip&) const = default;
};

class UnnamedClips {
 public:
  static constexpr const char* kListFile = "clips.tsv";
  static constexpr std::string_view kListHeader = "KaZiderOD unnamed clips 1";

  // Nothing is read or created yet.
  explicit UnnamedClips(std::filesystem::path folder);

  const std::filesystem::path& Folder() const noexcept { return folder_; }

  // Reads the list file (no file: no clips). Fingerprint files of the folder
  // that the list lacks are taken in as clips heard twice, so that a lost
  // list loses no clip; listed clips whose fingerprint file is gone are
  // dropped. Throws UnnamedClipsError, naming the file, for a damaged list;
  // the clips are then those of the files alone (the next write replaces
  // the damaged list).
  void Read();

  const std::vector<UnnamedClip>& Clips() const noexcept { return clips_; }
  const UnnamedClip* Find(int id) const;
  std::filesystem::path FingerprintFile(const UnnamedClip& clip) const;
  std::filesystem::path PreviewFile(const UnnamedClip& clip) const;

  // A new clip named baseName (or "<baseName> (2)", … when taken): its
  // unnamed fingerprint file, its preview (11025 Hz mono) and the list are
  // written. Throws FileStreamError or std::runtime_error when a file cannot
  // be written; what was written of the clip is then removed again.
  const UnnamedClip& Add(const std::string& baseName, std::span<const std::uint32_t> keys,
                         std::span<const std::int16_t> preview, int heard, DateTime discoveredAt);
  // A later play: the count and the time. Its audio replaces the preview
  // when longer than the preview held. Writes the list.
  void Played(int id, int heard, DateTime when, std::span<const std::int16_t> audio);
  // The keys of the clip's fingerprint file. Throws what reading it throws.
  std::vector<std::uint32_t> Keys(int id) const;

  // Deletes the clip's files and its line, and returns its keys (empty when
  // its fingerprint file could not be read). Throws UnnamedClipsError "No
  // unnamed fingerprint has the number <id>." for an unknown id, and when the
  // fingerprint file cannot be deleted (the clip stays).
  std::vector<std::uint32_t> Remove(int id);

  // Writes the clip as the named fingerprint `name` (flags byte 0) into
  // `fingerprintFolder` as "<CleanFileName(name)>.kaf", never over an existing
  // file, then removes it here. Returns the new file. Throws
  // UnnamedClipsError "Error: Could not rename fingerprint file." when the
  // target exists, "Please enter a fingerprint name." for a blank name, as
  // Remove for an unknown id, and the errors of reading and writing the files.
  std::filesystem::path Name(int id, const std::string& name, const std::filesystem::path& fingerprintFolder);

  // The list file's text, and its reading (throws UnnamedClipsError for
  // anything but a whole list of this format).
  static std::string Encode(const std::vector<UnnamedClip>& clips);
  static std::vector<UnnamedClip> Decode(std::string_view text);

 private:
  std::vector<UnnamedClip>::iterator Locate(int id);
  void WriteList() const;
  void RemoveFiles(const UnnamedClip& clip) const;
  int NextId() const;

  std::filesystem::path folder_;
  std::vector<UnnamedClip> clips_;
};

}  // namespace kaz
