#include "app/clip_search.h"

namespace kaz {
namespace {

// Only the ASCII letters change: a byte of a multi-byte UTF-8 sequence is
// never in a to z, so names in any language stay intact.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsWordCharacter(char c) {
  return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string AsciiUpperCopy(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

}  // namespace

std::vector<std::string> SearchWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text) {
    if (IsWordCharacter(c)) {
      word += AsciiUpper(c);
    } else if (!word.empty()) {
      words.push_back(std::move(word));
      word.clear();
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

bool MatchesWords(std::string_view name, const std::vector<std::string>& words) {
  if (words.empty()) return true;
  const std::string upperName = AsciiUpperCopy(name);
  for (const std::string& word : words) {
    if (upperName.find(word) == std::string::npos) return false;
  }
  return true;
}

bool MatchesSearch(std::string_view name, std::string_view text) { return MatchesWords(name, SearchWords(text)); }

}  // namespace kaz
