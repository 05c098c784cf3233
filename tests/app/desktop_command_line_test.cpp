// What `kaziderod` makes of its arguments: its own options, files, and the
// options it does not know.
#include "app/desktop_command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kaz {
namespace {

using Action = DesktopCommandLine::Action;

// One argument list and the complete result expected from it. The files are empty for Help,
// Version and Refuse even when the arguments name some, and the error is set only for Refuse.
struct CommandLineCase {
  std::string name;
  std::vector<std::string> arguments;
  Action action;
  std::vector<std::string> files;
  std::string error;
  // Defaults to false so that cases without the option can leave it out. It is also false where
  // --minimized was given but the action is not Run.
  bool minimized = false;
  friend void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }
};

class DesktopCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(DesktopCommandLineTest, ArgumentsGiveTheirAction) {
  const CommandLineCase& c = GetParam();
  // The arguments come without the program's own name: an empty list is a plain start.
  const DesktopCommandLine line = DesktopCommandLine::Parse(c.arguments);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.files, c.files);
  EXPECT_EQ(line.error, c.error);
  EXPECT_EQ(line.minimized, c.minimized);
}

// Help and version win over an unknown option even when it comes first: --frobnicate --version
// gives Version. Otherwise the first unknown option is the one reported, so -x after --frobnicate
// is not named. The first -- is dropped and what follows it is taken as files, whatever it looks
// like.
INSTANTIATE_TEST_SUITE_P(
    Lines, DesktopCommandLineTest,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, Action::Run, {}, ""},
        CommandLineCase{"Files", {"a.mp3", "b.kaf", "Some Band - Tune"}, Action::Run, {"a.mp3", "b.kaf", "Some Band - Tune"}, ""},
        CommandLineCase{"Help", {"--help"}, Action::Help, {}, ""},
        CommandLineCase{"ShortHelp", {"-h"}, Action::Help, {}, ""},
        CommandLineCase{"Version", {"--version"}, Action::Version, {}, ""},
        CommandLineCase{"HelpAmongFiles", {"a.mp3", "--help"}, Action::Help, {}, ""},
        CommandLineCase{"HelpWinsOverAnUnknownOption", {"--frobnicate", "--version"}, Action::Version, {}, ""},
        CommandLineCase{"UnknownOption", {"a.mp3", "--frobnicate", "-x"}, Action::Refuse, {}, "unknown option \"--frobnicate\""},
        CommandLineCase{"DashDashEndsTheOptions", {"--", "--help", "-x.mp3"}, Action::Run, {"--help", "-x.mp3"}, ""},
        CommandLineCase{"ALoneDashIsAFile", {"-"}, Action::Run, {"-"}, ""},
        CommandLineCase{"Minimized", {"--minimized"}, Action::Run, {}, "", true},
        CommandLineCase{"MinimizedAmongFiles", {"a.mp3", "--minimized", "b.kaf"}, Action::Run, {"a.mp3", "b.kaf"}, "", true},
        CommandLineCase{"MinimizedTwice", {"--minimized", "--minimized"}, Action::Run, {}, "", true},
        CommandLineCase{"MinimizedAfterDashDashIsAFile", {"--", "--minimized"}, Action::Run, {"--minimized"}, ""},
        CommandLineCase{"MinimizedBeforeDashDash", {"--minimized", "--", "-x.kaf"}, Action::Run, {"-x.kaf"}, "", true},
        CommandLineCase{"MinimizedWithHelpShowsHelp", {"--minimized", "--help"}, Action::Help, {}, ""},
        CommandLineCase{"MinimizedWithAnUnknownOption", {"--minimized", "--minimised"}, Action::Refuse, {},
                        "unknown option \"--minimised\""},
        CommandLineCase{"ShortFormIsNoOption", {"-m"}, Action::Refuse, {}, "unknown option \"-m\""}),
    [](const auto& info) { return info.param.name; });

TEST(DesktopCommandLineTexts, UsageNamesEveryOptionAndVersionTheRelease) {
  const std::string usage = DesktopCommandLine::Usage();
  for (const char* option : {"--help", "--version", "--minimized", "--"}) {
    EXPECT_THAT(usage, ::testing::HasSubstr(option));
  }
  // The usage goes to manual pages and terminals: no line wider than 80.
  std::size_t start = 0;
  // Walks the text line by line. For "ab\ncd" the first pass finds the newline at 2, measures 2
  // and moves to 3; the second finds none, measures 5 - 3 = 2 and ends.
  while (start < usage.size()) {
    const std::size_t end = usage.find('\n', start);
    const std::size_t length = (end == std::string::npos ? usage.size() : end) - start;
    EXPECT_LE(length, 80U) << usage.substr(start, length);
    // The last line may lack a newline. Adding 1 to npos would wrap to 0 and start over for ever,
    // so the end of the text is used instead.
    start = end == std::string::npos ? usage.size() : end + 1;
  }
  // The newline is part of the line, so a caller can print it as it is.
  EXPECT_EQ(DesktopCommandLine::VersionLine(), std::string("kaziderod ") + KAZ_VERSION + "\n");
}

}  // namespace
}  // namespace kaz
