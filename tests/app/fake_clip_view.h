/*
 * Keeps the rows of the clip list in a plain vector, in the order they were added, so that tests
 * can read them and the caption directly. AddItem stores the row before it calls onAdd, so the
 * callback already sees the new row counted.
 */
#pragma once
// A "Sound clips" list kept in memory.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "common/sound_clips_view.h"

namespace kaz::test {

class FakeClipView : public ISoundClipsView {
 public:
  struct Item {
    int slot;
    std::string name;
    std::string duration;
  };

  void AddItem(int slot, const std::string& name, const std::string& duration) override {
    items.push_back({slot, name, duration});
    if (onAdd) onAdd(items.back());
  }
  void RemoveItem(int slot) override {
    items.erase(std::remove_if(items.begin(), items.end(), [slot](const Item& i) { return i.slot == slot; }),
                items.end());
  }
  void ClearItems() override { items.clear(); }
  int ItemCount() const override { return static_cast<int>(items.size()); }
  void SetCaption(const std::string& text) override { caption = text; }

  // Returns the first row with this slot, or nullptr. The pointer goes into items, so a later add,
  // remove or clear can invalidate it.
  const Item* FindSlot(int slot) const {
    const auto it = std::find_if(items.begin(), items.end(), [slot](const Item& i) { return i.slot == slot; });
    return it == items.end() ? nullptr : &*it;
  }

  // Called after every AddItem, e.g. to look at the state of the caller.
  std::function<void(const Item&)> onAdd;
  std::vector<Item> items;
  std::string caption;
};

}  // namespace kaz::test
