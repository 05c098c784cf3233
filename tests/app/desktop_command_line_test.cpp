// What `kaziderod` makes of its arguments: its own options, files, and the
// options it does not know.
#include "app/desktop_command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace kaz {
namespace {

using Action = DesktopCommandLine::Action;

// One row of the table: the arguments and everything the parser should make of them. The name also
// becomes part of the test's name, so it must be unique and hold no spaces or dashes.
struct CommandLineCase {
  std::string name;
  std::vector<std::string> arguments;
  Action action;
  std::vector<std::string> files;
  std::string error;
  // GoogleTest finds this by the argument's type and prints the row's name for the parameter.
  friend void PrintTo(const CommandLineCase& c, std::ostream* out) { *out << c.name; }
};

class DesktopCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

// Compares all three results in each row, so the help rows also prove that files given beside the
// option are dropped.
TEST_P(DesktopCommandLineTest, ArgumentsGiveTheirAction) {
  const CommandLineCase& c = GetParam();
  const DesktopCommandLine line = DesktopCommandLine::Parse(c.arguments);
  EXPECT_EQ(line.action, c.action);
  EXPECT_EQ(line.files, c.files);
  EXPECT_EQ(line.error, c.error);
}

// Help and version win wherever they stand before "--", even after an unknown option. Of several
// unknown options the first is named: "--frobnicate", not "-x". After "--" each argument is a
// file, whatever it looks like.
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
        CommandLineCase{"ALoneDashIsAFile", {"-"}, Action::Run, {"-"}, ""}),
    [](const auto& info) { return info.param.name; });

TEST(DesktopCommandLineTexts, UsageNamesEveryOptionAndVersionTheRelease) {
  const std::string usage = DesktopCommandLine::Usage();
  for (const char* option : {"--help", "--version", "--"}) EXPECT_THAT(usage, ::testing::HasSubstr(option));
  // The expected line includes its line break.
  EXPECT_EQ(DesktopCommandLine::VersionLine(), std::string("kaziderod ") + KAZ_VERSION + "\n");
}

}  // namespace
}  // namespace kaz
