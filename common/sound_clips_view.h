#pragma once
// The "Sound clips" list: one item per named fingerprint in memory, shown by
// the main window and listed by the command-line front end. Window thread only.
#include <string>

namespace kaz {

class ISoundClipsView {
 public:
  virtual ~ISoundClipsView() = default;
  // Adds an item for the fingerprint in `slot` with its name (UTF-8) and its
  // play-time text ("3:07"), shown as enabled.
  virtual void AddItem(int slot, const std::string& name, const std::string& duration) = 0;
  virtual void RemoveItem(int slot) = 0;
  virtual void ClearItems() = 0;
  virtual int ItemCount() const = 0;
  // The caption of the list's tab, "Sound clips (%d)".
  virtual void SetCaption(const std::string& caption) = 0;
};

}  // namespace kaz
