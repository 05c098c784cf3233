/*
 * Substitutes placeholders by scanning a text from left to right and building a new string. Both
 * Replace forms copy the format and pass that copy through ReplaceAllNoCase once per pair, so the
 * order of the pairs matters.
 */
#include "history/replace.h"

#include <stdexcept>

namespace kaz {
namespace {

bool MatchesAt(const std::string& text, std::size_t at, std::string_view placeholder) {
  // The caller keeps at below text.size(), so the subtraction cannot wrap; the test also keeps
  // text[at + i] in range.
  if (text.size() - at < placeholder.size()) return false;
  for (std::size_t i = 0; i < placeholder.size(); ++i) {
    if (LowerAscii(text[at + i]) != LowerAscii(placeholder[i])) return false;
  }
  return true;
}

}  // namespace

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void ReplaceAllNoCase(std::string& text, std::string_view placeholder, std::string_view value) {
  if (placeholder.empty()) return;
  std::string result;
  result.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (MatchesAt(text, at, placeholder)) {
      result += value;
      at += placeholder.size();
    } else {
      result += text[at];
      ++at;
    }
  }
  // The scan has read only the old text: replacing "a" by "aa" in "aba" gives "aabaa".
  text = std::move(result);
}

std::string Replace(std::string_view format, const std::vector<std::string>& list) {
  if (list.size() % 2 != 0) throw std::invalid_argument("Replace(): Argument count must be even.");
  std::string text(format);
  for (std::size_t i = 0; i < list.size(); i += 2) ReplaceAllNoCase(text, list[i], list[i + 1]);
  return text;
}

std::string Replace(std::string_view format, const PlaceholderList& pairs) {
  std::string text(format);
  for (const auto& [placeholder, value] : pairs) ReplaceAllNoCase(text, placeholder, value);
  return text;
}

}  // namespace kaz
