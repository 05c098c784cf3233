#include "store/fingerprint_slots.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>

#include "common/play_time.h"
#include "store/name_codec.h"

namespace kaz {
namespace {

// The file name part of a path, without its folder.
std::string FileNamePart(std::string_view path) {
  return std::filesystem::path(path).filename().string();
}

// Lower case of one character, for the letters file systems that ignore case
// fold most often: ASCII and the Latin-1 letters (U+00C0 … U+00DE but ×).
char32_t FoldCase(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  return c;
}

// Decodes one UTF-8 character at `i` and advances `i`; a byte that does not
// start a valid sequence stands for itself, so any bytes compare.
char32_t NextCharacter(std::string_view text, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int extra = 0;
  char32_t c = lead;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    c = lead & 0x07;
  }
  if (extra > 0 && i + extra >= text.size()) extra = 0;
  for (int k = 1; k <= extra; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
      extra = 0;
      break;
    }
  }
  if (extra == 0) {
    ++i;
    return lead;
  }
  for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
  i += 1 + extra;
  return c;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (FoldCase(NextCharacter(a, i)) != FoldCase(NextCharacter(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::string Format(const char* pattern, std::initializer_list<std::string_view> args) {
  // Substitutes each "%s" in turn; the patterns here hold no other directive.
  std::string out;
  auto arg = args.begin();
  for (const char* p = pattern; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == 's' && arg != args.end()) {
      out.append(*arg++);
      ++p;
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

}  // namespace

FingerprintSlots::FingerprintSlots(IActivitySink& activity, const IClock& clock, ISoundClipsView& clips, IEnginePause& engine)
    : activity_(activity), clock_(clock), clips_(clips), engine_(engine) {}

FingerprintSlots::~FingerprintSlots() {
  // The engine may hold nothing of the list while its fingerprints go.
  const EnginePauseScope pause(engine_);
  entries_.clear();
}

int FingerprintSlots::FindFreeSlot(bool unnamed) const {
  const int parity = unnamed ? 1 : 0;
  // Unnamed slots beyond 1023 exist once named fingerprints have grown the
  // array, but an unnamed fingerprint there would not fit its index values.
  const int end = unnamed ? std::min(SlotCount(), kMaxUnnamedSlot + 1) : SlotCount();
  for (int slot = parity; slot < end; slot += 2) {
    if (!entries_[slot]) return slot;
  }
  return -1;
}

int FingerprintSlots::NewEntry(bool unnamed) {
  const EnginePauseScope pause(engine_);
  int slot = FindFreeSlot(unnamed);
  if (slot < 0) {
    const int n = SlotCount();
    const bool allowed = unnamed ? n + 1 <= kMaxUnnamedSlot : namedCount_ < kMaxNamed;
    if (!allowed) {
      Post("Too many fingerprints", ActivityKind::Error);
      return -1;
    }
    entries_.resize(entries_.size() + 2);
    slot = unnamed ? n + 1 : n;
  }
  entries_[slot] = std::make_unique<FingerprintSlot>(slot, nextSerial_);
  ++nextSerial_;
  if (!unnamed) ++namedCount_;
  return slot;
}

FingerprintSlot& FingerprintSlots::RequireEntry(int slot) {
  if (slot < 0 || slot >= SlotCount() || !entries_[slot]) {
    throw std::out_of_range("No fingerprint entry in slot " + std::to_string(slot));
  }
  return *entries_[slot];
}

void FingerprintSlots::SetPath(int slot, std::string_view path) {
  const EnginePauseScope pause(engine_);
  RequireEntry(slot).SetPath(path);
}

void FingerprintSlots::StoreFingerprint(int slot, std::shared_ptr<IFingerprint> fingerprint) {
  const EnginePauseScope pause(engine_);
  FingerprintSlot& entry = RequireEntry(slot);
  if (fingerprint) fingerprint->SetSerial(entry.Serial());
  entry.SetFingerprint(std::move(fingerprint));
}

void FingerprintSlots::AddToList(int slot) {
  const FingerprintSlot& entry = RequireEntry(slot);
  const std::shared_ptr<IFingerprint>& fingerprint = entry.Fingerprint();
  if (!fingerprint) throw std::logic_error("The entry in slot " + std::to_string(slot) + " has no fingerprint");
  clips_.AddItem(slot, fingerprint->Name(), PlayTimeText(KeysToSeconds(fingerprint->KeyCount())));
  UpdateCaption();
}

void FingerprintSlots::Remove(int slot, bool clearHits) {
  if (!Entry(slot)) return;
  const EnginePauseScope pause(engine_);
  clips_.RemoveItem(slot);
  const std::shared_ptr<IFingerprint>& fingerprint = entries_[slot]->Fingerprint();
  if (clearHits && hitRecords_ != nullptr && fingerprint) hitRecords_->ClearHitsOf(*fingerprint);
  entries_[slot].reset();
  if ((slot & 1) == 0) --namedCount_;
  UpdateCaption();
}

void FingerprintSlots::ClearNamed() {
  const EnginePauseScope pause(engine_);
  if (hitRecords_ != nullptr) hitRecords_->ClearAllHits();
  std::size_t keep = 0;
  for (std::size_t slot = 0; slot < entries_.size(); ++slot) {
    if ((slot & 1) == 0) {
      entries_[slot].reset();
    } else if (entries_[slot]) {
      keep = slot + 1;
    }
  }
  // keep is one past an odd slot, so the array stays of even length.
  entries_.resize(keep);
  clips_.ClearItems();
  namedCount_ = 0;
  UpdateCaption();
}

int FingerprintSlots::FindByName(std::string_view name) const {
  // Names are compared as the bytes stored in the headers, which costs no
  // conversion per entry. A header holds a name either as SetName stores it
  // or, when written elsewhere, as its UTF-8; both are tried. A name that
  // does not come back whole from its stored form (too long, not UTF-8)
  // cannot be compared that way; those few go the slow way through each
  // entry's decoded name.
  const std::string stored = EncodeRecordName(name, kMaxNameLength);
  const bool bytewise = DecodeRecordName(stored) == name;
  const bool asUtf8 = bytewise && name != stored && ReadsAsUtf8(name);
  for (int slot = 0; slot < SlotCount(); ++slot) {
    const FingerprintSlot* entry = entries_[slot].get();
    if (entry == nullptr || !entry->Fingerprint()) continue;
    const IFingerprint& fingerprint = *entry->Fingerprint();
    if (bytewise) {
      const auto header = fingerprint.Header();
      const std::size_t length = std::min<std::size_t>(header[kNameLengthOffset], kMaxNameLength);
      const std::string_view field(reinterpret_cast<const char*>(header.data() + kNameOffset), length);
      if (field == stored || (asUtf8 && field == name)) return slot;
    } else if (fingerprint.Name() == name) {
      return slot;
    }
  }
  return -1;
}

bool FingerprintSlots::CheckNotInMemory(std::string_view name, std::string_view sourcePath) {
  const int slot = FindByName(name);
  if (slot < 0) return true;
  const std::string sourceFile = FileNamePart(sourcePath);
  const std::string loadedFile = FileNamePart(entries_[slot]->Path());
  if (EqualIgnoringCase(sourceFile, loadedFile)) {
    Post(Format("Skipping \"%s\": \"%s\" already in memory", {sourceFile, name}), ActivityKind::Attention);
  } else {
    Post(Format("Skipping \"%s\": \"%s\" already in memory (loaded from file \"%s\")", {sourceFile, name, loadedFile}),
         ActivityKind::Attention);
  }
  return false;
}

const FingerprintSlot* FingerprintSlots::Entry(int slot) const {
  if (slot < 0 || slot >= SlotCount()) return nullptr;
  return entries_[slot].get();
}

int FingerprintSlots::UnnamedCount() const {
  int count = 0;
  for (std::size_t slot = 1; slot < entries_.size(); slot += 2) {
    if (entries_[slot]) ++count;
  }
  return count;
}

void FingerprintSlots::Post(const std::string& text, ActivityKind kind) { activity_.PostActivity(text, kind, clock_.Now()); }

void FingerprintSlots::UpdateCaption() { clips_.SetCaption("Sound clips (" + std::to_string(clips_.ItemCount()) + ")"); }

}  // namespace kaz
