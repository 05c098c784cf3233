// The progress bar and the lines printed while it shows share one
// terminal: what the terminal then shows must keep them on separate lines.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sstream>
#include <string>
#include <vector>

#include "app/activity_log.h"
#include "cli/terminal_activity_printer.h"
#include "cli/terminal_message_box.h"
#include "cli/terminal_wait_dialog.h"
#include "common/clock.h"

namespace kaz::cli {
namespace {

class FixedClock final : public IClock {
 public:
  DateTime Now() const override { return 45300.0; }
};

// The lines a terminal shows for `output`: "\r" returns to the start of the
// line, "\033[K" erases it from there, "\n" starts the next one.
std::vector<std::string> Screen(const std::string& output) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < output.size(); ++i) {
    if (output.compare(i, 3, "\033[K") == 0) {
      lines.back().resize(column);
      i += 2;
    } else if (output[i] == '\r') {
      column = 0;
    } else if (output[i] == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (column < line.size()) {
        line[column] = output[i];
      } else {
        line += output[i];
      }
      ++column;
    }
  }
  return lines;
}

TEST(TerminalBarTest, ActivityLinesAndMessagesNeverShareTheBarsLine) {
  int argc = 1;
  char name[] = "terminal_bar_test";
  char* argv[] = {name, nullptr};
  std::unique_ptr<QCoreApplication> app;
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<QCoreApplication>(argc, argv);

  // Standard output and standard error both on the terminal.
  std::ostringstream terminal;
  TerminalWaitDialog wait(terminal, true);
  TerminalMessageBox messages(terminal, "kaziderod-cli extract: ", wait);
  FixedClock clock;
  ActivityLog log(clock);
  const TerminalActivityPrinter printer(log, terminal, terminal, "kaziderod-cli extract: ", wait);

  wait.ShowWait("Decoding \"a.wav\"...");
  wait.SetProgress(0.5);
  log.PostActivity("Extracting fingerprint from \"b.wav\"", ActivityKind::Information, 0);
  log.PostActivity("\"c.mp3\" has errors. No fingerprint created", ActivityKind::Error, 0);
  QCoreApplication::processEvents();
  messages.ShowMessage("Error: Could not find folder \"x\".");
  wait.SetProgress(0.75);
  wait.DoneWait();
  log.PostActivity("1 fingerprint was loaded into memory", ActivityKind::Information, 0);
  QCoreApplication::processEvents();

  EXPECT_EQ(Screen(terminal.str()),
            (std::vector<std::string>{"info: Extracting fingerprint from \"b.wav\"",
                                      "kaziderod-cli extract: \"c.mp3\" has errors. No fingerprint created",
                                      "kaziderod-cli extract: Error: Could not find folder \"x\".",
                                      "info: 1 fingerprint was loaded into memory", ""}))
      << terminal.str();
  // While it showed, the bar stood below the last line.
  EXPECT_NE(terminal.str().find("created\n\r\033[K["), std::string::npos) << terminal.str();
}

}  // namespace
}  // namespace kaz::cli
