#pragma once
// The program's services as the command-line front end runs them: a Qt core
// application for the event queue, the settings read from the user's store,
// the activity list printed on the terminal, the wait dialog as a progress
// bar, message boxes on standard error, and the fingerprint memory.
#include <QCoreApplication>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/activity_log.h"
#include "app/extraction_service.h"
#include "app/fingerprint_library.h"
#include "app/memory_status.h"
#include "app/program_services.h"
#include "app/settings_host.h"
#include "app/settings_store.h"
#include "cli/clip_listing.h"
#include "cli/interrupt.h"
#include "cli/terminal_activity_printer.h"
#include "cli/terminal_message_box.h"
#include "cli/terminal_wait_dialog.h"

namespace kaz::cli {

class CliSession : public ISettingsHost {
 public:
  // What the command does with the fingerprint folder.
  enum class FolderUse {
    Read,   // the folder must exist
    Write,  // the default folder is created when missing, any other must exist
  };

  // Reads the settings; `fingerprintFolder`, when given, replaces the stored
  // fingerprint folder for this run (it is not written back). Information
  // and history lines go to `activityOut`; attention and error lines,
  // message boxes and the progress bar to `err`, errors with the prefix
  // "kaziderod-cli <command>: ". Raises std::runtime_error when the
  // fingerprint folder is missing (and may not be created), saying how to
  // create it.
  CliSession(const std::string& command, std::ostream& activityOut, std::ostream& err,
             const std::optional<std::string>& fingerprintFolder, FolderUse use = FolderUse::Read);
  ~CliSession() override;
  CliSession(const CliSession&) = delete;
  CliSession& operator=(const CliSession&) = delete;

  SettingsModel& Settings() { return settings_->Model(); }
  // The program's services as the command line runs them: the fingerprint
  // memory exists from the start; a command creates the rest it needs, in
  // the program's order.
  ProgramServices& Services() { return *services_; }
  FingerprintLibrary& Library() { return *services_->Library(); }
  ExtractionService& Extraction() { return *services_->Extraction(); }
  ClipListing& Clips() { return clips_; }
  TerminalWaitDialog& Wait() { return wait_; }
  TerminalMessageBox& Messages() { return messages_; }
  IActivitySink& Activity() { return *activity_; }
  // The activity list itself (its lines, the history export).
  ActivityLog& ActivityList() { return *activity_; }
  const IClock& Clock() const { return clock_; }

  // Delivers the activity lines posted so far to the terminal.
  void Flush();

  // The settings' view of the program: the terminal has no channels and no
  // first-steps tip; a command's engine takes the settings when it starts.
  bool CompatibilityMode() const override { return compatibilityMode_; }
  void RunCompatibilitySwitch(bool newMode) override { compatibilityMode_ = newMode; }
  void StartFirstStepsTip() override {}
  void RefreshEngineCopies(const EngineSettings&) override {}

 private:
  void CheckFingerprintFolder(bool fromCommandLine, FolderUse use);

  std::unique_ptr<QCoreApplication> ownApp_;
  InterruptCatcher interrupt_;
  SystemClock clock_;
  SystemMemoryStatus memory_;
  ClipListing clips_;
  TerminalWaitDialog wait_;
  TerminalMessageBox messages_;
  bool compatibilityMode_ = false;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<ActivityLog> activity_;
  std::unique_ptr<TerminalActivityPrinter> printer_;
  std::unique_ptr<ProgramServices> services_;
};

}  // namespace kaz::cli
