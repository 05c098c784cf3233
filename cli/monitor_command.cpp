#include "cli/monitor_command.h"

#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <cstdio>
#include <filesystem>

#include "app/detection_watcher.h"
#include "app/engine_action_queue.h"
#include "app/engine_host.h"
#include "app/realtime_file_source.h"
#include "app/recording_scan.h"
#include "app/sound_input_source.h"
#include "app/window_state_flags.h"
#include "audio/ka_devices.h"
#include "cli/cli_session.h"
#include "cli/command_line.h"
#include "create/audio_file_kind.h"
#include "create/file_extractor.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli monitor [--folder DIR] [--device NAME] [--left|--right] [--compat] [--tsv]\n"
    "       kaziderod-cli monitor [--folder DIR] --input FILE [--start \"YYYY-MM-DD HH:MM:SS\"] [--realtime] [--tsv]\n"
    "\n"
    "Loads the fingerprint folder and listens: to a sound input (the device of the\n"
    "settings, or NAME as 'kaziderod-cli devices' lists it; --left or --right takes\n"
    "one half of a stereo input; --compat captures at 22050 Hz), or to a WAV or MP3\n"
    "recording given with --input. A recording is scanned as fast as the engine\n"
    "takes it, in its own timeline starting at --start (default: now); with\n"
    "--realtime it plays at real-time pace through the live path instead.\n"
    "Prints the activity lines and every change of what is recognised. With --tsv\n"
    "each change is one tab-separated line instead:\n"
    "  detect <seconds> <title> <position> <duration> <integrity>\n"
    "  none <seconds>\n"
    "(seconds from the start of the input; activity lines then go to standard\n"
    "error). Ctrl+C ends listening.\n";

constexpr int kCaptionMilliseconds = 250;

TDateTime ParseStart(const std::string& text) {
  const QDateTime parsed = QDateTime::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!parsed.isValid()) throw UsageError("--start needs a date and time as \"YYYY-MM-DD HH:MM:SS\"");
  return ToDateTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(parsed.toMSecsSinceEpoch())));
}

std::unique_ptr<TAudioReader> OpenRecording(const std::string& path) {
  const auto kind = AudioFileKindOf(path);
  if (!kind) throw std::runtime_error("Only .mp3 and .wav files are supported: \"" + path + "\"");
  return TFileExtractor::OpenReader(*kind, path);
}

std::string FormatTime(TDateTime time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ToTimePoint(time).time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// Prints the changes of the detection as lines for people or for scripts.
class DetectionPrinter {
 public:
  DetectionPrinter(std::ostream& out, bool tsv, TDateTime inputStart) : out_(out), tsv_(tsv), start_(inputStart) {}
  void SetInputStart(TDateTime start) { start_ = start; }

  void Print(const DetectionChange& change) {
    char line[512];
    if (tsv_) {
      if (change.none) {
        std::snprintf(line, sizeof line, "none\t%.3f\n", Seconds(change.seenAt));
        out_ << line;
      } else {
        std::snprintf(line, sizeof line, "\t%.3f\t%.3f\t%d\n", change.position, change.duration, change.integrity);
        char head[64];
        std::snprintf(head, sizeof head, "detect\t%.3f\t", Seconds(change.detectedAt));
        out_ << head << change.title << line;
      }
    } else if (change.none) {
      out_ << FormatTime(change.seenAt) << "  No sound clip detected\n";
    } else {
      out_ << FormatTime(change.seenAt) << "  " << change.title << " [" << change.positionText
           << "]  integrity " << change.integrity << "%\n";
    }
    out_ << std::flush;
  }

 private:
  double Seconds(TDateTime time) const { return (time - start_) * kSecondsPerDay; }
  std::ostream& out_;
  bool tsv_;
  TDateTime start_;
};

struct MonitorOptions {
  std::optional<std::string> folder;
  std::optional<std::string> device;
  std::optional<std::string> input;
  std::optional<TDateTime> start;
  int splitMode = -1;  // -1: the settings' mode
  bool compat = false;
  bool realtime = false;
  bool tsv = false;
};

MonitorOptions ParseOptions(const CommandLine& line) {
  MonitorOptions options;
  options.folder = line.Value("--folder");
  options.device = line.Value("--device");
  options.input = line.Value("--input");
  if (const auto start = line.Value("--start")) options.start = ParseStart(*start);
  options.compat = line.Has("--compat");
  options.realtime = line.Has("--realtime");
  options.tsv = line.Has("--tsv");
  if (line.Has("--left") && line.Has("--right")) throw UsageError("--left and --right exclude each other");
  if (line.Has("--left")) options.splitMode = 1;
  if (line.Has("--right")) options.splitMode = 2;
  if (options.input && (options.device || options.splitMode >= 0 || options.compat))
    throw UsageError("--device, --left, --right and --compat are for sound inputs, not for --input");
  if (!options.input && (options.start || options.realtime)) throw UsageError("--start and --realtime need --input");
  line.RequirePositional(0, 0);
  return options;
}

class MonitorRun {
 public:
  MonitorRun(const MonitorOptions& options, std::ostream& out, std::ostream& err)
      : options_(options),
        err_(err),
        session_(options.tsv ? err : out, err, options.folder),
        printer_(out, options.tsv, 0) {}

  int Run() {
    session_.Library().LoadAllFingerprints();
    session_.Flush();
    if (session_.Messages().Shown() > 0) return 1;
    if (options_.input && !options_.realtime) return Scan();
    return Listen();
  }

 private:
  EngineHost::Services HostServices(const IClock& clock, EngineActionQueue& actions) {
    return EngineHost::Services{session_.Activity(),
                                clock,
                                session_.Messages(),
                                session_.Library(),
                                actions,
                                actions.BalloonHidden(),
                                window_,
                                [this] { return options_.compat; },
                                {},
                                [] { QCoreApplication::processEvents(); },
                                nullptr};
  }

  void Configure(EngineHost& host, bool fromSettings) {
    host.RefreshEngineCopies(session_.Settings().EngineCopies());
    TChannel& channel = host.Channel();
    std::lock_guard lock(host.Server().EngineLock());
    channel.Name = session_.Settings().channelName.toStdString();
    if (!fromSettings) return;
    channel.SplitMode = options_.splitMode >= 0 ? options_.splitMode : static_cast<int>(session_.Settings().channelMode);
    channel.Device.DeviceName = options_.device ? *options_.device : session_.Settings().channelDevice.toStdString();
    channel.Device.DeviceID = -1;
    if (!channel.Device.DeviceName.empty()) {
      const KaDevices devices;
      if (!devices.Resolve(channel.Device)) {
        err_ << "kaziderod-cli monitor: no sound input \"" << channel.Device.DeviceName
             << "\"; listening to the default input\n";
      }
    }
  }

  int Scan() {
    RecordingScan scan(session_.Activity(), session_.Messages(), session_.Library(), session_.Settings());
    auto reader = OpenRecording(*options_.input);
    const TDateTime start = options_.start ? *options_.start : session_.Clock().Now();
    printer_.SetInputStart(start);
    scan.AddTimer(RecordingScan::kCaptionSeconds, [this] { session_.Flush(); });
    session_.Wait().ShowWait("Scanning \"" + std::filesystem::path(*options_.input).filename().string() + "\"...");
    const bool complete = scan.Run(
        *reader, start,
        [this](double progress) {
          session_.Wait().SetProgress(progress);
          return !session_.Wait().IsCancelled();
        },
        [this](const DetectionChange& change) { printer_.Print(change); });
    session_.Wait().DoneWait();
    session_.Flush();
    return complete ? 0 : 1;
  }

  int Listen() {
    SystemClock clock;
    EngineActionQueue actions(session_.Activity(), clock);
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
    EngineHost host(HostServices(clock, actions), std::move(source));
    Configure(host, !options_.input);
    DetectionWatcher watcher(host.Server(), host.Channel(), clock,
                             [this](const DetectionChange& change) { printer_.Print(change); });
    host.Start();
    printer_.SetInputStart(clock.Now());
    host.Channel().SetActive(true);
    QTimer caption;
    QObject::connect(&caption, &QTimer::timeout, [&] {
      watcher.Tick();
      if (InterruptCatcher::Interrupted()) loop.quit();
    });
    caption.start(kCaptionMilliseconds);
    loop.exec();
    caption.stop();
    host.Stop();
    watcher.Tick();
    session_.Flush();
    return 0;
  }

  const MonitorOptions& options_;
  std::ostream& err_;
  CliSession session_;
  WindowStateFlags window_;
  DetectionPrinter printer_;
};

}  // namespace

int RunMonitorCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const CommandLine line(args, {"--folder", "--device", "--input", "--start"},
                           {"--left", "--right", "--compat", "--realtime", "--tsv"});
    if (line.WantsHelp()) {
      out << kUsage;
      return 0;
    }
    const MonitorOptions options = ParseOptions(line);
    MonitorRun run(options, out, err);
    return run.Run();
  } catch (const UsageError& e) {
    err << "kaziderod-cli monitor: " << e.what() << "\n" << kUsage;
    return 2;
  } catch (const std::exception& e) {
    err << "kaziderod-cli monitor: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace kaz::cli
