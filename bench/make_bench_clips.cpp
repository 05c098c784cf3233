// make_bench_clips [--rate HZ] [--channels 1|2] OUTDIR FIRST LAST
//
// Writes the clips of the live benchmark (bench/live_figures.sh) as WAV files
// OUTDIR/bench-clip-NNNNN.wav for every number FIRST..LAST (1-based): music-
// like pieces of the test signal generator, each of its own seed, 20 to 30 s
// long. A clip's notes and length depend only on its number, so the same
// clip made at another rate or channel count is the same piece: the
// fingerprints can come from small 11025 Hz mono files while the clips
// played into the sound server are 44100 Hz stereo. Files that exist already
// are left alone, so an interrupted run picks up where it stopped.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "support/test_signal.h"
#include "support/wav_file.h"

namespace {

// Far from the small seeds of the tests and the demo.
constexpr std::uint64_t kSeedBase = 100000;
constexpr int kLargestNumber = 99999;

struct Options {
  std::uint32_t rate = 11025;
  unsigned channels = 1;
  std::filesystem::path folder;
  int first = 0;
  int last = 0;
};

// 27, 23, 30, 26, 22, ... seconds for clips 1, 2, 3, ...: lengths spread
// over the whole range.
double ClipSeconds(int number) { return 20.0 + (number * 7) % 11; }

std::string ClipFileName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "bench-clip-%05d.wav", number);
  return name;
}

// A whole number of at most six digits, or -1.
int ParseNumber(const std::string& text) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  return std::stoi(text);
}

bool ParseOptions(int argc, char** argv, Options& options) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--rate" || arg == "--channels") && i + 1 < argc) {
      const int value = ParseNumber(argv[++i]);
      if (arg == "--rate") {
        if (value < 8000 || value > 192000) return false;
        options.rate = static_cast<std::uint32_t>(value);
      } else {
        if (value != 1 && value != 2) return false;
        options.channels = static_cast<unsigned>(value);
      }
    } else if (positional == 0) {
      options.folder = arg;
      ++positional;
    } else if (positional == 1) {
      options.first = ParseNumber(arg);
      ++positional;
    } else if (positional == 2) {
      options.last = ParseNumber(arg);
      ++positional;
    } else {
      return false;
    }
  }
  return positional == 3 && options.first >= 1 && options.first <= options.last && options.last <= kLargestNumber;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!ParseOptions(argc, argv, options)) {
      std::fprintf(stderr,
                   "usage: make_bench_clips [--rate HZ] [--channels 1|2] OUTDIR FIRST LAST\n"
                   "  writes OUTDIR/bench-clip-NNNNN.wav for FIRST..LAST (1..%d), 20-30 s each\n",
                   kLargestNumber);
      return 2;
    }
    std::filesystem::create_directories(options.folder);
    int written = 0;
    for (int number = options.first; number <= options.last; ++number) {
      const auto path = options.folder / ClipFileName(number);
      if (std::filesystem::exists(path)) continue;
      // Written under a temporary name first: a file of the final name is
      // always complete, even after Ctrl+C.
      auto partial = path;
      partial += ".part";
      const kaz::test_support::TestSignal signal(kSeedBase + static_cast<std::uint64_t>(number));
      kaz::test_support::WriteWavFile(partial, signal.Music(ClipSeconds(number), options.rate, options.channels));
      std::filesystem::rename(partial, path);
      ++written;
    }
    std::printf("make_bench_clips: %d clip(s) written to %s\n", written, options.folder.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_bench_clips: %s\n", e.what());
    return 1;
  }
}
