#pragma once
// CaptureWorkflow: "&Capture from audio in..." without its dialog — the
// checks before a recording starts, starting and stopping the recording, and
// saving what it collected as a fingerprint file that is then loaded. The
// desktop dialog and the command-line capture share it.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/fingerprint_library.h"
#include "app/fpt_recorder.h"
#include "app/settings_model.h"
#include "common/iwait_dialog.h"
#include "common/message_box.h"
#include "store/capture_recording.h"

namespace kaz {

// Thread rules: window thread only, like the recorder and the library it
// uses.
class CaptureWorkflow {
 public:
  static constexpr const char* kBusy = "There are currently other tasks running";
  // The line break shows as a new line in the message box and on a terminal.
  static constexpr const char* kNoActiveChannel =
      "There are currently no active channels. \nFingerprints can only be captured from active channels.";
  static constexpr const char* kConfirmStart = "Click OK to start recording.";
  // The channel the menu records from.
  static constexpr int kChannelIndex = 0;

  struct Services {
    IMessageBox& messages;
    // Tells whether other long work is running.
    const IWaitDialog& wait;
  };

  // A fingerprint that was written and handed to the fingerprint memory.
  struct Saved {
    std::string name;             // as the header holds it (see IFingerprint::SetName)
    std::filesystem::path file;   // <fingerprint folder>/<CleanFileName(name)>.kaf
    int keyCount = 0;
    int slot = -1;                // where it was loaded; -1 when loading skipped it
  };

  // Everything must outlive the workflow; settings supplies the fingerprint
  // folder at the time of saving.
  CaptureWorkflow(Services services, FptRecorder& recorder, FingerprintLibrary& library,
                  const SettingsModel& settings);

  // The menu's checks, in order: the wait dialog showing ("There are
  // currently other tasks running"), no active channel (kNoActiveChannel),
  // then the question "Click OK to start recording.". True when the user
  // chose OK.
  bool MayStart(bool channelActive);

  // Refuses a name under which saving would lose something: a fingerprint
  // of that name (as the header would hold it) is in memory, so that the
  // memory would skip the new one, or the fingerprint folder has the file
  // the name gives, which saving would replace. Shows why in the message box
  // and returns that text; nullopt when the name is free. The dialog asks
  // before it saves; Save itself replaces (the command line's documented
  // behaviour).
  std::optional<std::string> RefuseTakenName(const std::string& name);

  // A new recording of the channel, receiving its keys from the next step
  // of the engine on.
  std::shared_ptr<ICaptureRecording> StartRecording(int channelIndex = kChannelIndex);
  // The recording leaves the capture list; its keys stay. May be repeated.
  void StopRecording(const std::shared_ptr<ICaptureRecording>& recording);

  // Saves the recording under `name` (UTF-8) and releases it: the recording
  // is stopped if it still runs, its fingerprint consolidated and named
  // (cut as IFingerprint::SetName cuts it), delta-coded and written to the
  // fingerprint folder as CleanFileName(stored name) + ".kaf", replacing a
  // file of that name, and the file is loaded into the fingerprint memory
  // (a name already in memory gives the "Skipping" message there, and the
  // memory keeps the old fingerprint while the file on disk is the new one).
  //
  // An empty name discards the recording: nothing is written and nullopt
  // comes back. A file that cannot be written shows the system's error in a
  // message box, loads nothing and returns nullopt; a caller that kept its
  // own reference still has the keys and may try again. A failure while
  // loading the written file is shown the same way; the result then has slot
  // -1. The caller must not keep its own reference if the keys are to be
  // freed here.
  std::optional<Saved> Save(std::shared_ptr<ICaptureRecording> recording, const std::string& name);

  FptRecorder& Recorder() { return recorder_; }
  // Where the workflow shows its messages and asks its questions.
  IMessageBox& Messages() { return messages_; }

 private:
  IMessageBox& messages_;
  const IWaitDialog& wait_;
  FptRecorder& recorder_;
  FingerprintLibrary& library_;
  const SettingsModel& settings_;
};

}  // namespace kaz
