/*
 * Checks how a SettingsStore carries a SettingsModel to and from an INI-format QSettings file, and
 * what it does to its host and message box on the way. A typical test seeds the file or edits the
 * model, builds a store, calls ReadSettings or WriteSettings, then compares the model, the file
 * and what the fakes recorded. The fixture owns the temporary directory, the user folders and the
 * fakes, so every store a test builds shares them, and changes to the paths must come before
 * NewStore. Parameterized tests run one flow over tables of stored lines, texts, folders and
 * modes. The last test needs no store and checks only where the user's file lies.
 */
#include "app/settings_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/convert_error.h"
#include "app/fake_message_box.h"
#include "app/fake_settings_host.h"
#include "app/qt_printers.h"
#include "support/scoped_env.h"

namespace kaz {

// GoogleTest finds this through the argument's namespace, so it has to stand in kaz itself: lookup
// by argument does not reach into the unnamed namespace below. Truth values print as 1 and 0.
void PrintTo(const EngineSettings& e, std::ostream* out) {
  *out << "{balloon " << e.balloon << ", highIntegrity " << e.highIntegrity << ", deepSearch "
       << e.deepSearch << ", keepLongest " << e.keepLongest << "}";
}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Model = SettingsModel;

// Every test gets its own settings file and user folders inside a temporary
// directory, so the user's real settings are never read or written.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. The three user folders are created, but
  // not "config": the settings file is meant to be absent until a test seeds it or a store writes
  // it.
  void SetUp() override {
    ASSERT_TRUE(tmp_.isValid());
    folders_.home = Path("home");
    folders_.documents = Path("docs");
    folders_.music = Path("music");
    for (const QString& folder : {folders_.home, folders_.documents, folders_.music}) {
      ASSERT_TRUE(QDir().mkpath(folder));
    }
    storeFile_ = Path("config/KaZiderOD.conf");
  }

  // Keeps a trailing slash in the argument, which the folder tests rely on when they compare texts
  // such as "music/".
  QString Path(const QString& relative) const { return tmp_.filePath(relative); }

  // Hands over folders_ as it stands now, so tests that clear or replace a user folder do so
  // first. Tips, switches, engine copies and messages from several stores of one test add up in
  // the same two fakes.
  std::unique_ptr<SettingsStore> NewStore(const QString& storeFile) {
    return std::make_unique<SettingsStore>(storeFile, folders_, host_, messages_);
  }
  std::unique_ptr<SettingsStore> NewStore() { return NewStore(storeFile_); }

  // Stores values as an earlier run would have left them.
  void Seed(const std::vector<std::pair<QString, QVariant>>& values) {
    // Adds to whatever the file already holds, since QSettings keeps the names that are not set
    // here. Seeding twice in a test therefore replaces only the repeated names.
    QSettings store(storeFile_, QSettings::IniFormat);
    for (const auto& [name, value] : values) store.setValue(name, value);
    // Writing is otherwise delayed until the object goes away; syncing now lets status() report a
    // failure. A failed ASSERT leaves only this helper, and the calling test goes on.
    store.sync();
    ASSERT_EQ(store.status(), QSettings::NoError);
  }

  // Writes the settings file byte for byte, as if edited by hand.
  void SeedRaw(const QByteArray& text) {
    // QFile does not create missing folders, and on this path nothing else has made "config" yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(storeFile_).absolutePath()));
    // The file is closed when this object goes out of scope, so the bytes are on disk before a
    // store looks at them.
    QFile file(storeFile_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
  }

  // The value may come back with the type it was set with or as text parsed from the file, so
  // callers compare through toString() or toInt(). A missing name gives an invalid value, which
  // converts to 0 or an empty text.
  QVariant Stored(const QString& name) const {
    return QSettings(storeFile_, QSettings::IniFormat).value(name);
  }
  QStringList StoredNames() const {
    // Sorted so that callers can compare the set of names without depending on the order in which
    // QSettings lists them.
    QStringList names = QSettings(storeFile_, QSettings::IniFormat).allKeys();
    names.sort();
    return names;
  }

  // A copy of the settings file under a new name: reading it goes through
  // the bytes on disk rather than anything cached in this process.
  QString CopyOfStoreFile() {
    // QFile::copy does not overwrite, so a second call in the same test would fail.
    const QString copy = Path("copy.conf");
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(QFile::copy(storeFile_, copy));
    return copy;
  }

  // Declared first and so destroyed last: the directory is removed after the other members are
  // gone.
  QTemporaryDir tmp_;
  UserFolders folders_;
  QString storeFile_;
  test::FakeSettingsHost host_;
  test::FakeMessageBox messages_;
};

// Every value in writing order with its default, as the first start writes it.
struct NamedValue {
  QString name;
  QVariant value;
};
// Order and types both count. The first-start test compares entry by entry, including whether a
// value is an int or a QString, and the failed-write test drops the last entry, so "IdleTimeout"
// has to stay at the end.
std::vector<NamedValue> DefaultsInWriteOrder(const QString& home) {
  return {
      {"FpFolder", QString(home + "/My Fingerprints/")},
      {"BatFolder", QString(home + "/")},
      {"DeepSearch", 1},
      {"Announce", 0},
      {"Systray", 1},
      {"Balloon", 1},
      {"Priority", -1},
      {"DuplicateKeep", 1},
      {"Highquality", 0},
      {"EventsEnabled", 0},
      {"Logging", 0},
      {"Logfile", QString("soundclips_log.csv")},
      {"LogFormat", QString("%date %time;%title;%begin;%end;%duration")},
      {"Compatibility", 0},
      {"ChannelDevice0", QString("")},
      {"ChannelCap0", QString("Channel01")},
      {"ChannelMode0", 0},
      {"SpeedTolerant", 0},
      {"Tolvane", 0},
      {"TolvaneScheduled", 0},
      {"TolvaneShortest", 0},
      {"TolvaneLongest", 0},
      {"TolvaneHours", QString("111111111111111111111111")},
      {"LoadAtStart", 0},
      {"ListenAtStart", 0},
      {"IdleTimeout", 5},
  };
}

// With no settings file the model keeps its design values, so both folders lie under home although
// documents and music are known. Those two come into play only when a file exists but lacks the
// folder values, as FolderFallbackTest shows.
TEST_F(SettingsStoreTest, FirstStartReadsNothingAndWritesEveryDefaultInOrder) {
  auto store = NewStore();
  std::vector<NamedValue> written;
  // Installed before ReadSettings, so a write made while reading would show up as an extra entry
  // and fail the size check.
  store->SetWriteObserver([&](const QString& name, const QVariant& value) { written.push_back({name, value}); });

  EXPECT_FALSE(store->ReadSettings());
  EXPECT_EQ(store->Model(), Model(folders_.home));
  // The first start prepares the fingerprint folder, so the first file a
  // user opens has somewhere to go, and welcomes the user with the tip.
  EXPECT_TRUE(QFileInfo(folders_.home + "/My Fingerprints").isDir());
  EXPECT_EQ(host_.firstStepsTips, 1);
  ASSERT_TRUE(store->WriteSettings());

  const auto expected = DefaultsInWriteOrder(folders_.home);
  // Fatal, because the loop below indexes written by the positions of expected.
  ASSERT_EQ(written.size(), expected.size());
  QStringList expectedNames;
  for (size_t i = 0; i < expected.size(); ++i) {
    const NamedValue& want = expected[i];
    SCOPED_TRACE(want.name.toStdString());
    // Collected along the way so that the exact set of names in the file can be compared at the
    // end; the loop alone would not notice an additional one.
    expectedNames << want.name;
    EXPECT_EQ(written[i].name, want.name) << "write order";
    // Truth values and integers go out as integers, texts as texts.
    EXPECT_EQ(written[i].value.typeId(), want.value.typeId());
    EXPECT_EQ(Stored(want.name).toString(), want.value.toString());
  }
  expectedNames.sort();
  EXPECT_EQ(StoredNames(), expectedNames) << "nothing else is written, \"Simult\" included";

  EXPECT_THAT(host_.switches, IsEmpty());
  EXPECT_THAT(messages_.shown, IsEmpty());
}

// Fields are set away from their defaults, so one that is not written or not read shows up as a
// difference in the whole-model comparison.
TEST_F(SettingsStoreTest, EveryFieldSurvivesWriteAndReadAndCancelRestoresIt) {
  // The folder and the empty .kaf file keep ReadSettings from starting the first-steps tip, which
  // the last expectation counts.
  ASSERT_TRUE(QDir().mkpath(Path("prints")));
  ASSERT_TRUE(QFile(Path("prints/a.kaf")).open(QIODevice::WriteOnly));
  auto store = NewStore();
  // A reference into the store, so what WriteSettings and ReadSettings do to the model is visible
  // through m without fetching it again.
  Model& m = store->Model();
  // The slash at the end matters: reading adds one where it is missing, and the comparison would
  // then fail.
  m.fingerprintFolder = Path("prints/");
  m.batchFolder = "/srv/batch/";
  m.deepSearch = false;
  m.announce = true;
  m.speedTolerant = true;
  m.systray = false;
  m.balloon = false;
  m.priority = Model::Priority::Medium;
  m.duplicateKeep = Model::DuplicateKeep::Shortest;
  m.highIntegrity = true;
  m.eventsEnabled = true;
  m.logging = true;
  // Differs from logFileText on purpose, to show which of the two is written: the edit text wins
  // and replaces this name.
  m.logFileName = "stale.csv";
  m.logFileText = "night.log";
  m.logFormat = "%title;%duration";
  m.compatibility = true;
  m.idleTimeoutText = "12";
  // The comma would split the text into a list on reading if it went to the file unquoted.
  m.channelDevice = "USB Audio, analog input";
  m.channelName = "Studio B";
  m.channelMode = Model::ChannelMode::LeftHalf;
  m.tolvane = true;
  m.tolvaneScheduled = true;
  // 8 and 4 are the highest values that reading accepts for these two fields; 9, for instance, is
  // ignored for the first.
  m.tolvaneShortest = 8;
  m.tolvaneLongest = 4;
  m.tolvaneHours = "000000111111111111000000";
  m.loadAtStart = true;
  m.listenAtStart = true;
  ASSERT_TRUE(store->WriteSettings());
  EXPECT_EQ(m.logFileName, "night.log") << "writing takes over the log file field";
  EXPECT_EQ(m.idleTimeout, 12);
  // Copied only after writing, because WriteSettings itself changes the model: it sets logFileName
  // from the edit text and idleTimeout from "12".
  const Model written = m;

  auto reader = NewStore(CopyOfStoreFile());
  ASSERT_TRUE(reader->ReadSettings());
  EXPECT_EQ(reader->Model(), written);

  // "&Cancel" reads the stored values back over unsaved edits.
  m.announce = false;
  m.priority = Model::Priority::High;
  m.channelName = "Unsaved";
  m.logFileText = "unsaved.csv";
  m.loadAtStart = false;
  m.listenAtStart = false;
  ASSERT_TRUE(store->ReadSettings());
  EXPECT_EQ(m, written);
  EXPECT_EQ(host_.firstStepsTips, 0) << "the folder holds a fingerprint";
}

// Texts that the file format must quote or escape to keep them intact.
struct NamedText {
  // Also becomes part of the test's name, so it must be unique within its suite and made of
  // letters, digits or underscores.
  std::string name;
  // Only the pointer is kept, so the text has to outlive the test run, as string literals do.
  const char* text;  // UTF-8
  friend void PrintTo(const NamedText& t, std::ostream* out) { *out << t.name; }
};

class TextRoundTripTest : public SettingsStoreTest, public ::testing::WithParamInterface<NamedText> {};

// Sends one text through the four free-text settings at once. The log file comes back in both of
// its fields, the name and the edit text.
TEST_P(TextRoundTripTest, TextComesBackUnchanged) {
  const QString text = QString::fromUtf8(GetParam().text);
  auto store = NewStore();
  store->Model().logFileText = text;
  store->Model().logFormat = text;
  store->Model().channelDevice = text;
  store->Model().channelName = text;
  ASSERT_TRUE(store->WriteSettings());

  auto reader = NewStore(CopyOfStoreFile());
  ASSERT_TRUE(reader->ReadSettings());
  EXPECT_EQ(reader->Model().logFileName, text);
  EXPECT_EQ(reader->Model().logFileText, text);
  EXPECT_EQ(reader->Model().logFormat, text);
  EXPECT_EQ(reader->Model().channelDevice, text);
  EXPECT_EQ(reader->Model().channelName, text);
}

// Each text would change if written bare: in an INI file QSettings reads a,b as a list of two,
// treats a semicolon as the start of a comment, trims outer blanks, takes a backslash as an escape
// and gives a leading @ a meaning of its own.
INSTANTIATE_TEST_SUITE_P(Texts, TextRoundTripTest,
                         ::testing::Values(NamedText{"Plain", "Studio"}, NamedText{"Empty", ""},
                                           NamedText{"Comma", "a,b"}, NamedText{"Semicolon", "x;y"},
                                           NamedText{"EqualsSign", "a=b"}, NamedText{"Hash", "#hash"},
                                           NamedText{"AtSign", "@Variant(0)"}, NamedText{"Padded", " padded "},
                                           NamedText{"Quotes", "\"quoted\""}, NamedText{"Backslashes", "C:\\Logs\\"},
                                           NamedText{"LineBreak", "line\nbreak"},
                                           NamedText{"NonAscii", "K\xC3\xB6rperschall \xE2\x99\xAA"}),
                         [](const auto& info) { return info.param.name; });

// The start-up switches are off unless stored, and a stored switch is
// written back as read, each without touching the other.
TEST_F(SettingsStoreTest, StartUpSwitchesAreReadAndWrittenAgain) {
  // The stored names go in before the store is built, and the two flags are the model values
  // expected after reading.
  struct Case {
    std::string name;
    std::vector<std::pair<QString, QVariant>> stored;
    bool loadAtStart;
    bool listenAtStart;
  };
  // The first case stores an unrelated value because the file must exist: without one ReadSettings
  // returns false and treats the run as a first start.
  const std::vector<Case> cases = {
      {"NeitherStored", {{"Announce", 0}}, false, false},
      {"LoadStored", {{"LoadAtStart", 1}}, true, false},
      {"ListenStored", {{"ListenAtStart", 1}}, false, true},
      {"BothStored", {{"LoadAtStart", 1}, {"ListenAtStart", 1}}, true, true},
      {"BothStoredOff", {{"LoadAtStart", 0}, {"ListenAtStart", 0}}, false, false},
  };
  // The file has to change with each round. WriteSettings stores both switches, so with a shared
  // file the 1 left by "LoadStored" would still be read in "ListenStored", where loadAtStart must
  // be false.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    // A settings file of the case's own.
    storeFile_ = Path(QStringLiteral("config/case%1.conf").arg(i));
    Seed(c.stored);
    auto store = NewStore();
    ASSERT_TRUE(store->ReadSettings());
    EXPECT_EQ(store->Model().loadAtStart, c.loadAtStart);
    EXPECT_EQ(store->Model().listenAtStart, c.listenAtStart);
    ASSERT_TRUE(store->WriteSettings());
    // "NeitherStored" ends with "0" for both, so writing also adds the switches that the file
    // lacked.
    EXPECT_EQ(Stored("LoadAtStart").toString(), c.loadAtStart ? "1" : "0");
    EXPECT_EQ(Stored("ListenAtStart").toString(), c.listenAtStart ? "1" : "0");
  }
}

TEST_F(SettingsStoreTest, StoredChannelNameIsReadAndWrittenAgain) {
  Seed({{"ChannelCap0", QString("Studio")}});
  auto store = NewStore();
  ASSERT_TRUE(store->ReadSettings());
  EXPECT_EQ(store->Model().channelName, "Studio");
  ASSERT_TRUE(store->WriteSettings());
  EXPECT_EQ(Stored("ChannelCap0").toString(), "Studio");
}

// What a single stored value, as it stands in the file, does to the settings.
// The user folders are unknown here so that the folder fields keep their
// design values; every other field must stay as it was.
struct StoredLineCase {
  std::string name;
  friend void PrintTo(const StoredLineCase& c, std::ostream* out) { *out << c.name; }
  // One complete "name=value" line in the file's own syntax, so quoting and escaping are the
  // case's business. Empty means a file with just the section header.
  QByteArray line;
  // Applies the expected change to a copy of the untouched model; an empty function says that the
  // line must be ignored.
  std::function<void(Model&)> effect;
};

class StoredLineTest : public SettingsStoreTest, public ::testing::WithParamInterface<StoredLineCase> {};

// Compares whole models rather than the one field, so a line that also disturbs another setting
// fails the test.
TEST_P(StoredLineTest, ChangesOnlyItsField) {
  folders_.documents.clear();
  folders_.music.clear();
  // "[General]" is the section in which QSettings keeps names that belong to no group; the store's
  // names are all of this kind.
  SeedRaw("[General]\n" + GetParam().line + "\n");
  auto store = NewStore();
  // A copy, taken before reading, so it keeps the design values while the store's own model
  // changes.
  Model expected = store->Model();
  GetParam().effect(expected);

  EXPECT_TRUE(store->ReadSettings());
  EXPECT_EQ(store->Model(), expected);
  // One read hands the host exactly one set of engine copies, built from the values just read and
  // not from those before.
  ASSERT_EQ(host_.engineCopies.size(), 1u);
  EXPECT_EQ(host_.engineCopies.back(), expected.EngineCopies());
}

// Bad values end in two ways. For "Priority" (-1 to 1) and "DuplicateKeep" a number outside the
// range clears the selection, while one that is not a number leaves the old selection.
// "ChannelMode0", "TolvaneShortest" and "TolvaneLongest" keep their old value even for a number
// out of range. Switches count any number but 0 as on.
const StoredLineCase kStoredLines[] = {
    {"TruthOne", "Announce=1", [](Model& m) { m.announce = true; }},
    {"TruthAnyNonZero", "Highquality=7", [](Model& m) { m.highIntegrity = true; }},
    {"TruthNegative", "EventsEnabled=-1", [](Model& m) { m.eventsEnabled = true; }},
    {"TruthZero", "Systray=0", [](Model& m) { m.systray = false; }},
    {"TruthNotANumberIgnored", "DeepSearch=false", [](Model&) {}},
    {"LoggingOn", "Logging=1", [](Model& m) { m.logging = true; }},
    {"PriorityLow", "Priority=-1", [](Model& m) { m.priority = Model::Priority::Low; }},
    {"PriorityMedium", "Priority=0", [](Model& m) { m.priority = Model::Priority::Medium; }},
    {"PriorityHigh", "Priority=1", [](Model& m) { m.priority = Model::Priority::High; }},
    {"PriorityAboveRange", "Priority=2", [](Model& m) { m.priority.reset(); }},
    {"PriorityBelowRange", "Priority=-2", [](Model& m) { m.priority.reset(); }},
    {"PriorityLargest", "Priority=2147483647", [](Model& m) { m.priority.reset(); }},
    {"PriorityNotANumberIgnored", "Priority=high", [](Model&) {}},
    {"KeepShortest", "DuplicateKeep=0", [](Model& m) { m.duplicateKeep = Model::DuplicateKeep::Shortest; }},
    {"KeepOutOfRange", "DuplicateKeep=5", [](Model& m) { m.duplicateKeep.reset(); }},
    {"IdleTimeout", "IdleTimeout=30",
     [](Model& m) {
       // The text shown and the number in use are separate fields, and reading has to set both.
       m.idleTimeoutText = "30";
       m.idleTimeout = 30;
     }},
    {"IdleTimeoutNotANumberIgnored", "IdleTimeout=abc", [](Model&) {}},
    {"ChannelDevice", "ChannelDevice0=USB Mic", [](Model& m) { m.channelDevice = "USB Mic"; }},
    {"ChannelModeRight", "ChannelMode0=2", [](Model& m) { m.channelMode = Model::ChannelMode::RightHalf; }},
    {"ChannelModeUnknownIgnored", "ChannelMode0=3", [](Model&) {}},
    {"OtherChannelIgnored", "ChannelCap1=Second", [](Model&) {}},
    // One channel exists: a stored count of simultaneous channels is not used.
    {"SimultIgnored", "Simult=4", [](Model&) {}},
    {"Logfile", "Logfile=/var/log/songs.csv",
     [](Model& m) {
       // Reading fills the name in use and the edit text alike, so the two agree after every read
       // that finds a stored name.
       m.logFileName = "/var/log/songs.csv";
       m.logFileText = "/var/log/songs.csv";
     }},
    {"LogfileWithUnquotedComma", "Logfile=a,b.csv",
     [](Model& m) {
       // QSettings parses the bare comma as a list of "a" and "b.csv"; the expected value is the
       // line's text with the comma put back.
       m.logFileName = "a,b.csv";
       m.logFileText = "a,b.csv";
     }},
    {"LogFormat", "LogFormat=\"%title;%begin\"", [](Model& m) { m.logFormat = "%title;%begin"; }},
    {"TolvaneOn", "Tolvane=1", [](Model& m) { m.tolvane = true; }},
    {"TolvaneScheduled", "TolvaneScheduled=1", [](Model& m) { m.tolvaneScheduled = true; }},
    {"TolvaneShortestLast", "TolvaneShortest=8", [](Model& m) { m.tolvaneShortest = 8; }},
    {"TolvaneShortestOutOfRangeIgnored", "TolvaneShortest=9", [](Model&) {}},
    {"TolvaneLongestLast", "TolvaneLongest=4", [](Model& m) { m.tolvaneLongest = 4; }},
    {"TolvaneLongestNegativeIgnored", "TolvaneLongest=-1", [](Model&) {}},
    {"TolvaneHours", "TolvaneHours=101010101010101010101010",
     [](Model& m) { m.tolvaneHours = "101010101010101010101010"; }},
    {"TolvaneHoursTooShortIgnored", "TolvaneHours=10101", [](Model&) {}},
    {"TolvaneHoursOtherCharactersIgnored", "TolvaneHours=1111111111111111111111x1", [](Model&) {}},
    {"LoadAtStartOn", "LoadAtStart=1", [](Model& m) { m.loadAtStart = true; }},
    {"LoadAtStartOff", "LoadAtStart=0", [](Model&) {}},
    {"LoadAtStartNotANumberIgnored", "LoadAtStart=yes", [](Model&) {}},
    {"ListenAtStartOn", "ListenAtStart=1", [](Model& m) { m.listenAtStart = true; }},
    {"ListenAtStartAnyNonZero", "ListenAtStart=2", [](Model& m) { m.listenAtStart = true; }},
    {"ListenAtStartNotANumberIgnored", "ListenAtStart=true", [](Model&) {}},
    {"NoValues", "", [](Model&) {}},
};

// The lambda replaces the default numbering, so a failing line is reported by its case name.
INSTANTIATE_TEST_SUITE_P(Lines, StoredLineTest, ::testing::ValuesIn(kStoredLines),
                         [](const auto& info) { return info.param.name; });

// An empty selection has no number of its own, so each is written as the value just below its
// valid range: -2 under Low's -1, and -1 under Shortest's 0. Reading finds these out of range and
// clears the selection again.
TEST_F(SettingsStoreTest, NoPrioritySelectionIsWrittenAsOutOfRangeAndStaysUnselected) {
  auto store = NewStore();
  store->Model().priority.reset();
  store->Model().duplicateKeep.reset();
  ASSERT_TRUE(store->WriteSettings());
  EXPECT_EQ(Stored("Priority").toInt(), -2);
  EXPECT_EQ(Stored("DuplicateKeep").toInt(), -1);
  // Without a selection the engine is told not to keep the longest, the same as for Shortest.
  EXPECT_FALSE(host_.engineCopies.back().keepLongest);

  auto reader = NewStore(CopyOfStoreFile());
  ASSERT_TRUE(reader->ReadSettings());
  EXPECT_EQ(reader->Model().priority, std::nullopt);
  EXPECT_EQ(reader->Model().duplicateKeep, std::nullopt);
}

// With no "Logfile" in the file, the edit text is reset from logFileName, so unsaved typing is
// dropped. The seeded "Announce" is there only so that a settings file exists.
TEST_F(SettingsStoreTest, LogFileFieldTakesTheDialogCopyWhenNoneIsStored) {
  Seed({{"Announce", 0}});
  auto store = NewStore();
  store->Model().logFileName = "kept.csv";
  store->Model().logFileText = "typed but not saved.csv";
  ASSERT_TRUE(store->ReadSettings());
  EXPECT_EQ(store->Model().logFileText, "kept.csv");
}

// Where the two folder settings come from when the file has none.
struct FolderFallbackCase {
  std::string name;
  friend void PrintTo(const FolderFallbackCase& c, std::ostream* out) { *out << c.name; }
  QString documents;  // relative to the temporary directory; empty: unknown
  QString music;
  // Both expected texts end in a slash, even where the user folder was given without one.
  QString fingerprintFolder;  // expected, relative
  QString batchFolder;
};

class FolderFallbackTest : public SettingsStoreTest, public ::testing::WithParamInterface<FolderFallbackCase> {};

// The two settings fall back separately: fingerprints go to "My Fingerprints" under documents,
// batches to music itself, and each goes to home when its user folder is unknown.
TEST_P(FolderFallbackTest, MissingFolderValuesComeFromTheUserFolders) {
  const FolderFallbackCase& c = GetParam();
  // The empty text must not pass through Path(), which would turn it into the temporary directory
  // and so into a known folder.
  folders_.documents = c.documents.isEmpty() ? QString() : Path(c.documents);
  folders_.music = c.music.isEmpty() ? QString() : Path(c.music);
  Seed({{"Announce", 1}});
  auto store = NewStore();

  ASSERT_TRUE(store->ReadSettings());
  EXPECT_EQ(store->Model().fingerprintFolder, Path(c.fingerprintFolder));
  EXPECT_EQ(store->Model().batchFolder, Path(c.batchFolder));
  // The new fingerprint folder is prepared like a stored one.
  EXPECT_TRUE(QFileInfo(Path(c.fingerprintFolder)).isDir());
  EXPECT_EQ(host_.firstStepsTips, 1);
  EXPECT_THAT(messages_.shown, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderFallbackTest,
    ::testing::Values(
        FolderFallbackCase{"UserFoldersKnown", "docs", "music", "docs/My Fingerprints/", "music/"},
        FolderFallbackCase{"UserFoldersWithSlash", "docs/", "music/", "docs/My Fingerprints/", "music/"},
        FolderFallbackCase{"UserFoldersUnknown", "", "", "home/My Fingerprints/", "home/"}),
    [](const auto& info) { return info.param.name; });

// A slash is added only where none ends the text: "/x/Prints" gains one, "/x/Prints/" stays, and
// an empty batch folder becomes "/".
TEST_F(SettingsStoreTest, StoredFoldersAreShownWithATrailingSlash) {
  struct Case {
    QString stored;
    QString shown;
  };
  const std::vector<Case> cases = {{"/x/Prints", "/x/Prints/"}, {"/x/Prints/", "/x/Prints/"}, {"", "/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    // Only "held" exists. The first two cases name a folder below the missing "held/x", which
    // cannot be prepared, but the shown text is still set, and that is all this test checks.
    ASSERT_TRUE(QDir().mkpath(Path("held")));
    // Both names are overwritten in every round, so the cases can share one settings file.
    Seed({{"FpFolder", QString(Path("held") + c.stored)}, {"BatFolder", c.stored}});
    auto store = NewStore();
    ASSERT_TRUE(store->ReadSettings());
    EXPECT_EQ(store->Model().fingerprintFolder, Path("held") + c.shown);
    EXPECT_EQ(store->Model().batchFolder, c.shown);
  }
}

// Preparing the fingerprint folder that ReadSettings found.
struct FolderCase {
  std::string name;
  friend void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }
  QString folder;                              // relative to the temporary directory
  std::function<void(const QString&)> setUp;   // given the folder's full path
  bool tip;                                    // first-steps tip started
  // Independent of tip: when the folder cannot be created, the message appears and the tip starts
  // as well.
  bool refused;                                // "Directory could not be created."
};

// Creates empty files, which is enough because the cases differ only in the names and kinds of
// entries. A failed ASSERT leaves just this function, not the test that called it.
void MakeFolderWith(const QString& folder, const QStringList& files, const QStringList& subfolders = {}) {
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString& name : files) ASSERT_TRUE(QFile(folder + "/" + name).open(QIODevice::WriteOnly));
  for (const QString& name : subfolders) ASSERT_TRUE(QDir().mkpath(folder + "/" + name));
}

class FolderPreparationTest : public SettingsStoreTest, public ::testing::WithParamInterface<FolderCase> {};

// The folder is put into its starting state before the store reads, since ReadSettings both looks
// for fingerprints and creates the folder.
TEST_P(FolderPreparationTest, TipAndCreationFollowTheFolder) {
  const FolderCase& c = GetParam();
  const QString folder = Path(c.folder);
  c.setUp(folder);
  Seed({{"FpFolder", folder}});
  auto store = NewStore();

  ASSERT_TRUE(store->ReadSettings());
  EXPECT_EQ(host_.firstStepsTips, c.tip ? 1 : 0);
  if (c.refused) {
    EXPECT_THAT(messages_.shown, ElementsAre(std::string("Directory could not be created.")));
    EXPECT_FALSE(QFileInfo(folder).isDir());
  } else {
    EXPECT_THAT(messages_.shown, IsEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
  }
  EXPECT_EQ(store->Model().fingerprintFolder, folder + "/") << "the field keeps its text";
}

// A fingerprint is a file ending in .kaf, in upper or lower case, hidden or not; a folder named
// dir.kaf and a file named song.kaf.bak do not count. Creation goes one level deep: "prints" is
// made, "absent/prints" is refused because its parent is missing.
INSTANTIATE_TEST_SUITE_P(
    Folders, FolderPreparationTest,
    ::testing::Values(
        FolderCase{"HoldsUpperCaseKaf", "prints", [](const QString& f) { MakeFolderWith(f, {"Song.KAF"}); },
                   false, false},
        FolderCase{"HoldsHiddenKaf", "prints", [](const QString& f) { MakeFolderWith(f, {".old.kaf"}); },
                   false, false},
        FolderCase{"HoldsNoFingerprint", "prints",
                   [](const QString& f) { MakeFolderWith(f, {"notes.txt", "kaf", "song.kaf.bak"}, {"dir.kaf"}); },
                   true, false},
        FolderCase{"Empty", "prints", [](const QString& f) { MakeFolderWith(f, {}); }, true, false},
        FolderCase{"MissingIsCreated", "prints", [](const QString&) {}, true, false},
        FolderCase{"MissingParentIsNotCreated", "absent/prints", [](const QString&) {}, true, true},
        FolderCase{"PathIsAFile", "prints",
                   [](const QString& f) { ASSERT_TRUE(QFile(f).open(QIODevice::WriteOnly)); }, true, true}),
    [](const auto& info) { return info.param.name; });

// The idle timeout text at writing time, when it converts.
struct IdleTimeoutCase {
  std::string name;
  friend void PrintTo(const IdleTimeoutCase& c, std::ostream* out) { *out << c.name; }
  QString text;
  // Differs from text only for the empty input, which writing replaces with "0".
  QString textAfter;
  int seconds;
};

class IdleTimeoutTest : public SettingsStoreTest, public ::testing::WithParamInterface<IdleTimeoutCase> {};

// Writing converts the text, so the number in the model and the one in the file must agree, while
// the text keeps its spelling: "007" stays as typed but is stored as 7.
TEST_P(IdleTimeoutTest, TextIsConvertedAndStored) {
  const IdleTimeoutCase& c = GetParam();
  auto store = NewStore();
  store->Model().idleTimeoutText = c.text;
  ASSERT_TRUE(store->WriteSettings());
  EXPECT_EQ(store->Model().idleTimeoutText, c.textAfter);
  EXPECT_EQ(store->Model().idleTimeout, c.seconds);
  EXPECT_EQ(Stored("IdleTimeout").toInt(), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(Texts, IdleTimeoutTest,
                         ::testing::Values(IdleTimeoutCase{"EmptyBecomesZero", "", "0", 0},
                                           IdleTimeoutCase{"Plain", "42", "42", 42},
                                           IdleTimeoutCase{"LeadingZeros", "007", "007", 7},
                                           IdleTimeoutCase{"Negative", "-3", "-3", -3}),
                         [](const auto& info) { return info.param.name; });

class BadIdleTimeoutTest : public SettingsStoreTest, public ::testing::WithParamInterface<NamedText> {};

// The idle timeout is converted only when its turn comes, at the end, so the exception leaves a
// file that already holds every other value. Moving it forward in the write order would lose the
// values after it.
TEST_P(BadIdleTimeoutTest, WritingFailsAfterEveryEarlierValueWasWritten) {
  const QString text = QString::fromUtf8(GetParam().text);
  auto store = NewStore();
  store->Model().channelName = "Studio";
  store->Model().idleTimeoutText = text;

  // Caught by hand instead of with EXPECT_THROW because the message is checked too; for "12s" it
  // reads '12s' is not a valid integer value.
  try {
    store->WriteSettings();
    ADD_FAILURE() << "no exception";
  } catch (const ConvertError& e) {
    EXPECT_EQ(std::string(e.what()), "'" + text.toStdString() + "' is not a valid integer value");
  }
  EXPECT_EQ(store->Model().idleTimeout, 5) << "the number keeps its last value";
  EXPECT_THAT(host_.engineCopies, IsEmpty()) << "the engine copies are not refreshed";

  // The bytes on disk hold every value but the last.
  const QString copy = CopyOfStoreFile();
  QStringList expectedNames;
  for (const NamedValue& value : DefaultsInWriteOrder(folders_.home)) expectedNames << value.name;
  // Takes out "IdleTimeout", and has to happen before sorting, while it is still the last entry.
  expectedNames.removeLast();
  expectedNames.sort();
  QStringList onDisk = QSettings(copy, QSettings::IniFormat).allKeys();
  onDisk.sort();
  EXPECT_EQ(onDisk, expectedNames);
  // The incomplete file is still a usable one: reading succeeds without the idle timeout and finds
  // the channel name set before the failure.
  auto reader = NewStore(copy);
  ASSERT_TRUE(reader->ReadSettings());
  EXPECT_EQ(reader->Model().channelName, "Studio");
}

// "99999999999" consists of digits but does not fit a 32-bit int. A single blank fails as well,
// unlike the empty text, which counts as 0.
INSTANTIATE_TEST_SUITE_P(Texts, BadIdleTimeoutTest,
                         ::testing::Values(NamedText{"Letters", "abc"}, NamedText{"TrailingUnit", "12s"},
                                           NamedText{"Fraction", "4.5"}, NamedText{"TooLarge", "99999999999"},
                                           NamedText{"BlankOnly", " "}),
                         [](const auto& info) { return info.param.name; });

// ReadSettings aligns the process's compatibility mode with the check box.
struct CompatibilityCase {
  std::string name;
  friend void PrintTo(const CompatibilityCase& c, std::ostream* out) { *out << c.name; }
  std::optional<int> stored;  // "Compatibility"; nullopt: not stored
  bool boxBefore;
  bool modeBefore;
  // The modes asked of the host, in order; empty when the box already matches the mode.
  std::vector<bool> switches;
};

class CompatibilityReadTest : public SettingsStoreTest, public ::testing::WithParamInterface<CompatibilityCase> {};

// A stored value replaces the box first, and only then is the box compared with the mode. With 0
// stored, the box on and the mode on, the box goes off and one switch to false follows.
TEST_P(CompatibilityReadTest, SwitchRunsOnlyWhenTheBoxDiffersFromTheMode) {
  const CompatibilityCase& c = GetParam();
  if (c.stored) {
    Seed({{"Compatibility", *c.stored}});
  } else {
    // Any other value will do: the file must exist for ReadSettings to return true, while
    // "Compatibility" stays absent and the box keeps its state.
    Seed({{"Announce", 0}});
  }
  auto store = NewStore();
  store->Model().compatibility = c.boxBefore;
  host_.compatibilityMode = c.modeBefore;

  ASSERT_TRUE(store->ReadSettings());
  EXPECT_EQ(host_.switches, c.switches);
  EXPECT_EQ(host_.compatibilityMode, store->Model().compatibility);

  // The mode is aligned now: reading again switches nothing.
  ASSERT_TRUE(store->ReadSettings());
  EXPECT_EQ(host_.switches, c.switches);
}

// The last case shows that the comparison does not depend on a stored value: the box is on, the
// mode is off and nothing is stored, so reading switches the mode on.
INSTANTIATE_TEST_SUITE_P(Modes, CompatibilityReadTest,
                         ::testing::Values(CompatibilityCase{"StoredOnModeOff", 1, false, false, {true}},
                                           CompatibilityCase{"StoredOffModeOn", 0, true, true, {false}},
                                           CompatibilityCase{"StoredOnModeOn", 1, false, true, {}},
                                           CompatibilityCase{"NotStoredBoxDiffers", std::nullopt, true, false, {true}}),
                         [](const auto& info) { return info.param.name; });

// The first write finds the box on and the mode off and switches once. The second finds them
// equal, so the list still holds the single entry.
TEST_F(SettingsStoreTest, WritingTheCompatibilityBoxSwitchesOnlyWhenItDiffers) {
  auto store = NewStore();
  store->Model().compatibility = true;
  ASSERT_TRUE(store->WriteSettings());
  EXPECT_THAT(host_.switches, ElementsAre(true));
  EXPECT_EQ(Stored("Compatibility").toInt(), 1);

  ASSERT_TRUE(store->WriteSettings());
  EXPECT_THAT(host_.switches, ElementsAre(true));
}

// The list in the host grows by one with every call, so the indexes 0, 1 and 2 stand for the first
// read, the second read and the write.
TEST_F(SettingsStoreTest, EngineCopiesFollowEveryReadAndWrite) {
  auto store = NewStore();
  // No settings yet: the copies come from the current values.
  store->Model().highIntegrity = true;
  // Returning false means only that no settings were found; the host still gets its copies, here
  // with highIntegrity from the unsaved edit.
  EXPECT_FALSE(store->ReadSettings());
  ASSERT_EQ(host_.engineCopies.size(), 1u);
  EXPECT_EQ(host_.engineCopies[0], (EngineSettings{.balloon = true, .highIntegrity = true, .deepSearch = true, .keepLongest = true}));

  // Written through a separate QSettings object while the store is alive, so the next read also
  // shows that the store picks up changes made to the file after it was built.
  Seed({{"Balloon", 0}, {"Highquality", 0}, {"DeepSearch", 0}, {"DuplicateKeep", 0}});
  ASSERT_TRUE(store->ReadSettings());
  ASSERT_EQ(host_.engineCopies.size(), 2u);
  EXPECT_EQ(host_.engineCopies[1],
            (EngineSettings{.balloon = false, .highIntegrity = false, .deepSearch = false, .keepLongest = false}));

  store->Model().balloon = true;
  store->Model().duplicateKeep = Model::DuplicateKeep::Longest;
  ASSERT_TRUE(store->WriteSettings());
  ASSERT_EQ(host_.engineCopies.size(), 3u);
  EXPECT_EQ(host_.engineCopies[2],
            (EngineSettings{.balloon = true, .highIntegrity = false, .deepSearch = false, .keepLongest = true}));
}

TEST_F(SettingsStoreTest, UnwritableStoreWritesNothingAndKeepsTheEngineCopies) {
  // The settings file's folder would have to be created where a file is.
  ASSERT_TRUE(QFile(Path("blocker")).open(QIODevice::WriteOnly));
  // A file in place of the folder stops the write even for a user whom permission bits would not
  // hold back, such as root.
  auto store = NewStore(Path("blocker/KaZiderOD.conf"));
  int writes = 0;
  store->SetWriteObserver([&](const QString&, const QVariant&) { ++writes; });
  // Makes the box differ from the mode, so a switch would be recorded if WriteSettings went on
  // after finding the file unwritable.
  store->Model().compatibility = true;

  // Failure here is a return value, not an exception as with a bad idle timeout, and it comes
  // before the first value: the observer is never called.
  EXPECT_FALSE(store->WriteSettings());
  EXPECT_EQ(writes, 0);
  EXPECT_THAT(host_.engineCopies, IsEmpty());
  EXPECT_THAT(host_.switches, IsEmpty());
  EXPECT_FALSE(QFileInfo::exists(Path("blocker/KaZiderOD.conf")));
}

// The settings file lies where the desktop keeps the user's configuration
// (XDG_CONFIG_HOME, else ~/.config), found again on every call.
TEST(SettingsStoreLocation, UserStoreIsTheKaZiderOdFileOfTheUsersConfiguration) {
  // Two directories, because with only one a path remembered from the first call would go
  // unnoticed.
  const QTemporaryDir first;
  const QTemporaryDir second;
  {
    // The inner blocks end each setting before the next begins, so the changes to the variable do
    // not overlap.
    const test_support::ScopedEnv config("XDG_CONFIG_HOME", first.path().toStdString());
    EXPECT_EQ(SettingsStore::UserStoreFile(), first.path() + "/KaZiderOD/KaZiderOD.conf");
  }
  {
    const test_support::ScopedEnv config("XDG_CONFIG_HOME", second.path().toStdString());
    EXPECT_EQ(SettingsStore::UserStoreFile(), second.path() + "/KaZiderOD/KaZiderOD.conf");
  }
  // With the variable taken away the path has to come from HOME, which is pointed at the temporary
  // directory so that the expected result does not depend on the user running the test.
  const test_support::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
  const test_support::ScopedEnv home("HOME", first.path().toStdString());
  EXPECT_EQ(SettingsStore::UserStoreFile(), first.path() + "/.config/KaZiderOD/KaZiderOD.conf");
}

}  // namespace
}  // namespace kaz
