/*
 * Reads the recording up to twice. The first pass runs the known fingerprints over it and collects
 * the stretches they recognise; the second cuts the audio into keys, marks those inside such
 * stretches as not taking part and feeds all of them to a ClipDiscoverer. The events that come
 * back are printed and, with --keep, written out as files. The first pass must be complete before
 * the second starts, because the marking depends on its stretches. Both passes share one progress
 * bar and stop when the session reports a cancel.
 */
#include "cli/discover_command.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/recording_scan.h"
#include "cli/cli_session.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "audio/preview_file.h"
#include "create/audio_file_kind.h"
#include "create/clip_name.h"
#include "create/file_extractor.h"
#include "discover/clip_discoverer.h"
#include "fingerprint/stream_keyer.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli discover --input FILE [--folder DIR] [--shortest S] [--longest S] [--keep DIR] [--tsv]\n"
    "\n"
    "Scans a recording (WAV, MP3, FLAC, Ogg, Opus) as fast as it can for clips\n"
    "that it plays more than once — jingles, adverts, songs played twice — and\n"
    "that no fingerprint of the folder (the folder of the settings, or DIR)\n"
    "knows: what the fingerprints recognise, as 'monitor --input' does, is left\n"
    "out. A clip is from S seconds (--shortest, default 3) to S seconds\n"
    "(--longest, default 60) long. Each clip is printed when its second play\n"
    "ends, and each later play when it ends.\n"
    "With --keep DIR each clip is also written into DIR as an unnamed\n"
    "fingerprint, \"Unnamed YYYY-MM-DD hh:mm:ss.kaf\" (the time it was found),\n"
    "with its audio beside it as a FLAC file of the same name.\n"
    "With --tsv each play is one tab-separated line instead:\n"
    "  repeat <id> <begin> <end>\n"
    "(seconds from the start of the recording; the id is the same for every\n"
    "play of one clip; activity lines then go to standard error). Ctrl+C cancels.\n";

AudioFileKind RecordingKind(const std::string& path) {
  const auto kind = AudioFileKindOf(path);
  if (!kind) {
    throw std::runtime_error("Only .mp3, .wav, .flac, .ogg and .opus recordings can be scanned: \"" + path + "\"");
  }
  return *kind;
}

struct DiscoverOptions {
  std::string input;
  std::optional<std::string> folder;
  double shortest = 3.0;
  double longest = 60.0;
  std::optional<std::filesystem::path> keep;
  bool tsv = false;
};

DiscoverOptions ParseOptions(const CommandLine& line) {
  DiscoverOptions options;
  line.RequirePositional(0, 0);
  const auto input = line.Value("--input");
  if (!input || input->empty()) throw UsageError("--input is required");
  options.input = *input;
  options.folder = line.Value("--folder");
  options.shortest = line.Seconds("--shortest").value_or(options.shortest);
  options.longest = line.Seconds("--longest").value_or(options.longest);
  // Checked after the defaults are filled in, so "--longest 2" alone is refused: the default
  // shortest of 3 is above it.
  if (options.shortest > options.longest) throw UsageError("--shortest must not be longer than --longest");
  if (const auto keep = line.Value("--keep")) {
    if (keep->empty()) throw UsageError("--keep needs a folder");
    options.keep = *keep;
  }
  options.tsv = line.Has("--tsv");
  return options;
}

// The text is local time in whole seconds, so two clips kept within one second get the same text;
// Keep tells them apart by a number.
std::string WallClockText(DateTime time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ToTimePoint(time).time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Seconds into the recording of a sample of its 11025 Hz audio.
double RecordingSeconds(std::int64_t sample) { return static_cast<double>(sample) / AudioReader::kOutputRate; }

// One run of the command. It keeps a reference to the options, which must therefore outlive it.
// With --tsv the session writes to err instead of out, which leaves out_ to the play lines.
class DiscoverRun {
 public:
  DiscoverRun(const DiscoverOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), session_("discover", options.tsv ? err : out, err, options.folder) {}

  int Run() {
    // Called for its check alone: a kind of file that cannot be scanned fails here, before any
    // folder is created or loaded.
    RecordingKind(options_.input);
    if (options_.keep) {
      std::error_code error;
      std::filesystem::create_directories(*options_.keep, error);
      // The error code is not looked at; what counts is whether the folder is there afterwards, be
      // it new or old.
      if (!std::filesystem::is_directory(*options_.keep)) {
        throw std::runtime_error("Cannot create the folder \"" + options_.keep->string() + "\"");
      }
    }
    session_.Library().LoadAllFingerprints();
    session_.Flush();
    // A message shown while loading ends the run, so that no clip is reported as unknown on the
    // strength of a partly loaded folder.
    if (session_.Messages().Shown() > 0) return 1;
    session_.Wait().ShowWait("Discovering in \"" + std::filesystem::path(options_.input).filename().string() + "\"...");
    // A cancelled first pass skips the second. The 1 returned below is replaced by RunCommand's
    // own exit code when the interrupt flag is set.
    const bool complete = FindNamedStretches() && Discover();
    session_.Wait().DoneWait();
    session_.Flush();
    if (complete && !options_.tsv) {
      out_ << clipsFound_ << (clipsFound_ == 1 ? " recurring clip found\n" : " recurring clips found\n") << std::flush;
    }
    return complete ? 0 : 1;
  }

 private:
  // Seconds from the start of the recording, margin included. Stretches are stored in the order of
  // detection and may overlap.
  struct Stretch {
    double begin;
    double end;
  };

  // The stretches of the recording that the named fingerprints recognise,
  // in seconds, found by a scan as 'monitor --input' runs it. They cover the
  // whole clip as its fingerprint knows it, with a margin for the few tenths
  // of a second by which a detection's time may be off.
  bool FindNamedStretches() {
    // Without named fingerprints there is nothing to recognise; scanShare_ stays 0 and the second
    // pass gets the whole progress bar.
    if (session_.Library().SongList().NamedCount() == 0) return true;
    scanShare_ = 0.5;
    constexpr double kMargin = 1.0;
    RecordingScan scan(session_.Activity(), session_.Messages(), session_.Library(), session_.Settings());
    auto reader = FileExtractor::OpenReader(RecordingKind(options_.input), options_.input);
    // Serves only as the zero point of the scan's timeline: subtracting it from a detection's time
    // gives the place in the recording.
    const DateTime start = session_.Clock().Now();
    return scan.Run(
        *reader, start,
        [this](double progress) {
          session_.Wait().SetProgress(progress * scanShare_);
          return !session_.Wait().IsCancelled();
        },
        [&](const DetectionChange& change) {
          if (change.none) return;
          // Times count in days, hence the factor. A detection 100 s into the recording, at
          // position 12 of a 30 s clip, puts the clip's begin at 88 and stores the stretch 87 to
          // 119.
          const double begin = (change.detectedAt - start) * kSecondsPerDay - change.position;
          named_.push_back({begin - kMargin, begin + change.duration + kMargin});
        });
  }

  // A key is judged by the centre of its frame alone, both ends of a stretch included. With no
  // stretches every key takes part.
  bool TakesPart(std::uint64_t key) const {
    const double centre = RecordingSeconds(DiscoverySample(key));
    return std::none_of(named_.begin(), named_.end(),
                        [centre](const Stretch& s) { return centre >= s.begin && centre <= s.end; });
  }

  // The recording's sample at the centre of key `key`'s frame.
  static std::int64_t DiscoverySample(std::uint64_t key) {
    // Keys are numbered from 0 over the whole recording, one hop apart, so this holds only as long
    // as the caller counts the keys that are left out as well.
    return StreamKeyer::kFirstFrameStart + KeyGenerator::kFrameLength / 2 +
           static_cast<std::int64_t>(key) * KeyGenerator::kHop;
  }

  bool Discover() {
    DiscoverySettings settings;
    settings.shortestSeconds = options_.shortest;
    settings.longestSeconds = options_.longest;
    ClipDiscoverer discoverer(settings);
    // Handle looks up clips through this pointer, so it has to be set before the first events are
    // handled.
    discoverer_ = &discoverer;
    Handle(discoverer.StartStretch(session_.Clock().Now(), DiscoverySample(0)));
    // Opened anew, as the first pass has read its own reader through.
    auto reader = FileExtractor::OpenReader(RecordingKind(options_.input), options_.input);
    KeyGenerator generator;
    StreamKeyer keyer(generator);
    std::vector<std::uint32_t> keys;
    std::array<std::int16_t, StreamKeyer::kBlockLength> block{};
    std::uint64_t nextKey = 0;
    // The copy below takes a whole block, so the reader's buffer must hold at least that many
    // bytes. A last buffer that is only partly filled ends the loop unused.
    while (reader->FillBuffer() == reader->GetBufferSize()) {
      std::memcpy(block.data(), reader->GetBuffer(), sizeof block);
      // Every block is appended from the first on, so an index into audio_ is also a sample number
      // of the recording, which Keep relies on. At 11025 samples of two bytes a second, an hour
      // takes about 79 MB.
      if (options_.keep) audio_.insert(audio_.end(), block.begin(), block.end());
      keys.clear();
      keyer.AddBlock(block, keys);
      // Runs of keys that take part, or not, alike.
      for (std::size_t from = 0; from < keys.size();) {
        // AddKeys takes one flag for a whole span, so the block's keys are split where the answer
        // changes: yes, yes, no, no, yes makes three calls with 2, 2 and 1 keys.
        const bool takesPart = TakesPart(nextKey + from);
        std::size_t to = from + 1;
        while (to < keys.size() && TakesPart(nextKey + to) == takesPart) ++to;
        Handle(discoverer.AddKeys(std::span(keys).subspan(from, to - from), takesPart));
        from = to;
      }
      // Moved on only after the block's runs are handled, since until then nextKey is the number
      // of keys[0].
      nextKey += keys.size();
      // After a first pass with a share of 0.5, a reader at 0.4 shows as 0.5 + 0.5 * 0.4 = 0.7.
      session_.Wait().SetProgress(scanShare_ + (1.0 - scanShare_) * reader->GetProgress());
      if (session_.Wait().IsCancelled()) return false;
    }
    // The end of the input can still bring events, so they are handled before the pointer is
    // cleared.
    Handle(discoverer.Finish());
    discoverer_ = nullptr;
    return true;
  }

  // Prints the events in the order given. An event whose clip the discoverer no longer finds is
  // skipped without a line.
  void Handle(const std::vector<DiscoveryEvent>& events) {
    for (const DiscoveryEvent& event : events) {
      const DiscoveredClip* clip = discoverer_->FindClip(event.clipId);
      if (clip == nullptr) continue;
      if (event.kind == DiscoveryEvent::Kind::Found) {
        ++clipsFound_;
        if (options_.tsv) {
          // The first play could not be reported when it was heard, as nothing had recurred yet,
          // so both plays are printed now. A later event prints just the play it points to.
          PrintPlay(clip->id, clip->plays[0]);
          PrintPlay(clip->id, clip->plays[1]);
        } else {
          char line[160];
          std::snprintf(line, sizeof line, "Clip %d (%.1f s) heard twice: at %.1f s and at %.1f s\n", clip->id,
                        clip->Seconds(), RecordingSeconds(clip->plays[0].beginSample),
                        RecordingSeconds(clip->plays[1].beginSample));
          out_ << line;
        }
        if (options_.keep) Keep(*clip);
      } else {
        const ClipPlay& play = clip->plays[static_cast<std::size_t>(event.playIndex)];
        if (options_.tsv) {
          PrintPlay(clip->id, play);
        } else {
          char line[160];
          std::snprintf(line, sizeof line, "Clip %d heard again at %.1f s (%d times)\n", clip->id,
                        RecordingSeconds(play.beginSample), clip->PlayCount());
          out_ << line;
        }
      }
      // Flushed after each event, so that a script reading through a pipe gets a play as soon as
      // it is known.
      out_ << std::flush;
    }
  }

  void PrintPlay(int id, const ClipPlay& play) {
    char line[96];
    std::snprintf(line, sizeof line, "repeat\t%d\t%.1f\t%.1f\n", id, RecordingSeconds(play.beginSample),
                  RecordingSeconds(play.endSample));
    out_ << line;
  }

  // Writes the clip as an unnamed fingerprint named after the wall clock,
  // and its latest play's audio beside it.
  void Keep(const DiscoveredClip& clip) {
    const std::string base = "Unnamed " + WallClockText(session_.Clock().Now());
    std::string name = base;
    // Tests the cleaned name, since that is the one written. If the plain name is taken, " (2)" is
    // tried, then " (3)" and so on until one is free.
    for (int n = 2; std::filesystem::exists(*options_.keep / (CleanFileName(name) + ".kaf")); ++n) {
      name = base + " (" + std::to_string(n) + ")";
    }
    FingerprintData fingerprint;
    fingerprint.AddKeys(clip.keys);
    fingerprint.SetFlags(kUnnamedFlags);
    const auto kaf = *options_.keep / (CleanFileName(name) + ".kaf");
    WriteFingerprintFile(fingerprint, name, kaf);
    const ClipPlay& play = clip.plays.back();
    // Both ends are clamped to the audio held, which keeps the subspan below within bounds: with
    // 4096 samples held, a play from -200 to 5000 gives 0 to 4096. A play's begin must not lie
    // after its end.
    const auto begin = static_cast<std::size_t>(std::clamp<std::int64_t>(play.beginSample, 0, static_cast<std::int64_t>(audio_.size())));
    const auto end = static_cast<std::size_t>(std::clamp<std::int64_t>(play.endSample, 0, static_cast<std::int64_t>(audio_.size())));
    WritePreviewFile(*options_.keep / (CleanFileName(name) + ".flac"), std::span(audio_).subspan(begin, end - begin));
    if (!options_.tsv) out_ << "  kept as \"" << kaf.filename().string() << "\"\n";
  }

  static constexpr std::uint8_t kUnnamedFlags = 2;

  const DiscoverOptions& options_;
  std::ostream& out_;
  CliSession session_;
  std::vector<Stretch> named_;
  // The share of the progress bar that the scan for named clips takes.
  double scanShare_ = 0.0;
  // Points to a local of Discover and is valid only while that method runs.
  ClipDiscoverer* discoverer_ = nullptr;
  std::vector<std::int16_t> audio_;  // the recording, for the previews of --keep
  int clipsFound_ = 0;
};

}  // namespace

int RunDiscoverCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // The parser refuses whatever is in neither set, so an option newly read in ParseOptions has to
  // be added here too: to the first set if it takes a value, otherwise to the second.
  const CommandInfo command{"discover", kUsage, {"--input", "--folder", "--shortest", "--longest", "--keep"}, {"--tsv"}};
  return RunCommand(command, args, out, err, [&](const CommandLine& line) {
    // Parsed inside the body, so that a UsageError thrown here reaches RunCommand and ends with
    // exit code 2, while other exceptions from the run end with 1.
    const DiscoverOptions options = ParseOptions(line);
    DiscoverRun run(options, out, err);
    return run.Run();
  });
}

}  // namespace kaz::cli
