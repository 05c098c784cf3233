/*
 * Sets up the services a command runs on and takes them down again. The constructor's order
 * matters: the Qt application first, then the settings, the folder given on the command line, the
 * folder check, the activity list with its printer, and last the services, which are handed
 * references to the parts built before them. Activity lines reach the terminal when Flush runs the
 * event queue, which the destructor does a last time.
 */
#include "cli/cli_session.h"

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "app/user_folders.h"

namespace kaz::cli {

namespace {

// An application that already exists is used and own stays empty. Otherwise argc and argv are
// static, because QCoreApplication keeps referring to them for as long as it lives.
QCoreApplication* EnsureApplication(std::unique_ptr<QCoreApplication>& own) {
  if (QCoreApplication::instance() == nullptr) {
    static int argc = 1;
    static char name[] = "kaziderod-cli";
    static char* argv[] = {name, nullptr};
    own = std::make_unique<QCoreApplication>(argc, argv);
  }
  return QCoreApplication::instance();
}

// Only std::cerr itself can count as a terminal; any other stream, such as a string stream, gives
// false without asking the system.
bool IsTerminal(const std::ostream& err) { return &err == &std::cerr && isatty(STDERR_FILENO); }

// The folders the program chooses when the user chose none: below the home
// folder when there are no settings yet, below the documents folder when
// the settings hold no folder.
bool IsDefaultFingerprintFolder(const QString& folder) {
  const UserFolders user = UserFolders::FromSystem();
  const QString name = QStringLiteral("My Fingerprints/");
  return folder == WithTrailingSlash(user.home) + name ||
         (!user.documents.isEmpty() && folder == WithTrailingSlash(user.documents) + name);
}

}  // namespace

CliSession::CliSession(const std::string& command, std::ostream& activityOut, std::ostream& err,
                       const std::optional<std::string>& fingerprintFolder, FolderUse use)
    : wait_(err, IsTerminal(err)), messages_(err, "kaziderod-cli " + command + ": ", wait_) {
  EnsureApplication(ownApp_);
  settings_ = std::make_unique<SettingsStore>(SettingsStore::UserStoreFile(), UserFolders::FromSystem(), *this, messages_);
  // Has to be set before ReadSettings to apply to that reading; CheckFingerprintFolder below deals
  // with a missing folder instead.
  settings_->SetPreparesFingerprintFolder(false);
  settings_->ReadSettings();
  if (fingerprintFolder) {
    QString folder = QString::fromStdString(*fingerprintFolder);
    if (!folder.endsWith('/')) folder += '/';
    settings_->Model().fingerprintFolder = folder;
  }
  // Runs after the replacement above, so the folder checked is the one this run will use, not the
  // stored one.
  CheckFingerprintFolder(fingerprintFolder.has_value(), use);
  activity_ = std::make_unique<ActivityLog>(clock_);
  printer_ = std::make_unique<TerminalActivityPrinter>(*activity_, activityOut, err, "kaziderod-cli " + command + ": ",
                                                       wait_);
  services_ = std::make_unique<ProgramServices>(
      ProgramServices::Services{*activity_, clock_, wait_, messages_, clips_, memory_, *settings_},
      ProgramServices::Options{});
  services_->CreateLibrary();
}

void CliSession::CheckFingerprintFolder(bool fromCommandLine, FolderUse use) {
  const QString& folder = settings_->Model().fingerprintFolder;
  const std::filesystem::path path = LocalPath(folder);
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return;
  const std::string text = folder.toStdString();
  if (!fromCommandLine && use == FolderUse::Write && IsDefaultFingerprintFolder(folder)) {
    // The first fingerprint made into the default folder creates it.
    std::error_code exists;
    // create_directories also returns false when the folder is already there, for instance made by
    // another process since the first check. The second look uses its own error code so that the
    // reason in `error` survives for the message.
    if (std::filesystem::create_directories(path, error) || std::filesystem::is_directory(path, exists)) return;
    throw std::runtime_error("cannot create the fingerprint folder \"" + text + "\": " + error.message());
  }
  std::string hint = "create it with: mkdir -p \"" + text + "\"";
  if (!fromCommandLine) hint += ", or name another with --folder";
  throw std::runtime_error("the fingerprint folder \"" + text + "\" does not exist; " + hint);
}

CliSession::~CliSession() {
  // The services close and go in their order; their last lines are printed.
  services_.reset();
  Flush();
}

void CliSession::Flush() { QCoreApplication::processEvents(); }

}  // namespace kaz::cli
