#include "cli/capture_command.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "app/capture_workflow.h"
#include "app/live_listening.h"
#include "app/sound_input_source.h"
#include "cli/cli_session.h"
#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "cli/sound_input_channel.h"
#include "common/play_time.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli capture --name NAME [--folder DIR] [--device NAME] [--left|--right] [--seconds N]\n"
    "\n"
    "Records a fingerprint from a sound input while the clip plays, as \"Capture\n"
    "from audio in\" does: the keys that the recognition computes for the channel\n"
    "(the device of the settings, or NAME as 'kaziderod-cli devices' lists it,\n"
    "by its name or the server's; --left or --right takes one half of a stereo\n"
    "input) are collected for N seconds, or until Ctrl+C, at most about 25\n"
    "minutes. The fingerprint is written under the clip name NAME (\"Artist -\n"
    "Title\") to the fingerprint folder — the folder of the settings, or DIR —\n"
    "replacing a file of that name, and loaded. Prints the name, the file, the\n"
    "number of keys and the length.\n";

// How often the command looks at the recording and at Ctrl+C.
constexpr int kCheckMilliseconds = 100;

struct CaptureOptions {
  std::string name;
  std::optional<std::string> folder;
  std::optional<std::string> device;
  int splitMode = -1;  // -1: the settings' mode
  // Keys to collect; 0: until Ctrl+C (or the limit).
  int keys = 0;
};

// The number of keys that cover `seconds` of audio, at least one; beyond the
// limit the recording stops by the limit.
int KeysFor(double seconds) {
  const double keys = std::ceil(seconds / KeysToSeconds(1));
  return static_cast<int>(std::clamp(keys, 1.0, static_cast<double>(FptRecorder::kMaxKeys) + 1));
}

CaptureOptions ParseOptions(const CommandLine& line) {
  CaptureOptions options;
  const auto name = line.Value("--name");
  if (!name || name->empty()) throw UsageError("--name is required");
  options.name = *name;
  options.folder = line.Value("--folder");
  options.device = line.Value("--device");
  if (line.Has("--left") && line.Has("--right")) throw UsageError("--left and --right exclude each other");
  if (line.Has("--left")) options.splitMode = 1;
  if (line.Has("--right")) options.splitMode = 2;
  if (const auto seconds = line.Value("--seconds")) {
    double value = 0;
    try {
      std::size_t used = 0;
      value = std::stod(*seconds, &used);
      if (used != seconds->size()) value = 0;
    } catch (const std::exception&) {
    }
    if (!(value > 0) || !std::isfinite(value)) throw UsageError("--seconds needs a positive number of seconds");
    options.keys = KeysFor(value);
  }
  line.RequirePositional(0, 0);
  return options;
}

class CaptureRun {
 public:
  CaptureRun(const CaptureOptions& options, std::ostream& out, std::ostream& err)
      : options_(options), out_(out), err_(err), session_("capture", out, err, options.folder, CliSession::FolderUse::Write) {}

  int Run() {
    const std::optional<DeviceInfo> device = CommandLineDevice(options_.device);
    // What is in the folder is recognised meanwhile, and a name already in
    // memory is reported when the new file is loaded.
    session_.Library().LoadAllFingerprints();
    session_.Flush();
    if (session_.Messages().Shown() > 0) return 1;

    session_.Services().CreateEngine(std::make_unique<SoundInputSource>());
    LiveListening& live = *session_.Services().Live();
    live.RefreshEngineCopies(session_.Settings().EngineCopies());
    ConfigureSoundInput(live, session_.Settings(), device, options_.splitMode, "capture", err_);
    CaptureWorkflow workflow({session_.Messages(), session_.Wait()}, live.Recorder(), session_.Library(),
                             session_.Settings());
    live.Start();
    live.SetChannelActive(true);
    session_.Flush();
    // The input could not be opened (the message is out already).
    if (session_.Messages().Shown() > 0 || !live.ChannelActive()) return 1;

    std::shared_ptr<ICaptureRecording> recording = workflow.StartRecording();
    Collect(workflow.Recorder(), *recording);
    // Ctrl+C ends capturing; what was captured is saved.
    InterruptCatcher::Reset();
    workflow.StopRecording(recording);
    // The engine is done: the fingerprint memory may change without it.
    live.Close();
    session_.Flush();

    const auto saved = workflow.Save(std::move(recording), options_.name);
    session_.Flush();
    if (!saved) return 1;
    out_ << "Captured \"" << saved->name << "\" to \"" << saved->file.string() << "\": " << saved->keyCount
         << " keys, " << PlayTimeText(KeysToSeconds(saved->keyCount)) << "\n";
    return 0;
  }

 private:
  // Waits until the recording holds the keys asked for, passes the limit,
  // or Ctrl+C is pressed, handling the capture's buffers meanwhile.
  void Collect(FptRecorder& recorder, const ICaptureRecording& recording) {
    IWaitDialog& wait = session_.Wait();
    if (options_.keys > 0) {
      wait.ShowWait("Capturing \"" + options_.name + "\"...");
    } else {
      err_ << "kaziderod-cli capture: capturing \"" << options_.name << "\"; Ctrl+C ends capturing\n";
    }
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      const int keys = recorder.KeyCount(recording);
      if (options_.keys > 0) wait.SetProgress(static_cast<double>(keys) / options_.keys);
      const bool enough = options_.keys > 0 && keys >= options_.keys;
      if (enough || keys > FptRecorder::kMaxKeys || InterruptCatcher::Interrupted()) loop.quit();
    });
    check.start(kCheckMilliseconds);
    loop.exec();
    check.stop();
    if (wait.IsShowing()) wait.DoneWait();
  }

  const CaptureOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  CliSession session_;
};

}  // namespace

int RunCaptureCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const CommandInfo command{"capture", kUsage, {"--name", "--folder", "--device", "--seconds"}, {"--left", "--right"}};
  return RunCommand(command, args, out, err, [&](const CommandLine& line) {
    const CaptureOptions options = ParseOptions(line);
    CaptureRun run(options, out, err);
    return run.Run();
  });
}

}  // namespace kaz::cli
