#include "cli/monitor_command.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "app/live_listening.h"
#include "app/realtime_file_source.h"
#include "app/recording_scan.h"
#include "app/settings_model.h"
#include "app/sound_input_source.h"
#include "app/tolvane_service.h"
#include "cli/cli_session.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "cli/detection_printer.h"
#include "cli/history_reactions.h"
#include "cli/sound_input_channel.h"
#include "create/audio_file_kind.h"
#include "create/file_extractor.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli monitor [--folder DIR] [--device NAME] [--left|--right] [--compat] [--speed-tolerant]\n"
    "                             [DISCOVER] [--tsv] [HISTORY]\n"
    "       kaziderod-cli monitor [--folder DIR] --input FILE [--start \"YYYY-MM-DD HH:MM:SS\"] [--realtime]\n"
    "                             [--speed-tolerant] [DISCOVER] [--tsv] [HISTORY]\n"
    "DISCOVER: --discover [--shortest S] [--longest S]\n"
    "HISTORY: [--log FILE] [--format FORMAT] [--speak]\n"
    "\n"
    "Loads the fingerprint folder and listens: to a sound input (the device of the\n"
    "settings, or NAME as 'kaziderod-cli devices' lists it, by its name or the\n"
    "server's; --left or --right takes one half of a stereo input; --compat\n"
    "captures at 22050 Hz), or to a recording (WAV, MP3, FLAC, Ogg, Opus) given\n"
    "with --input. A sound input that goes away (the sound server restarts, the\n"
    "source is removed) is reported and tried again every 2 seconds until it is\n"
    "back; a --device that names no input is an error. A\n"
    "recording is scanned as fast as the engine takes it, in its own timeline\n"
    "starting at --start (default: now); with --realtime it plays at real-time\n"
    "pace through the live path instead.\n"
    "--speed-tolerant also recognises clips played up to about 3 % faster or\n"
    "slower than recorded (as the setting of the same name does), for this run.\n"
    "--discover also looks, for this run, for clips that the input plays more\n"
    "than once and that no fingerprint knows, as the desktop program does with\n"
    "the setting \"Tolvane\" on (whether the setting is on or not): each clip\n"
    "found is written into the user's cache folder ($XDG_CACHE_HOME/KaZiderOD,\n"
    "~/.cache/KaZiderOD) as an unnamed fingerprint, unnamed/\"Unnamed YYYY-MM-DD\n"
    "hh_mm_ss.kaf\" (the time it was found) with its sound beside it as a FLAC\n"
    "file, loaded, and printed as \"discovery: Recurring sound clip found: <name>\n"
    "(<duration>)\". What was heard is kept there in the cache file tolvane.cache\n"
    "for later runs, and the clips found in earlier runs are loaded at the start.\n"
    "A clip lasts from --shortest to --longest seconds (default: the settings'\n"
    "limits; one of the settings' choices, 3, 5, 10, 15, 30, 60, 120, 180 or 300\n"
    "for --shortest and 60, 120, 180, 300 or 600 for --longest); the settings'\n"
    "hours apply. A recording's scan ends when the search has caught up with it.\n"
    "Prints the activity lines and every change of what is recognised (a clip\n"
    "that starts again is a new play). Each clip heard is one song history\n"
    "entry, \"<title> [<begin> - <end>] (<duration>)\", written when the clip\n"
    "is over. With logging on in the settings, or with\n"
    "--log FILE, each entry is also appended to the log file, in the format of the\n"
    "settings or of --format (placeholders %date %time %title %begin %end\n"
    "%duration %channel). The settings' log file, when it names no folder, is in\n"
    "the data folder ($XDG_DATA_HOME/KaZiderOD, ~/.local/share/KaZiderOD); a\n"
    "--log FILE is taken from the current folder. The user's events fire when\n"
    "the settings enable them; --speak (or the settings) announces new clips\n"
    "through the speaker.\n"
    "With --tsv each change and entry is one tab-separated line instead:\n"
    "  detect <seconds> <title> <position> <duration> <integrity>\n"
    "  none <seconds>\n"
    "  entry <seconds> <title> <begin> <end>\n"
    "(seconds from the start of the input; an entry's seconds are those of its\n"
    "first detection, begin and end are seconds into the clip; activity lines\n"
    "then go to standard error). Ctrl+C ends listening.\n";

constexpr const char* kHistoryUsage =
    "usage: kaziderod-cli history [--folder DIR] --input FILE [--start \"YYYY-MM-DD HH:MM:SS\"] --out FILE.csv\n"
    "                             [--speed-tolerant] [--log FILE] [--format FORMAT]\n"
    "\n"
    "Scans a recording (WAV, MP3, FLAC, Ogg, Opus) as 'monitor --input' does and\n"
    "writes the activity list to FILE.csv as \"Save history as\" does: one line\n"
    "per activity line, \"<tag>;<date> <time>;<text>\", the song history entries\n"
    "tagged [ARROW]. Events do not fire and nothing is spoken. --speed-tolerant\n"
    "also recognises clips played up to about 3 % faster or slower than recorded.\n";

// Reads the text as local time and converts the instant, so the result counts UTC days just as
// SystemClock does. In a zone at UTC, "1970-01-02 12:00:00" is 129600000 ms, or 1.5 days, after
// the epoch and gives 25570.5. An impossible date such as February 30 is refused like a malformed
// one.
DateTime ParseStart(const std::string& text) {
  const QDateTime parsed = QDateTime::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!parsed.isValid()) throw UsageError("--start needs a date and time as \"YYYY-MM-DD HH:MM:SS\"");
  return ToDateTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(parsed.toMSecsSinceEpoch())));
}

// Serves two callers: OpenRecording needs the kind to choose a reader, and Run calls it just for
// the exception on an unsupported file.
AudioFileKind RecordingKind(const std::string& path) {
  const auto kind = AudioFileKindOf(path);
  if (!kind) {
    throw std::runtime_error("Only .mp3, .wav, .flac, .ogg and .opus recordings can be scanned: \"" + path + "\"");
  }
  return *kind;
}

std::unique_ptr<AudioReader> OpenRecording(const std::string& path) {
  return FileExtractor::OpenReader(RecordingKind(path), path);
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", seconds);
  return text;
}

// The position of `seconds` in one of the settings' lists of clip lengths.
// The finder of recurring clips takes its limits from the settings, which
// hold list positions, so a length between the entries cannot reach it yet.
template <std::size_t N>
int LengthPosition(const std::array<double, N>& lengths, double seconds, const std::string& option) {
  const auto found = std::find(lengths.begin(), lengths.end(), seconds);
  if (found != lengths.end()) return static_cast<int>(found - lengths.begin());
  std::string choices;
  for (std::size_t i = 0; i < N; ++i) {
    choices += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + SecondsText(lengths[i]);
  }
  throw UsageError(option + " takes " + choices + " seconds");
}

struct MonitorOptions {
  std::optional<std::string> folder;
  std::optional<std::string> device;
  std::optional<std::string> input;
  std::optional<DateTime> start;
  int splitMode = -1;  // -1: the settings' mode
  bool compat = false;
  bool realtime = false;
  bool tsv = false;
  // Turns the speed-tolerant setting on for this run.
  bool speedTolerant = false;
  // Turns the finder of recurring clips on for this run, with the settings'
  // limits unless these replace them (list positions, see LengthPosition).
  bool discover = false;
  std::optional<int> shortest;
  std::optional<int> longest;
  HistoryOptions history;
  // The history export of the "history" command.
  std::optional<std::string> exportFile;
};

HistoryOptions ParseHistoryOptions(const CommandLine& line) {
  HistoryOptions history;
  history.logFile = line.Value("--log");
  history.logFormat = line.Value("--format");
  // A missing --log is fine and leaves the optional empty; only an empty value is refused.
  if (history.logFile && history.logFile->empty()) throw UsageError("--log needs a file name");
  return history;
}

MonitorOptions ParseOptions(const CommandLine& line) {
  MonitorOptions options;
  options.folder = line.Value("--folder");
  options.device = line.Value("--device");
  options.input = line.Value("--input");
  if (const auto start = line.Value("--start")) options.start = ParseStart(*start);
  options.compat = line.Has("--compat");
  options.realtime = line.Has("--realtime");
  options.tsv = line.Has("--tsv");
  options.speedTolerant = line.Has("--speed-tolerant");
  options.discover = line.Has("--discover");
  const std::optional<double> shortest = line.Seconds("--shortest");
  const std::optional<double> longest = line.Seconds("--longest");
  if (!options.discover && (shortest || longest)) throw UsageError("--shortest and --longest need --discover");
  if (shortest && longest && *shortest > *longest) throw UsageError("--shortest must not be longer than --longest");
  if (shortest) options.shortest = LengthPosition(SettingsModel::kTolvaneShortestSeconds, *shortest, "--shortest");
  if (longest) options.longest = LengthPosition(SettingsModel::kTolvaneLongestSeconds, *longest, "--longest");
  options.history = ParseHistoryOptions(line);
  options.history.speak = line.Has("--speak");
  if (line.Has("--left") && line.Has("--right")) throw UsageError("--left and --right exclude each other");
  if (line.Has("--left")) options.splitMode = 1;
  if (line.Has("--right")) options.splitMode = 2;
  if (options.input && (options.device || options.splitMode >= 0 || options.compat))
    throw UsageError("--device, --left, --right and --compat are for sound inputs, not for --input");
  if (!options.input && (options.start || options.realtime)) throw UsageError("--start and --realtime need --input");
  line.RequirePositional(0, 0);
  return options;
}

// A scan hands the finder of recurring clips its steps far faster than real
// time; it waits for the finder after this many slots, well before the
// finder's queue would drop any.
constexpr long long kSlotsPerDiscoveryWait = TolvaneService::kMaxWaitingSteps / 2;

class MonitorRun {
 public:
  // With --tsv the session's output goes to err, which leaves out to the printer's tab-separated
  // lines. The exportFile option picks the command name here, so it has to be set before
  // construction.
  MonitorRun(const MonitorOptions& options, std::ostream& out, std::ostream& err)
      : options_(options),
        err_(err),
        session_(options.exportFile ? "history" : "monitor", options.tsv ? err : out, err, options.folder),
        printer_(out, options.tsv, 0) {}

  int Run() {
    // Both the recording scan and live listening take their engine copies
    // from the settings, so the switch goes there (for this run only: the
    // settings are not written back).
    if (options_.speedTolerant) session_.Settings().speedTolerant = true;
    if (options_.discover) UseDiscoveryOptions();
    // What the command line names is checked before the folder is loaded.
    if (options_.input) RecordingKind(*options_.input);
    if (!options_.input) device_ = CommandLineDevice(options_.device);
    session_.Library().LoadAllFingerprints();
    session_.Flush();
    if (session_.Messages().Shown() > 0) return 1;
    reactions_ = std::make_unique<HistoryReactions>(session_, options_.history);
    const bool scan = options_.input && !options_.realtime;
    const int code = scan ? Scan() : Listen();
    reactions_->Finish();
    // Ctrl+C is how listening ends, not a cancel; a scan it stops is cancelled.
    if (!scan) InterruptCatcher::Reset();
    if (code == 0 && options_.exportFile) return Export();
    return code;
  }

 private:
  // The channel as the settings and the command line set it up: its name,
  // and for a sound input the part of the input and the device.
  void Configure(LiveListening& live, bool fromSettings) {
    live.RefreshEngineCopies(session_.Settings().EngineCopies());
    // For a recording only the channel name applies: ParseOptions has already refused a device or
    // a split mode together with --input.
    if (!fromSettings) {
      live.SetChannelName(session_.Settings().channelName.toStdString());
      return;
    }
    ConfigureSoundInput(live, session_.Settings(), device_, options_.splitMode, "monitor", err_);
  }

  // --discover turns the finder of recurring clips on; it takes its switch
  // and limits from the settings, so they go there (for this run only, as
  // above). A limit given on the command line must fit the other one, also
  // when that comes from the settings.
  void UseDiscoveryOptions() {
    SettingsModel& settings = session_.Settings();
    settings.tolvane = true;
    if (options_.shortest) settings.tolvaneShortest = *options_.shortest;
    if (options_.longest) settings.tolvaneLongest = *options_.longest;
    const DiscoverySettings limits = settings.TolvaneSettings();
    if (limits.shortestSeconds <= limits.longestSeconds) return;
    if (options_.shortest && !options_.longest) {
      throw UsageError("--shortest must not be longer than the settings' longest clip (" +
                       SecondsText(limits.longestSeconds) + " seconds)");
    }
    if (options_.longest && !options_.shortest) {
      throw UsageError("--longest must not be shorter than the settings' shortest clip (" +
                       SecondsText(limits.shortestSeconds) + " seconds)");
    }
  }

  // The finder of recurring clips as the program starts it, on the user's
  // cache folder (its cache file read, the clips it found in earlier runs
  // loaded into the memory). Null without --discover. The caller hands it
  // the keys of its engine.
  TolvaneService* StartDiscovery() {
    if (!options_.discover) return nullptr;
    session_.Services().CreateTolvane();
    session_.Services().LoadEarlierClips();
    session_.Flush();
    return session_.Services().Tolvane();
  }

  // Returns once the finder has handled every step handed to it, with the
  // clips it found loaded and reported.
  void CatchUpDiscovery(TolvaneService& tolvane) {
    tolvane.WaitIdle();
    session_.Flush();
  }

  int Scan() {
    RecordingScan scan(session_.Activity(), session_.Messages(), session_.Library(), session_.Settings());
    auto reader = OpenRecording(*options_.input);
    const DateTime start = options_.start ? *options_.start : session_.Clock().Now();
    printer_.SetInputStart(start);
    scan.AttachHistory(reactions_->Log(), reactions_->Events(),
                       [this](const HistoryEntry& entry) { printer_.PrintEntry(entry); });
    reactions_->ListenTo(scan.Actions());
    TolvaneService* const tolvane = StartDiscovery();
    if (tolvane) scan.Host().SetKeyListener(tolvane);
    session_.Wait().ShowWait("Scanning \"" + std::filesystem::path(*options_.input).filename().string() + "\"...");
    long long slotsFed = 0;
    const bool complete = scan.Run(
        *reader, start,
        [&](double progress) {
          if (tolvane && ++slotsFed % kSlotsPerDiscoveryWait == 0) CatchUpDiscovery(*tolvane);
          session_.Wait().SetProgress(progress);
          return !session_.Wait().IsCancelled();
        },
        [this](const DetectionChange& change) { printer_.Print(change); });
    // Also after Ctrl+C: what was heard is looked at and kept, a clip whose
    // play ends the recording included.
    if (tolvane) {
      tolvane->EndOfInput();
      CatchUpDiscovery(*tolvane);
      scan.Host().SetKeyListener(nullptr);
    }
    session_.Wait().DoneWait();
    // The finder's cache is saved as it closes.
    session_.Services().Close();
    session_.Flush();
    return complete ? 0 : 1;
  }

  int Listen() {
    const IClock& clock = session_.Clock();
    std::unique_ptr<ICaptureSource> source;
    QEventLoop loop;
    if (options_.input) {
      source = std::make_unique<RealtimeFileSource>(OpenRecording(*options_.input), [&loop] {
        // Let the engine take the last slots before ending.
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
      });
    } else {
      source = std::make_unique<SoundInputSource>();
    }
    // The engine as the program makes it: the library's pauses reach it and
    // the speech queue (when there is one) speaks its announcements.
    session_.Services().CreateEngine(std::move(source), [this] { return options_.compat; });
    LiveListening& live = *session_.Services().Live();
    Configure(live, !options_.input);
    live.WatchDetections([this](const DetectionChange& change) { printer_.Print(change); });
    live.AttachHistory(reactions_->Log(), reactions_->Events(),
                       [this](const HistoryEntry& entry) { printer_.PrintEntry(entry); });
    live.Start();
    // On the engine's keys from here on, as the window starts it after the engine.
    TolvaneService* const tolvane = StartDiscovery();
    printer_.SetInputStart(clock.Now());
    live.SetChannelActive(true);
    QTimer interruptCheck;
    QObject::connect(&interruptCheck, &QTimer::timeout, [&loop] {
      if (InterruptCatcher::Interrupted()) loop.quit();
    });
    interruptCheck.start(LiveListening::kCaptionMilliseconds);
    live.StartCaptionTimer();
    loop.exec();
    interruptCheck.stop();
    if (tolvane) {
      live.Host().SetKeyListener(nullptr);
      CatchUpDiscovery(*tolvane);
    }
    // The finder first (its cache saved), then live listening.
    session_.Services().Close();
    session_.Flush();
    return 0;
  }

  int Export() {
    if (!session_.ActivityList().SaveHistoryAs(*options_.exportFile)) {
      session_.Flush();
      return 1;
    }
    return 0;
  }

  const MonitorOptions& options_;
  std::ostream& err_;
  std::optional<DeviceInfo> device_;  // the input --device named
  // Declared before printer_ and reactions_ and therefore destroyed after them, which matters
  // because the reactions are built on the session.
  CliSession session_;
  DetectionPrinter printer_;
  // Empty until the fingerprints have loaded; Scan and Listen dereference it without a check.
  std::unique_ptr<HistoryReactions> reactions_;
};

}  // namespace

int RunMonitorCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandInfo command{"monitor",
                         kUsage,
                         {"--folder", "--device", "--input", "--start", "--log", "--format", "--shortest", "--longest"},
                         {"--left", "--right", "--compat", "--realtime", "--tsv", "--speak", "--speed-tolerant",
                          "--discover"}};
  return RunCommand(command, args, out, err, [&](const CommandLine& line) {
    const MonitorOptions options = ParseOptions(line);
    MonitorRun run(options, out, err);
    return run.Run();
  });
}

int RunHistoryCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandInfo command{
      "history", kHistoryUsage, {"--folder", "--input", "--start", "--out", "--log", "--format"}, {"--speed-tolerant"}};
  return RunCommand(command, args, out, err, [&](const CommandLine& line) {
    MonitorOptions options = ParseOptions(line);
    // ParseOptions accepts a missing --input as a wish to use a sound input, which this command
    // does not offer.
    if (!options.input) throw UsageError("--input is required");
    options.exportFile = line.Value("--out");
    if (!options.exportFile || options.exportFile->empty()) throw UsageError("--out is required");
    // Turns off the reactions that come from the settings; --log and --format, already parsed into
    // the same record, are kept.
    options.history.settingsReactions = false;
    MonitorRun run(options, out, err);
    return run.Run();
  });
}

}  // namespace kaz::cli
