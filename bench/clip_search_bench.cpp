// The quick search runs over every listed fingerprint after each key the user
// types: these figures show how long one keystroke takes for lists of a
// given size, with one and with three search words.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "app/clip_search.h"

namespace {

// "Artist NNN - Title NNN" names with a few words from a small vocabulary, so
// that some names match and most do not, as in a real collection.
std::vector<std::string> ClipNames(int count) {
  static const char* const kWords[] = {"Night", "Drive", "Morning", "Square", "Dance", "Light",
                                       "Blue",  "River", "Summer",  "Heart",  "Road",  "Fire"};
  std::mt19937 random(42);
  std::uniform_int_distribution<int> word(0, 11);
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    names.push_back(std::string("Artist ") + std::to_string(i % 997) + " - " + kWords[word(random)] + " " +
                    kWords[word(random)] + " " + std::to_string(i));
  }
  return names;
}

void SearchList(benchmark::State& state, const char* text) {
  const std::vector<std::string> names = ClipNames(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // What one keystroke costs: split the text, test every name.
    const std::vector<std::string> words = kaz::SearchWords(text);
    int found = 0;
    for (const std::string& name : names) found += kaz::MatchesWords(name, words) ? 1 : 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_QuickSearchOneWord(benchmark::State& state) { SearchList(state, "drive"); }
void BM_QuickSearchThreeWords(benchmark::State& state) { SearchList(state, "night drive 12"); }

}  // namespace

BENCHMARK(BM_QuickSearchOneWord)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QuickSearchThreeWords)->Range(1000, 100000)->Unit(benchmark::kMicrosecond);
