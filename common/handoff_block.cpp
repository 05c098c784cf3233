/*
 * Joins names into one zero-separated string and cuts such a string apart again; splitting gives
 * back the same names as long as none is empty or holds a zero byte.
 */
#include "common/handoff_block.h"

namespace kaz {

std::string BuildHandoffBlock(const std::vector<std::string>& names) {
  std::size_t size = 1;
  for (const std::string& name : names) size += name.size() + 1;
  std::string block;
  block.reserve(size);
  for (const std::string& name : names) {
    block += name;
    block += '\0';
  }
  block += '\0';
  return block;
}

std::vector<std::string> SplitHandoffBlock(std::string_view block) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (pos < block.size()) {
    std::size_t end = block.find('\0', pos);
    if (end == std::string_view::npos) end = block.size();
    if (end == pos) break;
    names.emplace_back(block.substr(pos, end - pos));
    // After a last name without its zero byte this is block.size() + 1, which still ends the loop.
    pos = end + 1;
  }
  return names;
}

}  // namespace kaz
