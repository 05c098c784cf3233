// kaziderod: the desktop program. Hands its file names to a copy that runs
// already, or starts: the main window, its start-up sequence, the event loop.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/desktop_command_line.h"
#include "app/instance_client.h"
#include "app/instance_socket_path.h"
#include "ui/main_window.h"

namespace {

constexpr const char* kNoDisplay =
    "kaziderod: no graphical display (DISPLAY or WAYLAND_DISPLAY); use kaziderod-cli for the terminal\n";

bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // A platform asked for by name (offscreen for tests) needs no display.
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
}

// Qt ends the process when no platform plugin starts; say why in one line
// instead of its own long explanation.
void PlatformFailureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtFatalMsg) {
    std::fputs(kNoDisplay, stderr);
    std::_Exit(1);
  }
  qt_message_output(type, context, message);
}

}  // namespace

int main(int argc, char* argv[]) {
  // --help and --version are answered before any display or running copy is
  // asked, so that they work on a terminal without a desktop.
  const kaz::DesktopCommandLine asked = kaz::DesktopCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (asked.action == kaz::DesktopCommandLine::Action::Help) {
    std::fputs(kaz::DesktopCommandLine::Usage().c_str(), stdout);
    return 0;
  }
  if (asked.action == kaz::DesktopCommandLine::Action::Version) {
    std::fputs(kaz::DesktopCommandLine::VersionLine().c_str(), stdout);
    return 0;
  }
  if (!HasDisplay()) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }

  QtMessageHandler previous = qInstallMessageHandler(PlatformFailureHandler);
  QApplication application(argc, argv);
  qInstallMessageHandler(previous);

  // Qt took its own options (-style, -platform, ...) out of argv; what is
  // left, byte for byte, are the program's files and anything it does not
  // know.
  const kaz::DesktopCommandLine commandLine =
      kaz::DesktopCommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (commandLine.action == kaz::DesktopCommandLine::Action::Refuse) {
    std::fprintf(stderr, "kaziderod: %s\nTry 'kaziderod --help' for more information.\n", commandLine.error.c_str());
    return 2;
  }
  const std::vector<std::string>& names = commandLine.files;
  std::error_code error;
  const std::filesystem::path workingFolder = std::filesystem::current_path(error);
  const kaz::InstanceClient client(kaz::InstanceSocketPath(), workingFolder);
  if (client.SendToRunningCopy(names) == kaz::InstanceClient::Outcome::TookOver) return 0;

  QApplication::setApplicationName(QStringLiteral("KaZiderOD"));
  QApplication::setOrganizationName(QStringLiteral("KaZiderOD"));
  QApplication::setDesktopFileName(QStringLiteral("io.github.kaziderod.KaZiderOD"));
  QApplication::setWindowIcon(kaz::ui::MainWindow::ApplicationIcon());

  kaz::ui::MainWindow::Environment environment;
  environment.handoffSocket = QString::fromStdString(kaz::InstanceSocketPath());
  kaz::ui::MainWindow window(environment);
  // For logs and scripted runs: every activity line also on standard error.
  if (qEnvironmentVariableIsSet("KAZIDEROD_LOG_ACTIVITY")) {
    QObject::connect(&window.Activity(), &kaz::ActivityLog::lineAdded, [](const kaz::ActivityLine& line) {
      std::fprintf(stderr, "activity %d %s\n", static_cast<int>(line.kind), line.text.c_str());
      std::fflush(stderr);
    });
  }
  QStringList arguments;
  for (const std::string& name : names) arguments << QString::fromLocal8Bit(name.c_str());
  window.StartUp(arguments);
  QApplication::processEvents();
  window.ShowAtStart(commandLine.minimized);
  QApplication::processEvents();
  return QApplication::exec();
}
