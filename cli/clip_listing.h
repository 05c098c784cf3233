#pragma once
// The "Sound clips" list of the command-line front end: kept in memory in
// list order, printed by the list command.
#include <string>
#include <vector>

#include "common/sound_clips_view.h"

namespace kaz::cli {

class ClipListing final : public ISoundClipsView {
 public:
  struct Item {
    int slot;
    std::string name;
    std::string duration;
  };

  void AddItem(int slot, const std::string& name, const std::string& duration) override {
    items_.push_back({slot, name, duration});
  }
  void RemoveItem(int slot) override { std::erase_if(items_, [slot](const Item& i) { return i.slot == slot; }); }
  void ClearItems() override { items_.clear(); }
  int ItemCount() const override { return static_cast<int>(items_.size()); }
  void SetCaption(const std::string& caption) override { caption_ = caption; }

  const std::vector<Item>& Items() const { return items_; }
  const std::string& Caption() const { return caption_; }

 private:
  std::vector<Item> items_;
  std::string caption_ = "Sound clips (0)";
};

}  // namespace kaz::cli
