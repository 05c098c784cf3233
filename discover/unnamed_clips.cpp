/*
 * Keeps a folder of clips still unnamed: for each a fingerprint file, an audio preview and a line
 * in a tab-separated list. Read fills clips_ from the list and squares it with the folder, where
 * the fingerprint file decides whether a clip exists; it has to run before the first change, as
 * WriteList replaces the list with clips_ alone. Add, Played and Remove change files and clips_
 * and then rewrite the list, and Name writes a named copy elsewhere and ends in Remove. Pointers
 * and references into clips_ last only until a clip is added or erased.
 */
#include "discover/unnamed_clips.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "audio/preview_file.h"
#include "create/clip_name.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"
#include "store/write_file_replacing.h"

namespace kaz {

namespace {

constexpr double kSampleRate = 11025.0;
constexpr double kSecondsPerKey = 128.0 / kSampleRate;
constexpr char kFingerprintExtension[] = ".kaf";
constexpr char kPreviewExtension[] = ".flac";
// Far beyond any list the program writes (512 clips): a bigger file is no list.
constexpr std::size_t kMaxListBytes = 4 * 1024 * 1024;

// The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 letters, would be
// negative and count as control characters. Tab and line feed are below 0x20, so a text that
// passes cannot break up a line of the list.
bool HasNoControlCharacters(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    const std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// Takes the text only as a whole: from_chars skips no leading blanks and stops at the first
// character it cannot use, so "12" passes while "12x" and " 12" fail.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Ten significant digits leave a present-day date-time five decimals: 45000.123456 becomes
// 45000.12346, exact to about half a second.
std::string NumberText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

[[noreturn]] void Damaged(std::size_t lineNumber, const char* what) {
  throw UnnamedClipsError("line " + std::to_string(lineNumber) + ": " + what);
}

}  // namespace

UnnamedClips::UnnamedClips(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::string UnnamedClips::Encode(const std::vector<UnnamedClip>& clips) {
  std::string text(kListHeader);
  text += '\n';
  for (const UnnamedClip& clip : clips) {
    text += std::to_string(clip.id) + '\t' + std::to_string(clip.heard) + '\t' + NumberText(clip.seconds) + '\t' +
            NumberText(clip.previewSeconds) + '\t' + NumberText(clip.discoveredAt) + '\t' + NumberText(clip.lastHeard) + '\t' + clip.stem + '\t' + clip.name +
            '\n';
  }
  return text;
}

std::vector<UnnamedClip> UnnamedClips::Decode(std::string_view text) {
  if (text.size() > kMaxListBytes) throw UnnamedClipsError("the list is too large");
  std::vector<UnnamedClip> clips;
  std::set<int> ids;
  std::set<std::string_view> stems;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Encode ends each line with a line feed, so a last line without one was cut short.
    if (end == std::string_view::npos) Damaged(lineNumber + 1, "the list ends within a line");
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    ++lineNumber;
    if (lineNumber == 1) {
      if (line != kListHeader) throw UnnamedClipsError("not a list of unnamed clips of this version");
      continue;
    }
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != 8) Damaged(lineNumber, "wrong number of fields");
    UnnamedClip clip;
    if (!ParseNumber(fields[0], clip.id) || clip.id < 1) Damaged(lineNumber, "bad number");
    if (!ParseNumber(fields[1], clip.heard) || clip.heard < 1) Damaged(lineNumber, "bad count of plays");
    // !(x >= 0) also refuses NaN, which from_chars accepts as a number and x < 0 would let
    // through.
    if (!ParseNumber(fields[2], clip.seconds) || !(clip.seconds >= 0) || !ParseNumber(fields[3], clip.previewSeconds) ||
        !(clip.previewSeconds >= 0)) {
      Damaged(lineNumber, "bad length");
    }
    if (!ParseNumber(fields[4], clip.discoveredAt) || !ParseNumber(fields[5], clip.lastHeard)) {
      Damaged(lineNumber, "bad time");
    }
    const std::string_view stem = fields[6];
    const std::string_view name = fields[7];
    // The stem becomes a file name in the folder: nothing that leads out of it.
    if (stem.empty() || stem == "." || stem == ".." || stem.find('/') != std::string_view::npos ||
        !HasNoControlCharacters(stem)) {
      Damaged(lineNumber, "bad file name");
    }
    if (name.empty() || !HasNoControlCharacters(name)) Damaged(lineNumber, "bad name");
    if (!ids.insert(clip.id).second || !stems.insert(stem).second) Damaged(lineNumber, "clip listed twice");
    clip.stem = std::string(stem);
    clip.name = std::string(name);
    clips.push_back(std::move(clip));
  }
  if (lineNumber == 0) throw UnnamedClipsError("the list is empty");
  return clips;
}

// Reports a damaged list only at the end, when clips_ has been rebuilt, so a caller that catches
// the error can go on with the object. A missing list is no failure: the fingerprint files are
// then taken in as orphans. Rebuilt entries reach the list file with the next WriteList.
void UnnamedClips::Read() {
  clips_.clear();
  const std::filesystem::path list = folder_ / kListFile;
  std::string failure;
  std::error_code error;
  if (std::filesystem::exists(list, error)) {
    std::ifstream in(list, std::ios::binary);
    std::string text;
    if (in) {
      // One byte more than a list may hold tells an oversized file.
      text.resize(kMaxListBytes + 1);
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
      text.resize(static_cast<std::size_t>(in.gcount()));
    }
    // A list shorter than the buffer sets eof and fail together, which is the normal case; fail
    // without eof is a failed open or read.
    if (!in && !in.eof()) {
      failure = "cannot be read";
    } else {
      try {
        clips_ = Decode(text);
      } catch (const UnnamedClipsError& e) {
        failure = e.what();
      }
    }
  }
  // Listed clips without their fingerprint file are gone.
  std::erase_if(clips_, [this](const UnnamedClip& clip) {
    std::error_code missing;
    return !std::filesystem::is_regular_file(FingerprintFile(clip), missing);
  });
  // Fingerprint files the list does not know (a list lost or damaged).
  std::set<std::string> listed;
  for (const UnnamedClip& clip : clips_) listed.insert(clip.stem);
  std::vector<std::filesystem::path> orphans;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
    if (!entry.is_regular_file(error) || entry.path().extension() != kFingerprintExtension) continue;
    if (listed.count(entry.path().stem().string()) == 0) orphans.push_back(entry.path());
  }
  // directory_iterator gives no set order, so sorting makes the ids repeatable. Each orphan is
  // appended before the next asks for its id: with 4 as the highest listed, they get 5, 6 and so
  // on.
  std::sort(orphans.begin(), orphans.end());
  for (const std::filesystem::path& file : orphans) {
    try {
      const auto fingerprint = ReadFingerprintFile(file);
      UnnamedClip clip;
      clip.id = NextId();
      clip.heard = 2;
      clip.seconds = fingerprint->KeyCount() * kSecondsPerKey;
      clip.previewSeconds = clip.seconds;
      clip.stem = file.stem().string();
      clip.name = fingerprint->Name();
      if (clip.name.empty() || !HasNoControlCharacters(clip.name)) clip.name = clip.stem;
      clips_.push_back(std::move(clip));
    } catch (const std::exception&) {
      // A damaged fingerprint file is no clip; the memory reports it when it loads the folder.
    }
  }
  if (!failure.empty()) {
    throw UnnamedClipsError("The list of unnamed fingerprints \"" + list.string() + "\" was damaged (" + failure +
                            "); it was made anew from the fingerprint files.");
  }
}

const UnnamedClip* UnnamedClips::Find(int id) const {
  const auto it = std::find_if(clips_.begin(), clips_.end(), [id](const UnnamedClip& c) { return c.id == id; });
  return it == clips_.end() ? nullptr : &*it;
}

std::vector<UnnamedClip>::iterator UnnamedClips::Locate(int id) {
  const auto it = std::find_if(clips_.begin(), clips_.end(), [id](const UnnamedClip& c) { return c.id == id; });
  if (it == clips_.end()) throw UnnamedClipsError("No unnamed fingerprint has the number " + std::to_string(id) + ".");
  return it;
}

std::filesystem::path UnnamedClips::FingerprintFile(const UnnamedClip& clip) const {
  return folder_ / (clip.stem + kFingerprintExtension);
}

std::filesystem::path UnnamedClips::PreviewFile(const UnnamedClip& clip) const {
  return folder_ / (clip.stem + kPreviewExtension);
}

// One above the highest id held, or 1 without clips. Removing the highest frees its number: after
// 1, 2 and 5 comes 6, but 3 once 5 is gone.
int UnnamedClips::NextId() const {
  int id = 0;
  for (const UnnamedClip& clip : clips_) id = std::max(id, clip.id);
  return id + 1;
}

void UnnamedClips::WriteList() const {
  const std::string text = Encode(clips_);
  WriteFileReplacing(folder_ / kListFile,
                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void UnnamedClips::RemoveFiles(const UnnamedClip& clip) const {
  std::error_code error;
  std::filesystem::remove(PreviewFile(clip), error);
  std::filesystem::remove(FingerprintFile(clip), error);
}

// Files come first and the list last, so the list is not written with a clip before its files are.
// On an exception the clip and its files are taken back and the exception is passed on.
const UnnamedClip& UnnamedClips::Add(const std::string& baseName, std::span<const std::uint32_t> keys,
                                     std::span<const std::int16_t> preview, int heard, DateTime discoveredAt) {
  UnnamedClip clip;
  clip.id = NextId();
  clip.heard = std::max(heard, 1);
  clip.seconds = static_cast<double>(keys.size()) * kSecondsPerKey;
  clip.previewSeconds = static_cast<double>(preview.size()) / kSampleRate;
  clip.discoveredAt = discoveredAt;
  clip.lastHeard = discoveredAt;
  clip.name = baseName;
  std::error_code error;
  // The suffix goes on baseName, not on the last try: Jingle, Jingle (2), Jingle (3). The folder
  // is asked as well as clips_, since a damaged fingerprint file that Read left out still occupies
  // its name.
  for (int n = 2;; ++n) {
    clip.stem = CleanFileName(clip.name);
    const bool taken = std::any_of(clips_.begin(), clips_.end(), [&](const UnnamedClip& c) { return c.stem == clip.stem; });
    if (!taken && !std::filesystem::exists(FingerprintFile(clip), error)) break;
    clip.name = baseName + " (" + std::to_string(n) + ")";
  }
  std::filesystem::create_directories(folder_, error);
  try {
    FingerprintData fingerprint;
    fingerprint.AddKeys(keys);
    fingerprint.SetFlags(kUnnamedFlags);
    WriteFingerprintFile(fingerprint, clip.name, FingerprintFile(clip));
    WritePreviewFile(PreviewFile(clip), preview);
    clips_.push_back(clip);
    WriteList();
  } catch (...) {
    // The new id is above the others held, so a match means push_back had happened; if writing a
    // file failed, the last clip is an older one and stays.
    if (!clips_.empty() && clips_.back().id == clip.id) clips_.pop_back();
    RemoveFiles(clip);
    throw;
  }
  return clips_.back();
}

// Count and time only go up, so a late or repeated report cannot lower them. Only a longer preview
// replaces the stored one: against 3 s, 33075 samples (3 s) change nothing and 44100 (4 s) are
// written. previewSeconds keeps the old length when that write throws.
void UnnamedClips::Played(int id, int heard, DateTime when, std::span<const std::int16_t> audio) {
  UnnamedClip& clip = *Locate(id);
  clip.heard = std::max(heard, clip.heard);
  clip.lastHeard = std::max(when, clip.lastHeard);
  const double seconds = static_cast<double>(audio.size()) / kSampleRate;
  if (seconds > clip.previewSeconds) {
    WritePreviewFile(PreviewFile(clip), audio);
    clip.previewSeconds = seconds;
  }
  WriteList();
}

std::vector<std::uint32_t> UnnamedClips::Keys(int id) const {
  const UnnamedClip* clip = Find(id);
  if (clip == nullptr) throw UnnamedClipsError("No unnamed fingerprint has the number " + std::to_string(id) + ".");
  const auto fingerprint = ReadFingerprintFile(FingerprintFile(*clip));
  std::vector<std::uint32_t> keys(static_cast<std::size_t>(fingerprint->KeyCount()));
  for (int i = 0; i < fingerprint->KeyCount(); ++i) keys[static_cast<std::size_t>(i)] = fingerprint->Key(i);
  return keys;
}

// Gives back the clip's keys, or none when its file cannot be read; they have to be read before
// the file goes.
std::vector<std::uint32_t> UnnamedClips::Remove(int id) {
  const auto it = Locate(id);
  std::vector<std::uint32_t> keys;
  try {
    keys = Keys(id);
  } catch (const std::exception&) {
    // A damaged file goes all the same; there is nothing to remember of it.
  }
  std::error_code error;
  // The fingerprint file goes first because it decides whether the clip exists: if it cannot be
  // deleted, the clip stays listed with its preview, and if WriteList fails later, the next Read
  // drops the entry. A file already gone sets no error.
  std::filesystem::remove(FingerprintFile(*it), error);
  if (error) {
    throw UnnamedClipsError("Could not delete \"" + FingerprintFile(*it).string() + "\": " + error.message());
  }
  std::filesystem::remove(PreviewFile(*it), error);
  clips_.erase(it);
  WriteList();
  return keys;
}

std::filesystem::path UnnamedClips::Name(int id, const std::string& name, const std::filesystem::path& fingerprintFolder) {
  const UnnamedClip& clip = *Locate(id);
  if (name.find_first_not_of(" \t") == std::string::npos) throw UnnamedClipsError("Please enter a fingerprint name.");
  const std::filesystem::path target = fingerprintFolder / (CleanFileName(name) + kFingerprintExtension);
  std::error_code error;
  if (std::filesystem::exists(target, error)) throw UnnamedClipsError("Error: Could not rename fingerprint file.");
  const auto fingerprint = ReadFingerprintFile(FingerprintFile(clip));
  fingerprint->SetFlags(0);
  // The named copy is written before the unnamed files go, so a failed write leaves the clip as it
  // was.
  WriteFingerprintFile(*fingerprint, name, target);
  try {
    Remove(id);
  } catch (const std::exception&) {
    // The named file is there; an unnamed copy left behind is only a duplicate.
  }
  return target;
}

}  // namespace kaz
