#include "app/capture_workflow.h"

#include <exception>
#include <system_error>
#include <utility>

#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"

namespace kaz {

CaptureWorkflow::CaptureWorkflow(Services services, FptRecorder& recorder, FingerprintLibrary& library,
                                 const SettingsModel& settings)
    : messages_(services.messages),
      wait_(services.wait),
      recorder_(recorder),
      library_(library),
      settings_(settings) {}

bool CaptureWorkflow::MayStart(bool channelActive) {
  if (wait_.IsShowing()) {
    messages_.ShowMessage(kBusy);
    return false;
  }
  if (!channelActive) {
    messages_.ShowMessage(kNoActiveChannel);
    return false;
  }
  return messages_.AskOkCancel(kConfirmStart);
}

std::optional<std::string> CaptureWorkflow::RefuseTakenName(const std::string& name) {
  // Compared as stored: a long name is cut, and the file is named after the
  // cut name.
  FingerprintData probe;
  probe.SetName(name);
  const std::string stored = probe.Name();
  std::string refusal;
  if (library_.SongList().FindByName(stored) >= 0) {
    refusal = "A fingerprint named \"" + stored + "\" is already loaded. Please enter another name.";
  } else {
    const std::filesystem::path file = settings_.FingerprintFileOf(stored);
    std::error_code error;
    // A folder that cannot be looked into is left to the write, which says
    // what is wrong.
    if (std::filesystem::exists(file, error)) {
      refusal = "The fingerprint file \"" + file.string() + "\" already exists. Please enter another name.";
    }
  }
  if (refusal.empty()) return std::nullopt;
  messages_.ShowMessage(refusal);
  return refusal;
}

std::shared_ptr<ICaptureRecording> CaptureWorkflow::StartRecording(int channelIndex) {
  auto recording = std::make_shared<CaptureRecording>("");
  recorder_.AddRecording(recording, channelIndex);
  return recording;
}

void CaptureWorkflow::StopRecording(const std::shared_ptr<ICaptureRecording>& recording) {
  recorder_.RemoveRecording(recording);
}

std::optional<CaptureWorkflow::Saved> CaptureWorkflow::Save(std::shared_ptr<ICaptureRecording> recording,
                                                            const std::string& name) {
  if (!recording) return std::nullopt;
  // The engine must be done with the fingerprint before it is rebuilt.
  if (recording->IsActive() || recorder_.Contains(*recording)) recorder_.RemoveRecording(recording);
  if (name.empty()) return std::nullopt;

  std::shared_ptr<IFingerprint> fingerprint = recording->Fingerprint();
  recording.reset();
  Saved saved;
  try {
    // The file is named after the name as the header holds it, which may be
    // cut short (108 characters, or 108 bytes for a name stored as UTF-8).
    fingerprint->SetName(name);
    saved.name = fingerprint->Name();
    saved.keyCount = fingerprint->KeyCount();
    saved.file = settings_.FingerprintFileOf(saved.name);
    WriteFingerprintFile(*fingerprint, saved.name, saved.file);
  } catch (const std::exception& e) {
    messages_.ShowMessage(e.what());
    return std::nullopt;
  }
  // The fingerprint in memory comes from the file; the recorded copy goes
  // first so that a long recording is not held twice.
  fingerprint.reset();
  try {
    saved.slot = library_.LoadFingerprintFile(saved.file);
  } catch (const std::exception& e) {
    messages_.ShowMessage(e.what());
  }
  return saved;
}

}  // namespace kaz
