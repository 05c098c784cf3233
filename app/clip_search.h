#pragma once
// The word rule of "Jump to fingerprint": which clip names a typed search
// text finds. Plain C++; the window that shows the results lives in ui/.
#include <string>
#include <string_view>
#include <vector>

namespace kaz {

// The search words of `text`: the text with a to z upper-cased (no other
// character changes case), cut into the longest runs of "-", 0 to 9, A to Z
// and a to z; every other character, multi-byte UTF-8 included, separates
// words. "ab cd" gives {"AB", "CD"}, "a-b" the single word "A-B".
std::vector<std::string> SearchWords(std::string_view text);

// True when every word of SearchWords(text) occurs somewhere in `name`
// (UTF-8) with its a to z upper-cased. A text without words finds every name.
bool MatchesSearch(std::string_view name, std::string_view text);

// As MatchesSearch, with the words already split, for testing many names
// against one text.
bool MatchesWords(std::string_view name, const std::vector<std::string>& words);

}  // namespace kaz
