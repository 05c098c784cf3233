// Discovery of recurring clips, measured: composes a long stream of
// generated music heard once, spoken filler (espeak-ng, every sentence
// different) and recurring clips of 4 s to 4 min played 2 to 6 times — among
// them a song whose later play ends 20 s earlier, stingers shorter than the
// shortest length and a clip longer than the longest — each piece at its own
// level with white noise at 25 to 35 dB SNR, the whole stream made an MP3 by
// the lame encoder and back (when lame is there). Then runs
// 'kaziderod-cli discover --tsv' on it, as a user does, and compares what it
// printed with where the clips were played.
//
// Usage: discovery_eval [--minutes N] [--seed N] [--wav] [--keep FILE]
// --wav skips the MP3 round trip; --keep writes the stream's audio file there.
// Prints: recurring clips within the limits found by their second play,
// false clips (from material heard once), clips outside the limits, the
// error of begin and end (median, 90th percentile), plays counted, and the
// speed of the command (seconds of audio per second of run time).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "history/espeak_voice.h"
#include "support/lame_encoder.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace {

using kaz::test_support::TestSignal;

constexpr double kRate = 11025.0;
constexpr double kShortest = 3.0;
constexpr double kLongest = 250.0;

enum class ClipKind { Jingle, Advert, Song, ShortenedSong, Stinger, TooLong };

const char* KindName(ClipKind kind) {
  switch (kind) {
    case ClipKind::Jingle: return "jingle";
    case ClipKind::Advert: return "advert";
    case ClipKind::Song: return "song";
    case ClipKind::ShortenedSong: return "song ending earlier";
    case ClipKind::Stinger: return "stinger";
    case ClipKind::TooLong: return "too long";
  }
  return "";
}

struct Recurring {
  ClipKind kind;
  std::uint64_t seed;
  double seconds;
  int plays;
  bool WithinLimits() const { return kind != ClipKind::Stinger && kind != ClipKind::TooLong; }
};

struct Play {
  int clip;      // index into the recurring clips
  int number;    // 0 for the first play
  double begin;  // seconds into the stream
  double end;
  double sharedEnd;  // where the part all plays share ends
};

struct Item {
  int clip = -1;  // -1 music heard once, -2 speech
  int number = 0;
  double seconds = 0;
  std::uint64_t seed = 0;
};

// A sentence never said before: made-up words of random syllables, so that
// no stretch of speech of a second or more is ever heard twice (espeak-ng
// says the same words the same way every time).
std::string Sentence(std::mt19937_64& rng) {
  static const char* kConsonants[] = {"b", "d", "f", "g", "k", "l", "m", "n", "p", "r", "s", "t", "v", "z", "sh", "ch"};
  static const char* kVowels[] = {"a", "e", "i", "o", "u", "ai", "ou"};
  std::string text;
  const int words = 8 + static_cast<int>(rng() % 8);
  for (int w = 0; w < words; ++w) {
    if (w > 0) text += ' ';
    const int syllables = 1 + static_cast<int>(rng() % 3);
    for (int k = 0; k < syllables; ++k) {
      text += kConsonants[rng() % std::size(kConsonants)];
      text += kVowels[rng() % std::size(kVowels)];
    }
  }
  return text + ".";
}

class SpeechMaker {
 public:
  SpeechMaker() : voice_([this](std::span<const std::int16_t> block) { Take(block); }) {}

  // About `seconds` of speech at 11025 Hz, sentence after sentence.
  std::vector<std::int16_t> Make(double seconds, std::mt19937_64& rng) {
    std::vector<std::int16_t> out;
    while (static_cast<double>(out.size()) < seconds * kRate) {
      samples_.clear();
      voice_.Speak(Sentence(rng));
      const double step = voice_.SampleRate() / kRate;
      for (double x = 0; x + 1 < static_cast<double>(samples_.size()); x += step) {
        const auto k = static_cast<std::size_t>(x);
        const double f = x - static_cast<double>(k);
        out.push_back(static_cast<std::int16_t>((1 - f) * samples_[k] + f * samples_[k + 1]));
      }
    }
    out.resize(static_cast<std::size_t>(seconds * kRate));
    return out;
  }

 private:
  void Take(std::span<const std::int16_t> block) { samples_.insert(samples_.end(), block.begin(), block.end()); }
  std::vector<std::int16_t> samples_;
  kaz::EspeakVoice voice_;
};

std::vector<Recurring> MakeClips(double minutes, std::mt19937_64& rng) {
  std::vector<Recurring> clips;
  std::uint64_t seed = 1000;
  auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  auto plays = [&rng] { return static_cast<int>(2 + rng() % 5); };
  const double scale = std::max(minutes / 60.0, 0.2);
  for (int i = 0; i < static_cast<int>(std::ceil(8 * scale)); ++i) clips.push_back({ClipKind::Jingle, seed++, uniform(4, 8), plays()});
  for (int i = 0; i < static_cast<int>(std::ceil(6 * scale)); ++i) clips.push_back({ClipKind::Advert, seed++, uniform(15, 40), plays()});
  for (int i = 0; i < static_cast<int>(std::ceil(2 * scale)); ++i) clips.push_back({ClipKind::Song, seed++, uniform(120, 240), 2 + static_cast<int>(rng() % 2)});
  clips.push_back({ClipKind::ShortenedSong, seed++, 180, 2});
  for (int i = 0; i < static_cast<int>(std::ceil(3 * scale)); ++i) clips.push_back({ClipKind::Stinger, seed++, uniform(1.2, 2.4), plays()});
  clips.push_back({ClipKind::TooLong, seed++, 280, 2});
  return clips;
}

std::vector<Item> MakeSchedule(const std::vector<Recurring>& clips, double minutes, std::mt19937_64& rng) {
  std::vector<Item> plays;
  double clipSeconds = 0;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    for (int n = 0; n < clips[c].plays; ++n) {
      plays.push_back({static_cast<int>(c), 0, clips[c].seconds, clips[c].seed});
      clipSeconds += clips[c].seconds;
    }
  }
  std::shuffle(plays.begin(), plays.end(), rng);
  // Number the plays of each clip in the order they are heard.
  std::map<int, int> heard;
  for (Item& item : plays) item.number = heard[item.clip]++;
  // A filler between every two plays, music or speech, to fill the minutes.
  const double fillerSeconds = std::max(minutes * 60 - clipSeconds, 20.0 * static_cast<double>(plays.size()));
  const double perFiller = fillerSeconds / static_cast<double>(plays.size() + 1);
  std::vector<Item> schedule;
  std::uint64_t musicSeed = 500000;
  auto filler = [&] {
    const bool speech = rng() % 4 == 0;
    const double seconds = std::uniform_real_distribution<double>(0.5, 1.5)(rng) * perFiller;
    if (speech) schedule.push_back({-2, 0, std::min(seconds, 25.0), 0});
    else schedule.push_back({-1, 0, std::max(seconds, 5.0), musicSeed++});
  };
  filler();
  for (const Item& play : plays) {
    schedule.push_back(play);
    filler();
  }
  return schedule;
}

void AddNoisy(std::vector<std::int16_t>& stream, const std::vector<std::int16_t>& piece, std::mt19937_64& rng) {
  const double gain = std::pow(10.0, std::uniform_real_distribution<double>(-8, 0)(rng) / 20);
  const double snr = std::uniform_real_distribution<double>(25, 35)(rng);
  double power = 0;
  for (const std::int16_t s : piece) power += static_cast<double>(s) * s * gain * gain;
  power /= std::max<std::size_t>(piece.size(), 1);
  const double sigma = std::sqrt(power / std::pow(10.0, snr / 10));
  std::normal_distribution<double> noise(0, sigma);
  for (const std::int16_t s : piece) {
    stream.push_back(static_cast<std::int16_t>(std::clamp(s * gain + noise(rng), -32768.0, 32767.0)));
  }
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

struct Reported {
  double begin;
  double end;
};

}  // namespace

int main(int argc, char** argv) {
  double minutes = 60;
  std::uint64_t seed = 1;
  bool mp3 = true;
  std::string keepFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--minutes" && i + 1 < argc) minutes = std::atof(argv[++i]);
    else if (arg == "--seed" && i + 1 < argc) seed = std::strtoull(argv[++i], nullptr, 10);
    else if (arg == "--wav") mp3 = false;
    else if (arg == "--keep" && i + 1 < argc) keepFile = argv[++i];
    else {
      std::fprintf(stderr, "usage: discovery_eval [--minutes N] [--seed N] [--wav] [--keep FILE]\n");
      return 2;
    }
  }
  std::mt19937_64 rng(seed);
  const std::vector<Recurring> clips = MakeClips(minutes, rng);
  const std::vector<Item> schedule = MakeSchedule(clips, minutes, rng);

  // Render the stream and note where every play lies.
  std::vector<std::int16_t> stream;
  std::vector<Play> truth;
  // What each stretch of the stream holds, to say what a false clip came from.
  std::vector<std::pair<double, std::string>> contents;
  {
    SpeechMaker speech;
    std::map<std::uint64_t, std::vector<std::int16_t>> clipAudio;
    for (const Item& item : schedule) {
      const double begin = static_cast<double>(stream.size()) / kRate;
      contents.push_back({begin, item.clip == -2   ? "speech"
                                 : item.clip == -1 ? "music " + std::to_string(item.seed)
                                                   : std::string(KindName(clips[static_cast<std::size_t>(item.clip)].kind)) +
                                                         " " + std::to_string(item.clip)});
      if (item.clip == -2) {
        AddNoisy(stream, speech.Make(item.seconds, rng), rng);
        continue;
      }
      if (item.clip == -1) {
        AddNoisy(stream, TestSignal(item.seed).Music(item.seconds, 11025, 1).Samples, rng);
        continue;
      }
      const Recurring& clip = clips[static_cast<std::size_t>(item.clip)];
      auto& audio = clipAudio[clip.seed];
      if (audio.empty()) audio = TestSignal(clip.seed).Music(clip.seconds, 11025, 1).Samples;
      std::vector<std::int16_t> piece = audio;
      // The song's later play ends 20 s earlier.
      const bool shortened = clip.kind == ClipKind::ShortenedSong && item.number > 0;
      if (shortened) piece.resize(piece.size() - static_cast<std::size_t>(20 * kRate));
      AddNoisy(stream, piece, rng);
      const double end = static_cast<double>(stream.size()) / kRate;
      const double shared = clip.kind == ClipKind::ShortenedSong ? begin + clip.seconds - 20 : end;
      truth.push_back({item.clip, item.number, begin, end, shared});
    }
  }
  const double streamSeconds = static_cast<double>(stream.size()) / kRate;

  kaz::test_support::TempDir dir("kaz-discovery-eval");
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  std::filesystem::create_directories(dir.File("fingerprints"));
  kaz::test_support::InterleavedAudio audio;
  audio.Samples = std::move(stream);
  audio.SampleRate = 11025;
  audio.Channels = 1;
  std::filesystem::path input = dir.File("stream.wav");
  if (mp3) {
    kaz::test_support::LameOptions options;
    try {
      input = dir.File("stream.mp3");
      kaz::test_support::MakeMp3(audio, dir.File("source.wav"), input, options);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "no MP3 round trip (%s)\n", error.what());
      mp3 = false;
      input = dir.File("stream.wav");
    }
  }
  if (!mp3) kaz::test_support::WriteWavFile(input, audio);
  if (!keepFile.empty()) std::filesystem::copy_file(input, keepFile, std::filesystem::copy_options::overwrite_existing);

  // The command as a user runs it.
  std::ostringstream out, err;
  std::istringstream in;
  char shortest[32], longest[32];
  std::snprintf(shortest, sizeof shortest, "%g", kShortest);
  std::snprintf(longest, sizeof longest, "%g", kLongest);
  const auto started = std::chrono::steady_clock::now();
  const int code = kaz::cli::RunCli({"discover", "--input", input.string(), "--folder", dir.File("fingerprints").string(),
                                     "--tsv", "--shortest", shortest, "--longest", longest},
                                    in, out, err);
  const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (code != 0) {
    std::fprintf(stderr, "discover failed (%d): %s\n", code, err.str().c_str());
    return 1;
  }
  std::map<int, std::vector<Reported>> reported;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string tag;
    int id = 0;
    double begin = 0, end = 0;
    fields >> tag >> id >> begin >> end;
    if (tag == "repeat") reported[id].push_back({begin, end});
  }

  // Match every reported play with the true play it overlaps most.
  auto contentAt = [&contents](double t) {
    std::string what;
    for (const auto& [begin, name] : contents)
      if (begin <= t) what = name;
    return what;
  };
  auto overlap = [](double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0); };
  int falseClips = 0, outsideLimits = 0;
  std::map<int, std::vector<int>> clipsOfId;  // reported id -> true clips it matched
  std::vector<std::vector<bool>> playFound(clips.size());
  for (std::size_t c = 0; c < clips.size(); ++c) playFound[c].assign(static_cast<std::size_t>(clips[c].plays), false);
  std::vector<double> beginErrors, endErrors;
  for (const auto& [id, plays] : reported) {
    int matchedClip = -1;
    for (const Reported& r : plays) {
      const Play* best = nullptr;
      double bestShared = 0;
      for (const Play& p : truth) {
        const double shared = overlap(r.begin, r.end, p.begin, p.end);
        if (shared > bestShared) {
          bestShared = shared;
          best = &p;
        }
      }
      if (best == nullptr || bestShared < 0.5 * (r.end - r.begin)) continue;
      matchedClip = best->clip;
      if (!clips[static_cast<std::size_t>(best->clip)].WithinLimits()) {
        std::fprintf(stderr, "reported %.1f - %.1f s for a %s played %.1f - %.1f s (before it: %s)\n", r.begin, r.end,
                     KindName(clips[static_cast<std::size_t>(best->clip)].kind), best->begin, best->end,
                     contentAt(best->begin - 1).c_str());
        continue;
      }
      playFound[static_cast<std::size_t>(best->clip)][static_cast<std::size_t>(best->number)] = true;
      beginErrors.push_back(std::abs(r.begin - best->begin));
      endErrors.push_back(std::abs(r.end - std::min(best->end, best->sharedEnd)));
      if (beginErrors.back() > 0.5 || endErrors.back() > 0.5) {
        std::fprintf(stderr, "edges off: reported %.1f - %.1f s, played %.1f - %.1f s (%s)\n", r.begin, r.end, best->begin,
                     std::min(best->end, best->sharedEnd), KindName(clips[static_cast<std::size_t>(best->clip)].kind));
      }
    }
    if (matchedClip < 0) {
      ++falseClips;
      for (const Reported& r : plays) {
        std::fprintf(stderr, "false clip %d: %.1f - %.1f s (%s)\n", id, r.begin, r.end, contentAt(r.begin).c_str());
      }
    } else if (!clips[static_cast<std::size_t>(matchedClip)].WithinLimits()) {
      ++outsideLimits;
      std::fprintf(stderr, "clip outside the limits reported: %s\n", KindName(clips[static_cast<std::size_t>(matchedClip)].kind));
    }
  }
  int within = 0, foundBySecond = 0, truePlays = 0, countedPlays = 0;
  for (std::size_t c = 0; c < clips.size(); ++c) {
    if (!clips[c].WithinLimits()) continue;
    ++within;
    if (playFound[c][0] && playFound[c][1]) ++foundBySecond;
    else {
      std::fprintf(stderr, "not found by its second play: %s of %.1f s (seed %llu), plays found:", KindName(clips[c].kind),
                   clips[c].seconds, static_cast<unsigned long long>(clips[c].seed));
      for (const Play& p : truth) {
        if (p.clip == static_cast<int>(c)) {
          std::fprintf(stderr, " %.1f s %s", p.begin, playFound[c][static_cast<std::size_t>(p.number)] ? "yes" : "no");
        }
      }
      std::fprintf(stderr, "\n");
    }
    truePlays += clips[c].plays;
    countedPlays += static_cast<int>(std::count(playFound[c].begin(), playFound[c].end(), true));
  }
  std::vector<double> edgeErrors = beginErrors;
  edgeErrors.insert(edgeErrors.end(), endErrors.begin(), endErrors.end());
  std::printf("stream: %.1f min (%s), %zu recurring clips (%d within the limits), seed %llu\n", streamSeconds / 60,
              mp3 ? "MP3 round trip" : "WAV", clips.size(), within, static_cast<unsigned long long>(seed));
  std::printf("found by their second play: %d of %d (%.1f %%)\n", foundBySecond, within,
              within > 0 ? 100.0 * foundBySecond / within : 0.0);
  std::printf("false clips (material heard once): %d\n", falseClips);
  std::printf("clips outside the limits reported: %d\n", outsideLimits);
  std::printf("begin error: median %.2f s, 90th percentile %.2f s\n", Percentile(beginErrors, 0.5), Percentile(beginErrors, 0.9));
  std::printf("end error:   median %.2f s, 90th percentile %.2f s\n", Percentile(endErrors, 0.5), Percentile(endErrors, 0.9));
  std::printf("edge error:  median %.2f s, 90th percentile %.2f s\n", Percentile(edgeErrors, 0.5), Percentile(edgeErrors, 0.9));
  std::printf("plays counted: %d of %d\n", countedPlays, truePlays);
  std::printf("speed: %.0f x real time (%.1f s for %.1f min)\n", streamSeconds / runSeconds, runSeconds, streamSeconds / 60);
  return 0;
}
