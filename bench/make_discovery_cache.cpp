// make_discovery_cache [--hours H] [--before S] [--music FILE]... [--seed N] CACHE_HOME
// make_discovery_cache --read CACHE_HOME
//
// Writes the discovery cache file that the program reads when Tolvane starts,
// CACHE_HOME/KaZiderOD/tolvane.cache (CACHE_HOME standing for
// $XDG_CACHE_HOME), holding H hours of keys (default 24, what the program's
// cache is sized for) of a station that repeats itself all day (see
// station_day.h): ten minutes of generated music, or the keys of the given
// WAV files one after the other, over and over. The keys form one stretch
// whose newest key was heard S seconds before now (default 1), so the
// program starts with a full cache and none of it has expired yet.
// bench/live_figures.sh --discover runs the live benchmark on such a cache.
//
// It prints how long writing the file took (what each save of the program
// costs) and how much memory that took above the cache itself.
//
// --read reads the file back as the program does when Tolvane starts (the
// file first, then a discoverer sized for a day that takes its content), and
// prints how long that takes and the memory it needs.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/tolvane_service.h"
#include "audio/wav_reader.h"
#include "bench/station_day.h"
#include "common/date_time.h"
#include "discover/clip_discoverer.h"
#include "discover/discovery_cache_file.h"
#include "discover/discovery_settings.h"

namespace {

constexpr double kStationMusicSeconds = 600.0;

struct Options {
  bool read = false;
  double hours = 24.0;
  double beforeSeconds = 1.0;
  std::uint32_t seed = 5;
  std::vector<std::filesystem::path> music;
  std::filesystem::path cacheHome;
};

// Process time (user + system) in seconds.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A field of /proc/self/status in MiB (VmRSS, VmHWM).
double StatusMiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// Lets the process's peak resident memory start again from what it holds
// now, so that VmHWM tells the peak of what follows.
void ResetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

class Stopwatch {
 public:
  double WallSeconds() const { return std::chrono::duration<double>(Clock::now() - wall_).count(); }
  double Cpu() const { return CpuSeconds() - cpu_; }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point wall_ = Clock::now();
  double cpu_ = CpuSeconds();
};

// The file the program reads with $XDG_CACHE_HOME set to cacheHome: the
// program's own rule for its cache folder decides.
std::filesystem::path CacheFile(const std::filesystem::path& cacheHome) {
  setenv("XDG_CACHE_HOME", std::filesystem::absolute(cacheHome).c_str(), 1);
  return kaz::TolvaneService::DefaultFolder() / kaz::TolvaneService::kCacheFileName;
}

// The keys of a WAV file as the program computes them (mono, 11025 Hz).
std::vector<std::uint32_t> FileKeys(const std::filesystem::path& file) {
  constexpr std::uint32_t kBlockBytes = kaz::StreamKeyer::kBlockLength * 2;
  kaz::WavReader reader(file, kBlockBytes);
  std::vector<std::int16_t> samples;
  for (;;) {
    const std::uint32_t bytes = reader.FillBuffer();
    const auto* data = reinterpret_cast<const std::int16_t*>(reader.GetBuffer());
    samples.insert(samples.end(), data, data + bytes / 2);
    if (bytes != reader.GetBufferSize()) break;
  }
  kaz::KeyGenerator generator;
  return kaz::StreamKeyer::KeysOf(generator, samples);
}

double Number(const char* text, const char* option) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(value >= 0)) throw std::invalid_argument(std::string(option) + " needs a number");
  return value;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--read") {
      options.read = true;
    } else if (arg == "--hours" && hasValue) {
      options.hours = Number(argv[++i], "--hours");
      if (options.hours <= 0 || options.hours > 24) return false;
    } else if (arg == "--before" && hasValue) {
      options.beforeSeconds = Number(argv[++i], "--before");
    } else if (arg == "--seed" && hasValue) {
      options.seed = static_cast<std::uint32_t>(Number(argv[++i], "--seed"));
    } else if (arg == "--music" && hasValue) {
      options.music.emplace_back(argv[++i]);
    } else if (arg.rfind("--", 0) == 0 || !options.cacheHome.empty()) {
      return false;
    } else {
      options.cacheHome = arg;
    }
  }
  return !options.cacheHome.empty();
}

// A discoverer sized as the program's (a day of keys, whatever the file holds).
std::unique_ptr<kaz::ClipDiscoverer> DayDiscoverer() {
  return std::make_unique<kaz::ClipDiscoverer>(kaz::DiscoverySettings{});
}

int Make(const Options& options) {
  const std::filesystem::path file = CacheFile(options.cacheHome);
  std::vector<std::uint32_t> music;
  if (options.music.empty()) {
    music = kaz::bench::StationMusicKeys(kStationMusicSeconds);
  } else {
    for (const auto& wav : options.music) {
      const auto keys = FileKeys(wav);
      music.insert(music.end(), keys.begin(), keys.end());
    }
  }
  if (music.empty()) throw std::runtime_error("the music gives no keys");

  const auto count = static_cast<std::size_t>(kaz::SecondsToKeys(options.hours * 3600.0));
  std::mt19937 rng(options.seed);
  kaz::DiscoveryCacheFile::Content day;
  day.keys = kaz::bench::StationDayKeys(music, count, rng);
  // The newest key (number count - 1) was heard beforeSeconds ago.
  const double spanSeconds = static_cast<double>(count - 1) * kaz::KeyCache::kHop / kaz::KeyCache::kSampleRate;
  const kaz::DateTime now = kaz::ToDateTime(std::chrono::system_clock::now());
  day.anchors.push_back({0, now - (spanSeconds + options.beforeSeconds) / kaz::kSecondsPerDay, 0});

  auto discoverer = DayDiscoverer();
  discoverer->Restore(std::move(day));
  std::filesystem::create_directories(file.parent_path());
  const double held = StatusMiB("VmRSS");
  ResetPeakMemory();
  const Stopwatch write;
  kaz::DiscoveryCacheFile::Write(file, *discoverer);
  const double wall = write.WallSeconds();
  const double cpu = write.Cpu();
  const double peak = StatusMiB("VmHWM");

  std::printf("make_discovery_cache: %s\n", file.c_str());
  std::printf("  keys\t%llu (%.2f h, from %zu keys of music repeated; newest key %.1f s before now)\n",
              static_cast<unsigned long long>(discoverer->Cache().Size()),
              static_cast<double>(discoverer->Cache().Size()) / kaz::kDiscoveryKeysPerSecond / 3600.0, music.size(),
              options.beforeSeconds);
  std::printf("  file\t%.1f MiB\n", static_cast<double>(std::filesystem::file_size(file)) / (1 << 20));
  std::printf("  cache in memory\t%.1f MiB (ring, chains and table)\n",
              static_cast<double>(discoverer->Cache().MemoryBytes()) / (1 << 20));
  std::printf("  write (one save)\t%.3f s wall, %.3f s of CPU, peak %.1f MiB above the %.1f MiB resident before\n",
              wall, cpu, peak - held, held);
  return 0;
}

int Read(const Options& options) {
  const std::filesystem::path file = CacheFile(options.cacheHome);
  const double before = StatusMiB("VmRSS");
  ResetPeakMemory();
  const Stopwatch total;
  kaz::DiscoveryCacheFile::Content content = kaz::DiscoveryCacheFile::Load(file);
  const double loadWall = total.WallSeconds();
  const double loadCpu = total.Cpu();
  auto discoverer = DayDiscoverer();
  discoverer->Restore(std::move(content));
  const double wall = total.WallSeconds();
  const double cpu = total.Cpu();
  const double peak = StatusMiB("VmHWM");
  const double after = StatusMiB("VmRSS");

  std::printf("make_discovery_cache --read: %s\n", file.c_str());
  std::printf("  keys\t%llu (%.2f h)\n", static_cast<unsigned long long>(discoverer->Cache().Size()),
              static_cast<double>(discoverer->Cache().Size()) / kaz::kDiscoveryKeysPerSecond / 3600.0);
  std::printf("  start-up (the file, then the day cache it goes into)\t%.3f s wall, %.3f s of CPU\n", wall, cpu);
  std::printf("  of which reading and checking the file\t%.3f s wall, %.3f s of CPU\n", loadWall, loadCpu);
  std::printf("  memory\t%.1f MiB resident before, peak %.1f MiB, %.1f MiB after\n", before, peak, after);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    if (!ParseOptions(argc, argv, options)) {
      std::fprintf(stderr,
                   "usage: make_discovery_cache [--hours H] [--before S] [--music FILE.wav]... [--seed N] CACHE_HOME\n"
                   "       make_discovery_cache --read CACHE_HOME\n"
                   "  writes (or reads) CACHE_HOME/KaZiderOD/tolvane.cache: H hours (at most 24, default 24) of a\n"
                   "  station repeating itself, the newest key S seconds (default 1) before now\n");
      return 2;
    }
    return options.read ? Read(options) : Make(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_discovery_cache: %s\n", e.what());
    return 1;
  }
}
