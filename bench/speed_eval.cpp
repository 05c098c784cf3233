// Recognition of clips played faster or slower than recorded: plays excerpts
// of known songs at speeds around 1 through a channel and the real
// recognition step, with the speed-tolerant option off and on, and counts
// how many are recognised as the right clip at the right position, and how
// many clips that are in no collection are taken for one.
//
// The collection holds generated songs of two kinds: "generated" songs are
// fingerprinted and played from the same 11025 Hz signal; "lame" songs are
// made at 44100 Hz stereo, fingerprinted from their WAV file and played from
// an MP3 made of it by the lame encoder, both read by the program's own
// readers. An excerpt is a stretch of a song resampled to the speed, with or
// without white noise at 10 dB SNR, played into a freshly reset channel.
//
// Usage: speed_eval [--songs N] [--excerpts N] [--speeds a,b,...]
//                   [--lengths a,b,...] [--options off,on] [--noise 0,1]
//                   [--foreign N] [--tempo 1]
// --tempo 1 makes the off-speed excerpts by a tempo change that keeps the
// pitch (the sox program) instead of by resampling.
// Prints one table row per case: share recognised with the right clip and
// a position within a second, excerpts that gave the right clip a second or
// more off (a repeated passage), excerpts that gave another clip, and the
// false detections of clips in no collection. With SPEED_EVAL_DEBUG set,
// every wrong detection is described on standard error.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio/speed_resampler.h"
#include "bench/bench_fakes.h"
#include "common/engine_pause.h"
#include "common/sound_clips_view.h"
#include "common/timeline_clock.h"
#include "create/file_extractor.h"
#include "engine/audio_channel.h"
#include "engine/engine_actions.h"
#include "engine/engine_copies.h"
#include "engine/fingerprint_memory.h"
#include "engine/hit_table.h"
#include "engine/match_verifier.h"
#include "engine/recognition_step.h"
#include "fingerprint/key_generator.h"
#include "fingerprint/stream_keyer.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_slots.h"
#include "store/key_index_table.h"
#include "support/lame_encoder.h"
#include "support/temp_dir.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using test_support::TestSignal;

constexpr double kRate = 11025.0;
constexpr double kSongSeconds = 60.0;
constexpr DateTime kStart = 45300.0;
// Excerpts of songs not in the collection use seeds from here on.
constexpr std::uint64_t kForeignSeeds = 100000;

using bench::NoActions;
using bench::NoClips;
using bench::NoPause;

// One song of the collection: what is played of it (11025 Hz mono) and the
// serial of its fingerprint.
struct Song {
  std::string kind;
  std::vector<std::int16_t> played;
  std::int64_t serial = 0;
};

std::vector<std::int16_t> ReadAll(AudioReader& reader) {
  std::vector<std::int16_t> samples;
  for (;;) {
    const std::uint32_t bytes = reader.FillBuffer();
    const auto* data = reinterpret_cast<const std::int16_t*>(reader.GetBuffer());
    samples.insert(samples.end(), data, data + bytes / 2);
    if (bytes != reader.GetBufferSize()) return samples;
  }
}

class Collection : public IFingerprintMemory {
 public:
  Collection() : songs_(activity_, clock_, clips_, pause_) {}

  const FingerprintSlots& SongList() const override { return songs_; }
  const KeyIndexTable& KeyIndex() const override { return index_; }

  // A song fingerprinted and played from the same 11025 Hz signal.
  void AddGenerated(std::uint64_t seed) {
    const std::vector<std::int16_t> audio = TestSignal(seed).Music(kSongSeconds, 11025, 1).Samples;
    std::vector<std::uint32_t> keys = StreamKeyer::KeysOf(generator_, audio);
    Add("generated", seed, keys, audio);
  }

  // A song fingerprinted from its 44100 Hz WAV file and played from the
  // MP3 that lame makes of it.
  void AddLame(std::uint64_t seed, const std::filesystem::path& folder) {
    const auto wav = folder / ("song" + std::to_string(seed) + ".wav");
    const auto mp3 = folder / ("song" + std::to_string(seed) + ".mp3");
    test_support::MakeMp3(TestSignal(seed).Music(kSongSeconds, 44100, 2), wav, mp3);
    FileExtractor extractor;
    const FileExtractor::ExtractionResult result = extractor.ExtractFile(AudioFileKind::Wav, wav);
    std::vector<std::uint32_t> keys(static_cast<std::size_t>(result.fingerprint->KeyCount()));
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = result.fingerprint->Key(static_cast<int>(i));
    auto reader = FileExtractor::OpenReader(AudioFileKind::Mp3, mp3);
    Add("lame", seed, keys, ReadAll(*reader));
  }

  void Finish() { index_.Sort(); }
  const std::vector<Song>& Songs() const { return played_; }

  // The engine disables fingerprints that match about as well as the best
  // one ("Possible duplicate fingerprint"); every excerpt starts with the
  // whole collection enabled again, so one excerpt cannot change the next.
  void EnableAll() {
    for (const auto& fingerprint : fingerprints_) fingerprint->SetEnabled(true);
  }

 private:
  void Add(const std::string& kind, std::uint64_t seed, const std::vector<std::uint32_t>& keys,
           std::vector<std::int16_t> played) {
    auto fingerprint = std::make_shared<FingerprintData>();
    fingerprint->SetName(kind + " " + std::to_string(seed));
    fingerprint->SetSerial(static_cast<std::int64_t>(seed) + 1);
    fingerprint->AddKeys(keys);
    fingerprint->Consolidate();
    const int slot = songs_.NewEntry(false);
    songs_.StoreFingerprint(slot, fingerprint);
    fingerprint->AddToIndex(index_, slot, 0);
    played_.push_back(Song{kind, std::move(played), fingerprint->Serial()});
    fingerprints_.push_back(fingerprint);
  }

  bench::NoActivity activity_;
  TimelineClock clock_{kStart};
  NoClips clips_;
  NoPause pause_;
  FingerprintSlots songs_;
  KeyIndexTable index_;
  KeyGenerator generator_;
  std::vector<Song> played_;
  std::vector<std::shared_ptr<FingerprintData>> fingerprints_;
};

// What one excerpt gave.
struct Outcome {
  bool right = false;      // the right clip, at a position within a second
  bool misplaced = false;  // the right clip a second or more off (a repeated passage)
  bool wrong = false;      // another clip
  int integrity = 0;       // the highest integrity of a right detection
};

// Plays `audio` into a fresh channel and watches the detection after every
// step. Expected: the serial (0: none) and the clip position at the start
// of the excerpt, advancing `speed` clip seconds per second.
class Player {
 public:
  explicit Player(const Collection& collection)
      : channel_(std::make_unique<bench::SourcelessChannel>(0, 0, "Eval",
                                                           ChannelServices{engine_, activity_, clock_, {}})),
        context_{generator_, collection, verifier_, hits_, captures_, activity_, actions_, clock_, copies_,
                 balloonHidden_} {}

  Outcome Play(const std::vector<std::int16_t>& audio, bool speedTolerant, std::int64_t serial, double offset,
               double speed) {
    copies_.DeepSearch = true;
    copies_.SpeedTolerant = speedTolerant;
    clock_.Set(kStart);
    channel_->Reset();
    Outcome outcome;
    const std::size_t block = AudioChannel::kSlotSamples;
    for (std::size_t at = 0; at + block <= audio.size(); at += block) {
      clock_.AdvanceSeconds(static_cast<double>(block) / kRate);
      channel_->Store(reinterpret_cast<const std::uint8_t*>(audio.data() + at), block * 2);
      while ((channel_->ReadSlot() + 1) % AudioChannel::kSlots != channel_->WriteSlot()) {
        RecognitionStep(*channel_, context_);
        Judge(serial, offset, speed, outcome);
      }
    }
    return outcome;
  }

 private:
  void Judge(std::int64_t serial, double offset, double speed, Outcome& outcome) const {
    const DetectionRecord& detection = channel_->Recognition().Detection;
    if (detection.Serial == kNoClipSerial) return;
    if (detection.Serial != serial) {
      if (std::getenv("SPEED_EVAL_DEBUG") != nullptr) {
        std::fprintf(stderr, "wrong clip %s, expected serial %lld, integrity %d, position %.1f, speed %.3f\n",
                     detection.Title.c_str(), static_cast<long long>(serial), channel_->Recognition().Integrity, detection.Position,
                     speed);
      }
      outcome.wrong = true;
      return;
    }
    // The slot stamps are the times at which each slot was complete, so the
    // live second t of the excerpt ends at kStart + t.
    const double heard = (detection.DetectedAt - kStart) * kSecondsPerDay;
    const double expected = offset + speed * heard;
    if (std::fabs(static_cast<double>(detection.Position) - expected) < 1.0) {
      outcome.right = true;
      outcome.integrity = std::max(outcome.integrity, channel_->Recognition().Integrity);
    } else {
      if (std::getenv("SPEED_EVAL_DEBUG") != nullptr) {
        std::fprintf(stderr, "off position: %.2f expected %.2f (heard %.2f)\n", detection.Position, expected, heard);
      }
      outcome.misplaced = true;
    }
  }

  bench::IdleEngine engine_;
  bench::NoActivity activity_;
  TimelineClock clock_{kStart};
  NoActions actions_;
  std::unique_ptr<bench::SourcelessChannel> channel_;
  KeyGenerator generator_;
  MatchVerifier verifier_;
  HitTable hits_;
  const std::vector<std::shared_ptr<ICaptureRecording>> captures_;
  EngineCopies copies_;
  const std::atomic<bool> balloonHidden_{false};
  RecognitionContext context_;
};

// White noise at snrDb below the excerpt's mean power, from a fixed seed.
void AddNoise(std::vector<std::int16_t>& audio, double snrDb, std::uint32_t seed) {
  double power = 0;
  for (const std::int16_t s : audio) power += static_cast<double>(s) * s;
  power /= static_cast<double>(std::max<std::size_t>(audio.size(), 1));
  const double sigma = std::sqrt(power / std::pow(10.0, snrDb / 10.0));
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, sigma);
  for (std::int16_t& s : audio) {
    s = static_cast<std::int16_t>(std::clamp(std::lround(s + gauss(random)), -32768L, 32767L));
  }
}

// The stretch of `source` that, played at `speed`, lasts `seconds`,
// starting `offset` seconds into it.
std::vector<std::int16_t> Excerpt(const std::vector<std::int16_t>& source, double offset, double seconds,
                                  double speed) {
  const auto first = static_cast<std::size_t>(offset * kRate);
  const auto count = static_cast<std::size_t>(seconds * speed * kRate);
  const std::vector<std::int16_t> part(source.begin() + static_cast<std::ptrdiff_t>(first),
                                       source.begin() + static_cast<std::ptrdiff_t>(first + count));
  if (speed == 1.0) return part;
  // Played `speed` times as fast: 1/speed as many samples at the same rate.
  return SpeedResampler::Convert(part, 1.0 / speed);
}

// The same stretch changed in tempo only (pitch kept) by the sox program:
// the kind of change a radio's time compressor makes.
std::vector<std::int16_t> TempoExcerpt(const std::vector<std::int16_t>& source, double offset, double seconds,
                                       double speed, const std::filesystem::path& folder) {
  const auto first = static_cast<std::size_t>(offset * kRate);
  const auto count = static_cast<std::size_t>(seconds * speed * kRate);
  test_support::InterleavedAudio part;
  part.SampleRate = static_cast<std::uint32_t>(kRate);
  part.Channels = 1;
  part.Samples.assign(source.begin() + static_cast<std::ptrdiff_t>(first),
                      source.begin() + static_cast<std::ptrdiff_t>(first + count));
  if (speed == 1.0) return part.Samples;
  const auto in = folder / "tempo_in.wav";
  const auto out = folder / "tempo_out.wav";
  test_support::WriteWavFile(in, part);
  const std::string command = "sox -q '" + in.string() + "' '" + out.string() + "' tempo " + std::to_string(speed);
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "sox failed (is the sox package installed?)\n");
    std::exit(1);
  }
  auto reader = FileExtractor::OpenReader(AudioFileKind::Wav, out);
  return ReadAll(*reader);
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> numbers;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) numbers.push_back(std::stod(item));
  return numbers;
}

struct Options {
  int songs = 20;
  int excerpts = 40;
  int foreign = 40;
  std::vector<double> speeds{0.97, 0.98, 0.99, 1.00, 1.01, 1.02, 1.03};
  std::vector<double> lengths{5, 10, 20};
  std::vector<double> tolerant{0, 1};
  std::vector<double> noise{0, 1};
  bool tempo = false;  // tempo change by sox instead of resampling
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--songs") options.songs = std::stoi(value);
    else if (name == "--excerpts") options.excerpts = std::stoi(value);
    else if (name == "--foreign") options.foreign = std::stoi(value);
    else if (name == "--speeds") options.speeds = Numbers(value);
    else if (name == "--lengths") options.lengths = Numbers(value);
    else if (name == "--options") options.tolerant = Numbers(value);
    else if (name == "--noise") options.noise = Numbers(value);
    else if (name == "--tempo") options.tempo = value == "1";
    else {
      std::fprintf(stderr, "unknown option %s\n", name.c_str());
      std::exit(2);
    }
  }
  return options;
}

int Run(const Options& options) {
  test_support::TempDir folder;
  Collection collection;
  for (int s = 0; s < options.songs; ++s) {
    const auto seed = static_cast<std::uint64_t>(s + 1);
    if (s % 2 == 0) {
      collection.AddGenerated(seed);
    } else {
      collection.AddLame(seed, folder.Path());
    }
  }
  collection.Finish();
  Player player(collection);

  std::printf("option\tnoise\tlength_s\tspeed\trecognised\tof\tshare_%%\tmisplaced\twrong\tseconds\n");
  for (const double tolerant : options.tolerant) {
    for (const double noisy : options.noise) {
      for (const double length : options.lengths) {
        for (const double speed : options.speeds) {
          const auto began = std::chrono::steady_clock::now();
          std::mt19937 random(static_cast<std::uint32_t>(1000 * length + 100000 * speed));
          int right = 0;
          int misplaced = 0;
          int wrong = 0;
          for (int e = 0; e < options.excerpts; ++e) {
            const Song& song = collection.Songs()[static_cast<std::size_t>(e) % collection.Songs().size()];
            const double latest = kSongSeconds - 2.0 - length * speed - 1.0;
            const double offset = 1.0 + std::uniform_real_distribution<double>(0.0, latest)(random);
            std::vector<std::int16_t> audio = options.tempo
                                                  ? TempoExcerpt(song.played, offset, length, speed, folder.Path())
                                                  : Excerpt(song.played, offset, length, speed);
            if (noisy != 0) AddNoise(audio, 10.0, static_cast<std::uint32_t>(random()));
            collection.EnableAll();
            const Outcome outcome = player.Play(audio, tolerant != 0, song.serial, offset, speed);
            if (std::getenv("SPEED_EVAL_DEBUG") != nullptr) {
              std::fprintf(stderr, "excerpt %d (%s, serial %lld) at %.1f s: %s, best integrity %d\n", e, song.kind.c_str(), static_cast<long long>(song.serial), offset,
                           outcome.right ? "right" : "missed", outcome.integrity);
            }
            right += outcome.right && !outcome.wrong ? 1 : 0;
            misplaced += outcome.misplaced ? 1 : 0;
            wrong += outcome.wrong ? 1 : 0;
          }
          const double seconds =
              std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
          std::printf("%s\t%s\t%.0f\t%.3f\t%d\t%d\t%.1f\t%d\t%d\t%.1f\n", tolerant != 0 ? "on" : "off",
                      noisy != 0 ? "10dB" : "clean", length, speed, right, options.excerpts,
                      100.0 * right / options.excerpts, misplaced, wrong, seconds);
          std::fflush(stdout);
        }
      }
    }
  }

  // Clips of songs in no collection, at every speed: any detection is false.
  for (const double tolerant : options.tolerant) {
    int falseDetections = 0;
    int played = 0;
    std::mt19937 random(77);
    for (int f = 0; f < options.foreign; ++f) {
      const std::vector<std::int16_t> song =
          TestSignal(kForeignSeeds + static_cast<std::uint64_t>(f)).Music(30.0, 11025, 1).Samples;
      for (const double speed : options.speeds) {
        std::vector<std::int16_t> audio = Excerpt(song, 1.0, 20.0, speed);
        if (f % 2 == 1) AddNoise(audio, 10.0, static_cast<std::uint32_t>(random()));
        collection.EnableAll();
        const Outcome outcome = player.Play(audio, tolerant != 0, 0, 0, speed);
        falseDetections += outcome.wrong || outcome.misplaced ? 1 : 0;
        ++played;
      }
    }
    std::printf("foreign\t%s\tfalse detections %d of %d clips (20 s)\n", tolerant != 0 ? "on" : "off",
                falseDetections, played);
  }
  return 0;
}

}  // namespace
}  // namespace kaz

int main(int argc, char** argv) { return kaz::Run(kaz::ParseOptions(argc, argv)); }
