// The desktop session's autostart entry: its exact text, how it names the
// program, writing and removing it, what counts as switched on, its place,
// and the desktop's own validator on it.
#include "app/autostart_entry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/qt_application.h"
#include "app/qt_printers.h"
#include "support/scoped_env.h"

namespace kaz {
namespace {

using ::testing::HasSubstr;

// A file that cannot be opened reads as empty bytes, so a missing file and an empty one look alike
// here. Tests that care about the difference ask QFileInfo::exists.
QByteArray ReadAll(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly)) return {};
  return in.readAll();
}

// Makes the parent folders first, since QFile creates only the file itself. A failed ASSERT
// returns from this helper alone: the calling test goes on, with the failure recorded. The
// destructor of the QFile flushes and closes it, so the bytes can be read back once the helper
// returns.
void WriteAll(const QString& file, const QByteArray& bytes) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  ASSERT_EQ(out.write(bytes), bytes.size());
}

// Gives each test a temporary folder of its own, deleted together with the fixture. The
// parameterised suites below derive from it and add WithParamInterface, because TestWithParam
// would bring in a second testing::Test base.
class AutostartEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // QCoreApplication::applicationFilePath needs an application object, so one has to exist
    // before a test asks for the running program.
    test::EnsureQtApplication();
    ASSERT_TRUE(tmp_.isValid());
  }
  // Only joins the names and creates nothing, so a test can name a folder that the code under test
  // has to make. The argument must be relative.
  QString Path(const QString& relative) const { return tmp_.filePath(relative); }

  QTemporaryDir tmp_;
};

TEST_F(AutostartEntryTest, ContentIsTheExactEntry) {
  // The whole text is compared, which pins the order of the keys and the final newline as well as
  // the values.
  EXPECT_EQ(AutostartEntry::Content(QStringLiteral("kaziderod")),
            QByteArray("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=KaZiderOD\n"
                       "Comment=Recognise songs and sound clips in live audio by their acoustic fingerprints\n"
                       "Exec=kaziderod --minimized\n"
                       "Icon=io.github.kaziderod.KaZiderOD\n"
                       "X-GNOME-Autostart-enabled=true\n"));
  // The leading newline in the expected text ties the match to the start of a line, so a longer
  // key ending in Exec would not satisfy it.
  EXPECT_THAT(AutostartEntry::Content(QStringLiteral("/opt/KaZiderOD/bin/kaziderod")).toStdString(),
              HasSubstr("\nExec=/opt/KaZiderOD/bin/kaziderod --minimized\n"));
}

// The path of an executable and the command expected for it. PrintTo makes a failure show the
// short case name instead of a byte dump of the struct.
struct ProgramCase {
  std::string name;
  QString executable;
  QString command;
  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

class ProgramCommandTest : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ProgramCommandTest, TheBareNameOnlyWhereEverySessionFindsIt) {
  EXPECT_EQ(AutostartEntry::ProgramCommand(GetParam().executable), GetParam().command);
}

// The path has to be cleaned before its folder is compared: /usr/local/lib/../bin//kaziderod
// becomes /usr/local/bin/kaziderod and so gives the bare name. Both the folder and the file name
// must match exactly, so kaziderod-dev in /usr/bin and kaziderod in /usr/bin/old keep their full
// paths.
INSTANTIATE_TEST_SUITE_P(
    Executables, ProgramCommandTest,
    ::testing::Values(ProgramCase{"UsrBin", "/usr/bin/kaziderod", "kaziderod"},
                      ProgramCase{"UsrLocalBin", "/usr/local/bin/kaziderod", "kaziderod"},
                      ProgramCase{"UsrLocalBinUncleaned", "/usr/local/lib/../bin//kaziderod", "kaziderod"},
                      ProgramCase{"UserPrefix", "/home/someone/.local/bin/kaziderod", "/home/someone/.local/bin/kaziderod"},
                      ProgramCase{"BuildFolder", "/work/build/ui/kaziderod", "/work/build/ui/kaziderod"},
                      ProgramCase{"OptPrefix", "/opt/kaziderod/bin/kaziderod", "/opt/kaziderod/bin/kaziderod"},
                      ProgramCase{"OtherNameInUsrBin", "/usr/bin/kaziderod-dev", "/usr/bin/kaziderod-dev"},
                      ProgramCase{"BelowUsrBin", "/usr/bin/old/kaziderod", "/usr/bin/old/kaziderod"}),
    [](const auto& info) { return info.param.name; });

// A program and the Exec value expected for it. The validator suite at the end reuses the type
// with exec left empty, as it judges the written file and not the string.
struct ExecCase {
  std::string name;
  QString program;
  QString exec;
  friend void PrintTo(const ExecCase& c, std::ostream* out) { *out << c.name; }
};

class ExecValueTest : public ::testing::TestWithParam<ExecCase> {};

// One backslash in a path shows both stages: quoting turns it into two, the string escapes into
// four, and the C++ literal below spells those as eight. A dollar sign gets one backslash from
// quoting, which then becomes two. A percent sign is doubled but does not call for quotes by
// itself, so 100% stays unquoted unless something else, such as a blank, needs them.
TEST_P(ExecValueTest, ReservedCharactersAreQuotedAndEscaped) {
  EXPECT_EQ(AutostartEntry::ExecValue(GetParam().program), GetParam().exec);
}

// The quoting of the Exec rules comes first, then the string escapes, which
// double every backslash the quoting wrote.
INSTANTIATE_TEST_SUITE_P(
    Programs, ExecValueTest,
    ::testing::Values(ExecCase{"BareName", "kaziderod", "kaziderod --minimized"},
                      ExecCase{"PlainPath", "/opt/k-1.2/bin/kaziderod", "/opt/k-1.2/bin/kaziderod --minimized"},
                      ExecCase{"Blank", "/home/a b/kaziderod", "\"/home/a b/kaziderod\" --minimized"},
                      ExecCase{"Dollar", "/x/$HOME/kaziderod", "\"/x/\\\\$HOME/kaziderod\" --minimized"},
                      ExecCase{"Quote", "/x/\"q\"/kaziderod", "\"/x/\\\\\"q\\\\\"/kaziderod\" --minimized"},
                      ExecCase{"Backslash", "/x/a\\b/kaziderod", "\"/x/a\\\\\\\\b/kaziderod\" --minimized"},
                      ExecCase{"Backtick", "/x/`id`/kaziderod", "\"/x/\\\\`id\\\\`/kaziderod\" --minimized"},
                      ExecCase{"SingleQuoteAndHash", "/x/it's#1/kaziderod", "\"/x/it's#1/kaziderod\" --minimized"},
                      ExecCase{"Percent", "/x/100%/kaziderod", "/x/100%%/kaziderod --minimized"},
                      ExecCase{"PercentQuoted", "/x/100 %/kaziderod", "\"/x/100 %%/kaziderod\" --minimized"},
                      ExecCase{"NonAscii", QString::fromUtf8("/home/J\xC3\xBCrgen/kaziderod"),
                               QString::fromUtf8("/home/J\xC3\xBCrgen/kaziderod --minimized")}),
    [](const auto& info) { return info.param.name; });

TEST_F(AutostartEntryTest, InstallWritesTheEntryAndRemoveTakesItAway) {
  // Neither config nor autostart exists yet, so Install has to create both folders.
  const QString file = Path("config/autostart/") + AutostartEntry::kFileName;
  const AutostartEntry entry(file, QStringLiteral("/opt/KaZiderOD/kaziderod"));
  EXPECT_FALSE(entry.Enabled());

  entry.Install();
  EXPECT_EQ(ReadAll(file), AutostartEntry::Content(QStringLiteral("/opt/KaZiderOD/kaziderod")));
  EXPECT_TRUE(entry.Enabled());
  // Nothing but the entry is left in the folder (no temporary file).
  EXPECT_EQ(QDir(Path("config/autostart")).entryList(QDir::Files | QDir::Hidden),
            QStringList{QString::fromLatin1(AutostartEntry::kFileName)});

  entry.Remove();
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_FALSE(entry.Enabled());
  // Removing what is not there is no error.
  entry.Remove();
}

// What the desktop's start-up tools leave in the file when they switch an
// entry off, and what counts as switched on.
struct EnabledCase {
  std::string name;
  // The complete bytes of the file before the test touches it.
  QByteArray text;
  bool enabled;
  friend void PrintTo(const EnabledCase& c, std::ostream* out) { *out << c.name; }
};

class EnabledTest : public AutostartEntryTest, public ::testing::WithParamInterface<EnabledCase> {};

// Takes each file through one cycle: read its state, switch on, switch off. The order matters,
// since the check after switching on compares against the text written at the start.
TEST_P(EnabledTest, TheFileSaysWhetherTheProgramStarts) {
  const QString file = Path("autostart/entry.desktop");
  WriteAll(file, GetParam().text);
  const AutostartEntry entry(file, QStringLiteral("kaziderod"));
  EXPECT_EQ(entry.Enabled(), GetParam().enabled);

  // Switching it on writes the program's entry over one that is off, and
  // leaves one that is on as the user has it.
  entry.SetEnabled(true);
  EXPECT_TRUE(entry.Enabled());
  // The hand-edited case shows why an enabled file is left alone: its extra "-style fusion" must
  // survive. The case with Hidden=true is replaced by the standard content instead.
  EXPECT_EQ(ReadAll(file), GetParam().enabled ? GetParam().text : AutostartEntry::Content(QStringLiteral("kaziderod")));
  // Switching off deletes the file, even one edited by hand, rather than writing Hidden=true into
  // it.
  entry.SetEnabled(false);
  EXPECT_FALSE(QFileInfo::exists(file));
}

// A file that exists is not enough: an empty one, or one without the [Desktop Entry] group, counts
// as off. Blanks around the equals sign are accepted, and only keys inside [Desktop Entry] count,
// so Hidden=true under another group changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, EnabledTest,
    ::testing::Values(
        EnabledCase{"Ours", AutostartEntry::Content(QStringLiteral("kaziderod")), true},
        EnabledCase{"EditedByHand", "[Desktop Entry]\nType=Application\nExec=kaziderod --minimized -style fusion\n", true},
        EnabledCase{"Hidden", "[Desktop Entry]\nType=Application\nExec=kaziderod --minimized\nHidden=true\n", false},
        EnabledCase{"HiddenFalse", "[Desktop Entry]\nType=Application\nExec=kaziderod\nHidden=false\n", true},
        EnabledCase{"GnomeSwitchedOff",
                    "[Desktop Entry]\nType=Application\nExec=kaziderod\nX-GNOME-Autostart-enabled = false\n", false},
        EnabledCase{"SwitchOffInAnotherGroupCountsNot",
                    "[Desktop Entry]\nType=Application\nExec=kaziderod\n[Desktop Action Other]\nHidden=true\n", true},
        EnabledCase{"Empty", "", false},
        EnabledCase{"NoEntryGroup", "Exec=kaziderod\n", false}),
    [](const auto& info) { return info.param.name; });

TEST_F(AutostartEntryTest, AnEntryThatCannotBeWrittenSaysWhichAndWhy) {
  // The autostart folder would have to be made where a file is.
  WriteAll(Path("config/autostart"), "not a folder");
  const QString file = Path("config/autostart/") + AutostartEntry::kFileName;
  const AutostartEntry entry(file, QStringLiteral("kaziderod"));
  try {
    entry.Install();
    ADD_FAILURE() << "no exception";
  } catch (const AutostartError& e) {
    // The message is compared whole because both paths belong in it: the entry that failed and the
    // folder that stood in the way.
    EXPECT_EQ(std::string(e.what()), "The autostart entry \"" + file.toStdString() +
                                         "\" could not be written: the folder \"" +
                                         Path("config/autostart").toStdString() + "\" could not be created");
  }
  // No entry can be read at this path, so it counts as off and SetEnabled goes on to write it. The
  // exception must reach the caller.
  EXPECT_THROW(entry.SetEnabled(true), AutostartError);
}

TEST_F(AutostartEntryTest, AnEntryInTheWayOfTheFileIsReportedWhenWritingAndRemoving) {
  // A folder by the entry's name can neither be replaced nor removed as a file.
  const QString file = Path("autostart/") + AutostartEntry::kFileName;
  // Writing a file beneath the entry's own name turns that name into a folder, and one that is not
  // empty, so neither a rename over it nor a plain removal can succeed.
  WriteAll(file + "/inside", "x");
  const AutostartEntry entry(file, QStringLiteral("kaziderod"));
  // The word in each pair serves twice: it labels the trace and is the verb expected in the
  // message.
  for (const auto& [what, action] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"written", [&] { entry.Install(); }}, {"removed", [&] { entry.Remove(); }}}) {
    SCOPED_TRACE(what);
    try {
      action();
      ADD_FAILURE() << "no exception";
    } catch (const AutostartError& e) {
      const std::string message = e.what();
      const std::string start = "The autostart entry \"" + file.toStdString() + "\" could not be " + what + ": ";
      // Only the fixed start is compared, since the reason after it comes from the system. If the
      // message is shorter than that, substr returns what there is and the comparison fails
      // without throwing.
      EXPECT_EQ(message.substr(0, start.size()), start);
      EXPECT_GT(message.size(), start.size()) << "a reason follows";
    }
  }
  EXPECT_TRUE(QFileInfo(file).isDir());
}

// The entry lies in the autostart folder of the user's configuration
// (XDG_CONFIG_HOME, else ~/.config), found again on every call.
TEST_F(AutostartEntryTest, UserFileIsInTheAutostartFolderOfTheUsersConfiguration) {
  const QString file = QStringLiteral("/autostart/io.github.kaziderod.KaZiderOD.desktop");
  {
    const test_support::ScopedEnv config("XDG_CONFIG_HOME", Path("first").toStdString());
    EXPECT_EQ(AutostartEntry::UserFile(), Path("first") + file);
    EXPECT_EQ(AutostartEntry::ForRunningProgram().File(), Path("first") + file);
  }
  {
    // A second value in the same process shows that the first path was not kept.
    const test_support::ScopedEnv config("XDG_CONFIG_HOME", Path("second").toStdString());
    EXPECT_EQ(AutostartEntry::UserFile(), Path("second") + file);
  }
  const test_support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  // HOME is pointed into the temporary folder too, so the fallback is checked without depending on
  // the real user's configuration.
  const test_support::ScopedEnv home("HOME", Path("home").toStdString());
  EXPECT_EQ(AutostartEntry::UserFile(), Path("home") + "/.config" + file);
}

TEST_F(AutostartEntryTest, TheRunningProgramIsNamedByItsPath) {
  // The tests run from the build folder, never from /usr/bin.
  const AutostartEntry entry = AutostartEntry::ForRunningProgram();
  EXPECT_EQ(entry.Program(), QCoreApplication::applicationFilePath());
  // A session may start programs from any working folder, so a relative path would not find the
  // program reliably.
  EXPECT_TRUE(QFileInfo(entry.Program()).isAbsolute());
}

// The desktop's own validator (desktop-file-utils, which
// scripts/install-deps.sh installs) takes every entry the program writes.
class ValidatedEntryTest : public AutostartEntryTest, public ::testing::WithParamInterface<ExecCase> {};

TEST_P(ValidatedEntryTest, DesktopFileValidatePassesIt) {
  // Searches PATH and returns an empty string when nothing is found. A missing tool fails the test
  // rather than skipping it.
  const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
  ASSERT_FALSE(validator.isEmpty()) << "desktop-file-validate is missing: run scripts/install-deps.sh";
  const QString file = Path(QString::fromLatin1(AutostartEntry::kFileName));
  AutostartEntry(file, GetParam().program).Install();

  // Through popen rather than QProcess: Qt starts its children with a clone
  // of its own that ThreadSanitizer's runtime cannot follow.
  const std::string command = "'" + validator.toStdString() + "' '" + file.toStdString() + "' 2>&1";
  // popen hands the line to a shell and reads standard output only. The single quotes keep each
  // path one word, and 2>&1 brings in what the validator writes to standard error.
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  // Waits for the child and returns its wait status, not its exit code. WEXITSTATUS has a meaning
  // only once WIFEXITED holds, hence the ASSERT before it.
  const int status = ::pclose(pipe);
  const QString output = QString::fromStdString(text);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
  // It exits with 0 for warnings too; the entry must have none (hints, for
  // what the format merely recommends, would still pass).
  EXPECT_FALSE(output.contains(QStringLiteral("error:")) || output.contains(QStringLiteral("warning:")))
      << output.toStdString();
}

// The last case puts a blank, a dollar sign, double quotes, backticks, a backslash and a percent
// sign into one path, so the escapes are checked in combination.
INSTANTIATE_TEST_SUITE_P(Programs, ValidatedEntryTest,
                         ::testing::Values(ExecCase{"BareName", "kaziderod", {}},
                                           ExecCase{"BuildFolder", "/work/build/ui/kaziderod", {}},
                                           ExecCase{"Reserved", "/home/a b/$x \"q\" `c` \\d 100%/kaziderod", {}}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kaz
