#include "cli/cli_session.h"

#include <unistd.h>

#include <iostream>

namespace kaz::cli {

namespace {

QCoreApplication* EnsureApplication(std::unique_ptr<QCoreApplication>& own) {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "kaziderod-cli";
    static char* argv[] = {name, nullptr};
    own = std::make_unique<QCoreApplication>(argc, argv);
  }
  return QCoreApplication::instance();
}

bool IsTerminal(const std::ostream& err) { return &err == &std::cerr && isatty(STDERR_FILENO); }

}  // namespace

CliSession::CliSession(std::ostream& activityOut, std::ostream& err, const std::optional<std::string>& fingerprintFolder)
    : messages_(err), wait_(err, IsTerminal(err)) {
  EnsureApplication(ownApp_);
  settings_ = std::make_unique<SettingsStore>(SettingsStore::UserStoreFile(), UserFolders::FromSystem(), *this, messages_);
  settings_->ReadSettings();
  if (fingerprintFolder) {
    QString folder = QString::fromStdString(*fingerprintFolder);
    if (!folder.endsWith('/')) folder += '/';
    settings_->Model().fingerprintFolder = folder;
  }
  activity_ = std::make_unique<ActivityLog>(clock_);
  printer_ = std::make_unique<TerminalActivityPrinter>(*activity_, activityOut);
  const FingerprintLibrary::Services services{*activity_, clock_, wait_, messages_, clips_, engine_, memory_};
  library_ = std::make_unique<FingerprintLibrary>(services, settings_->Model());
  FingerprintLibrary::UiHooks hooks;
  hooks.processEvents = [] { QCoreApplication::processEvents(); };
  hooks.clearStatusText = [] {};
  library_->SetUiHooks(std::move(hooks));
  const ExtractionService::Services extractionServices{*activity_, clock_, wait_, messages_, engine_};
  extraction_ = std::make_unique<ExtractionService>(extractionServices, *library_, settings_->Model());
}

CliSession::~CliSession() {
  extraction_.reset();
  Flush();
}

void CliSession::Flush() { QCoreApplication::processEvents(); }

}  // namespace kaz::cli
