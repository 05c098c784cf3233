// kaziderod-cli unnamed, run as a user runs it with private settings and
// cache folders: the unnamed fingerprints that Tolvane keeps in the cache
// folder are listed, named into the fingerprint folder and deleted, the
// deleted ones remembered in the cache file as ignored.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cli/run_command.h"
#include "discover/clip_discoverer.h"
#include "discover/discovery_cache_file.h"
#include "discover/unnamed_clips.h"
#include "store/fingerprint_file.h"
#include "support/temp_dir.h"

namespace kaz::cli {
namespace {

// Checks the command from the outside: a test lays out its state on disk, starts the program
// through the shell, then looks at the exit code, the printed text and the files left behind. The
// test process and the program share nothing but those files, so everything must be written before
// the run that is to see it. All paths hang off one temporary folder, to which the program is
// pointed by environment variables. Where nothing may change, a snapshot of the cache and
// fingerprint folders is taken before the run and compared afterwards. Exit status 1 stands for a
// refused request, 2 for wrong usage.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the quoted run, adds an escaped
  // quote and opens a new run: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A file that cannot be opened reads as empty text, not as an error; tests that depend on the file
// being there check for it separately.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  // Replaces what the file held. The temporary stream is closed at the end of this statement, so a
  // program started next sees the whole text.
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::uint32_t> RandomKeys(std::size_t count, std::uint32_t seed) {
  // The sequence of std::mt19937 is fixed by the standard, so a seed gives the same keys on every
  // run and platform. Key sets that must differ need different seeds.
  std::mt19937 random(seed);
  std::vector<std::uint32_t> keys(count);
  for (auto& key : keys) key = static_cast<std::uint32_t>(random());
  return keys;
}

std::vector<std::int16_t> Preview(double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 11025));
  // A sawtooth from -1000 up to 999. The arithmetic is unsigned: for i = 0 the subtraction wraps
  // round, and the cast to 16 bits brings it back to -1000; i = 1 gives -963, and i = 55 (2035 %
  // 2000 = 35) gives -965.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i * 37) % 2000 - 1000);
  return samples;
}

DiscoveryCacheFile::Content DecodeCacheFile(const std::filesystem::path& file) {
  const std::string bytes = ReadText(file);
  // The span only points into bytes, which therefore has to stay a named local until Decode has
  // returned.
  return DiscoveryCacheFile::Decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Every file below `folder` with its bytes: what a refused command must leave as it was.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code error;
  // With the error code, a folder that does not exist gives an empty map instead of an exception,
  // so a snapshot can be taken before the program has made its cache folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    // Only regular files count: a new empty folder does not show in a snapshot and needs a check
    // of its own.
    if (entry.is_regular_file()) files[entry.path().string()] = ReadText(entry.path());
  }
  return files;
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own temporary
// folder and no clips; a test that wants the two clips calls AddClips first.
class UnnamedCommandTest : public testing::Test {
 protected:
  // The two clips: the second one found gets " (2)" since its name is taken.
  static constexpr const char* kFirstName = "Unnamed 2024-05-01 10:01:02";
  static constexpr const char* kSecondName = "Unnamed 2024-05-01 10:01:02 (2)";

  // Only the fingerprint folder is made. The cache folder is left out on purpose of the tests that
  // start without one.
  void SetUp() override { std::filesystem::create_directories(Folder()); }

  std::filesystem::path Folder() const { return dir_.File("fingerprints"); }
  // Must agree with the XDG_CACHE_HOME that RunProgram sets: the program adds its own folder name
  // below it.
  std::filesystem::path Cache() const { return dir_.File("cache") / "KaZiderOD"; }
  std::filesystem::path Unnamed() const { return Cache() / "unnamed"; }
  std::filesystem::path CacheFile() const { return Cache() / "tolvane.cache"; }
  std::filesystem::path SettingsFile() const { return dir_.File("config") / "KaZiderOD" / "KaZiderOD.conf"; }
  // File names carry "_" where the clip's name has ":", so these paths cannot be built from
  // kFirstName and kSecondName directly.
  std::filesystem::path FirstPreview() const { return Unnamed() / "Unnamed 2024-05-01 10_01_02.flac"; }
  std::filesystem::path SecondPreview() const { return Unnamed() / "Unnamed 2024-05-01 10_01_02 (2).flac"; }

  // Two clips as Tolvane keeps them: 300 keys (3.5 s) heard twice, and
  // 1000 keys (11.6 s) heard 12 times.
  void AddClips() {
    // Writes through the same class that keeps the real list, so the files have the format the
    // program reads. The function has to return void, as the ASSERT macros return from it without
    // a value.
    UnnamedClips clips(Unnamed());
    clips.Read();
    const UnnamedClip& first = clips.Add("Unnamed 2024-05-01 10:01:02", firstKeys_, Preview(3.5), 2, 45413.4);
    ASSERT_EQ(first.name, kFirstName);
    // Asks for the same name as the first clip, which makes Add choose the " (2)" form. The
    // reference to the first clip is not used after this call, so it need not survive a change to
    // the list.
    const UnnamedClip& second = clips.Add("Unnamed 2024-05-01 10:01:02", secondKeys_, Preview(11.6), 12, 45413.5);
    ASSERT_EQ(second.name, kSecondName);
    ASSERT_TRUE(std::filesystem::is_regular_file(FirstPreview()));
    ASSERT_TRUE(std::filesystem::is_regular_file(SecondPreview()));
  }

  // Runs the program as a user does, with its own settings, data and cache
  // folders.
  Result RunProgram(const std::vector<std::string>& args) const {
    // Assignments in front of a command apply to that command alone, so the test's own environment
    // stays as it is. Each value is quoted because the shell would otherwise split or interpret
    // paths and arguments with blanks, "*" or quotes.
    std::string command = "HOME=" + Quote(dir_.Path().string()) + " XDG_CONFIG_HOME=" +
                          Quote(dir_.File("config").string()) + " XDG_DATA_HOME=" + Quote(dir_.File("data").string()) +
                          " XDG_CACHE_HOME=" + Quote(dir_.File("cache").string()) + " " + Quote(KAZ_CLI_PROGRAM);
    for (const auto& arg : args) command += " " + Quote(arg);
    // The two streams go to separate files so that a test can tell results from messages. They lie
    // beside the cache and fingerprint folders, not in them, and so never show up in Everything().
    // The next run overwrites them, hence they are read into the Result at once.
    command += " >" + Quote(dir_.File("out.txt").string()) + " 2>" + Quote(dir_.File("err.txt").string());
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code. -1 lies outside the 0 to 255 a program
    // can exit with, so a run that did not end normally fails every check of the code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir_.File("out.txt")),
            ReadText(dir_.File("err.txt"))};
  }

  // The duration is passed as text, so the expected rounding stands in the test instead of being
  // computed the way the program might do it.
  std::string TsvLine(int id, const std::string& name, const std::string& seconds, int heard,
                      const std::string& preview) const {
    return std::to_string(id) + "\t" + name + "\t" + seconds + "\t" + std::to_string(heard) + "\t" + preview + "\n";
  }

  // Everything the commands may touch: the cache folder and the fingerprint folder.
  std::map<std::string, std::string> Everything() const {
    auto files = Snapshot(Cache());
    // merge leaves out entries whose key is already there; the keys are full paths in two separate
    // folders, so none is lost.
    files.merge(Snapshot(Folder()));
    return files;
  }

  test_support::TempDir dir_{"kaz-cli-unnamed"};
  const std::vector<std::uint32_t> firstKeys_ = RandomKeys(300, 71);
  const std::vector<std::uint32_t> secondKeys_ = RandomKeys(1000, 72);
};

TEST_F(UnnamedCommandTest, ListsTheClipsInAlignedColumns) {
  AddClips();
  const Result run = RunProgram({"unnamed"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The human form rounds to whole seconds rather than cutting them off: the clip of 11.6 s shows
  // as 0:12. The ID, DURATION and HEARD columns are aligned to the right, NAME to the left.
  EXPECT_EQ(run.out,
            "ID  NAME                             DURATION  HEARD  PREVIEW\n"
            " 1  Unnamed 2024-05-01 10:01:02          0:03      2  " + FirstPreview().string() + "\n" +
            " 2  Unnamed 2024-05-01 10:01:02 (2)      0:12     12  " + SecondPreview().string() + "\n");
}

TEST_F(UnnamedCommandTest, TsvListsOneLinePerClipWithoutHeader) {
  AddClips();
  const Result run = RunProgram({"unnamed", "--tsv"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, TsvLine(1, kFirstName, "3.5", 2, FirstPreview().string()) +
                         TsvLine(2, kSecondName, "11.6", 12, SecondPreview().string()));
}

TEST_F(UnnamedCommandTest, AMissingPreviewShowsAsADash) {
  AddClips();
  // Only the preview goes; the list and the fingerprint file stay, so the clip must still be
  // listed with its number, duration and count.
  std::filesystem::remove(SecondPreview());
  const Result tsv = RunProgram({"unnamed", "--tsv"});
  ASSERT_EQ(tsv.code, 0) << tsv.err;
  EXPECT_EQ(tsv.out, TsvLine(1, kFirstName, "3.5", 2, FirstPreview().string()) +
                         TsvLine(2, kSecondName, "11.6", 12, "-"));
  const Result human = RunProgram({"unnamed"});
  ASSERT_EQ(human.code, 0) << human.err;
  // The line breaks at both ends make this match the whole row, so a path left after the dash
  // would fail.
  EXPECT_NE(human.out.find("\n 2  Unnamed 2024-05-01 10:01:02 (2)      0:12     12  -\n"), std::string::npos)
      << human.out;
}

TEST_F(UnnamedCommandTest, NoClipsSaysSoOnlyInTheHumanForm) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The TSV form prints nothing at all, since a sentence there would look like a row to a script.
  const std::vector<Case> cases = {{{"unnamed"}, "No unnamed fingerprints.\n"}, {{"unnamed", "--tsv"}, ""}};
  // No cache folder at all, then an empty list written by Tolvane.
  for (const bool listWritten : {false, true}) {
    // The pass without a list has to come first: writing the list creates the cache folder, and
    // nothing removes it again.
    if (listWritten) WriteText(Unnamed() / "clips.tsv", "KaZiderOD unnamed clips 1\n");
    for (const Case& c : cases) {
      const Result run = RunProgram(c.args);
      EXPECT_EQ(run.code, 0) << c.args.back() << run.err;
      EXPECT_EQ(run.out, c.out) << c.args.back();
      EXPECT_EQ(run.err, "") << c.args.back();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

TEST_F(UnnamedCommandTest, ADamagedListIsReportedAndTheClipsOfTheFilesListed) {
  AddClips();
  const auto list = Unnamed() / "clips.tsv";
  WriteText(list, "KaZiderOD unnamed clips 1\n1\tnot a count\n");
  const Result run = RunProgram({"unnamed", "--tsv"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "attention: The list of unnamed fingerprints \"" + list.string() +
                         "\" was damaged (line 2: wrong number of fields); it was made anew from the fingerprint "
                         "files.\n");
  // Taken from the files, numbered in the order of their file names (" (2).kaf"
  // sorts before ".kaf"), as heard twice.
  EXPECT_EQ(run.out, TsvLine(1, kSecondName, "11.6", 2, SecondPreview().string()) +
                         TsvLine(2, kFirstName, "3.5", 2, FirstPreview().string()));
}

TEST_F(UnnamedCommandTest, NameWritesANamedFingerprintIntoTheFolderGiven) {
  AddClips();
  const Result run = RunProgram({"unnamed", "--name", "2", "Station - Jingle", "--folder", Folder().string()});
  ASSERT_EQ(run.code, 0) << run.err;
  const auto file = Folder() / "Station - Jingle.kaf";
  EXPECT_EQ(run.out, "Named 2 \"Station - Jingle\": " + file.string() + "\n");
  EXPECT_EQ(run.err, "");

  const auto fingerprint = ReadFingerprintFile(file);
  EXPECT_EQ(fingerprint->Name(), "Station - Jingle");
  EXPECT_EQ(fingerprint->Flags(), 0);
  std::vector<std::uint32_t> keys;
  // Collects the keys in order, so the comparison covers their number and sequence as well as
  // their values: all 1000 must arrive unchanged.
  for (int i = 0; i < fingerprint->KeyCount(); ++i) keys.push_back(fingerprint->Key(i));
  EXPECT_EQ(keys, secondKeys_);

  // Gone from the unnamed ones, files and all; the other stays.
  EXPECT_FALSE(std::filesystem::exists(Unnamed() / "Unnamed 2024-05-01 10_01_02 (2).kaf"));
  EXPECT_FALSE(std::filesystem::exists(SecondPreview()));
  const Result listed = RunProgram({"unnamed", "--tsv"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  // The remaining clip keeps its number 1 and its count.
  EXPECT_EQ(listed.out, TsvLine(1, kFirstName, "3.5", 2, FirstPreview().string()));
  // Naming ignores nothing: the recognition knows the clip from now on.
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

TEST_F(UnnamedCommandTest, NameUsesTheFingerprintFolderOfTheSettings) {
  AddClips();
  const auto folder = dir_.File("from settings");
  std::filesystem::create_directories(folder);
  // The folder is given with a slash at its end, while the path expected in the output has just
  // one slash before the file name.
  WriteText(SettingsFile(), "[General]\nFpFolder=" + folder.string() + "/\n");
  const Result run = RunProgram({"unnamed", "--name", "1", "Ad: Café"});
  ASSERT_EQ(run.code, 0) << run.err;
  // The file name has no ":"; the fingerprint keeps it.
  const auto file = folder / "Ad_ Café.kaf";
  EXPECT_EQ(run.out, "Named 1 \"Ad: Café\": " + file.string() + "\n");
  EXPECT_EQ(ReadFingerprintFile(file)->Name(), "Ad: Café");
  // The default test folder stays empty, which shows that the file went to the folder of the
  // settings and nowhere else.
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(UnnamedCommandTest, RefusedNamesChangeNothing) {
  AddClips();
  // One file blocks the name as typed, the other the name after cleaning: "Taken*Name" turns into
  // "Taken_Name". Their texts are no fingerprints, but the snapshot compares them, so overwriting
  // either would be noticed.
  WriteText(Folder() / "Taken Name.kaf", "someone else's file");
  WriteText(Folder() / "Taken_Name.kaf", "another file");
  const auto missing = dir_.File("missing");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"taken file", {"--name", "1", "Taken Name", "--folder", Folder().string()},
       "Error: Could not rename fingerprint file."},
      // The file name is what is taken, whatever the name's own characters.
      {"taken after cleaning", {"--name", "1", "Taken*Name", "--folder", Folder().string()},
       "Error: Could not rename fingerprint file."},
      {"unknown number", {"--name", "9", "New Name", "--folder", Folder().string()},
       "No unnamed fingerprint has the number 9."},
      {"blank name", {"--name", "1", "  ", "--folder", Folder().string()}, "Please enter a fingerprint name."},
      {"empty name", {"--name", "1", "", "--folder", Folder().string()}, "Please enter a fingerprint name."},
      {"no folder", {"--name", "1", "New Name", "--folder", missing.string()},
       "the fingerprint folder \"" + missing.string() + "/\" does not exist; create it with: mkdir -p \"" +
           missing.string() + "/\""},
  };
  // Taken after the blocking files are written, so that they belong to the state that must not
  // change.
  const auto before = Everything();
  for (const Case& c : cases) {
    std::vector<std::string> args{"unnamed"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result run = RunProgram(args);
    EXPECT_EQ(run.code, 1) << c.label << run.out << run.err;
    EXPECT_EQ(run.err, "kaziderod-cli unnamed: " + c.message + "\n") << c.label;
    EXPECT_EQ(run.out, "") << c.label;
    // Compared after each case, so that a failure names the case that caused the change.
    EXPECT_EQ(Everything(), before) << c.label;
  }
  // This folder lies outside the two that Everything() covers, so its creation has to be ruled out
  // here.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(UnnamedCommandTest, DeleteRemovesTheFilesAndIgnoresTheKeysInANewCacheFile) {
  AddClips();
  const Result run = RunProgram({"unnamed", "--delete", "1"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Deleted 1 \"Unnamed 2024-05-01 10:01:02\"\n");
  EXPECT_EQ(run.err, "");
  EXPECT_FALSE(std::filesystem::exists(Unnamed() / "Unnamed 2024-05-01 10_01_02.kaf"));
  EXPECT_FALSE(std::filesystem::exists(FirstPreview()));

  ASSERT_TRUE(std::filesystem::is_regular_file(CacheFile()));
  const auto content = DecodeCacheFile(CacheFile());
  // One entry holding the 300 keys of the deleted clip in their order. Only the ignored list is
  // filled; the new file has no heard keys.
  EXPECT_EQ(content.ignored, std::vector<std::vector<std::uint32_t>>{firstKeys_});
  EXPECT_TRUE(content.keys.empty());

  const Result listed = RunProgram({"unnamed", "--tsv"});
  ASSERT_EQ(listed.code, 0) << listed.err;
  // The second clip is still number 2: deleting does not renumber, so numbers a user has read from
  // an earlier list stay valid.
  EXPECT_EQ(listed.out, TsvLine(2, kSecondName, "11.6", 12, SecondPreview().string()));
  // Nothing else is left in the cache folder (no temporary file).
  for (const auto& entry : std::filesystem::directory_iterator(Cache())) {
    EXPECT_TRUE(entry.path() == CacheFile() || entry.path() == Unnamed()) << entry.path();
  }
}

TEST_F(UnnamedCommandTest, DeleteKeepsWhatTheCacheFileHeld) {
  AddClips();
  const std::vector<std::uint32_t> ignoredBefore = RandomKeys(400, 73);
  {
    // Builds a cache file with content of both kinds, heard keys and an ignored clip, and writes
    // it before the program runs. The stretch is started before any keys are added to it.
    ClipDiscoverer discoverer(DiscoverySettings{});
    discoverer.StartStretch(45413.25, 6272);
    discoverer.AddKeys(RandomKeys(3000, 74));
    discoverer.Ignored().Add(ignoredBefore);
    std::filesystem::create_directories(Cache());
    DiscoveryCacheFile::Write(CacheFile(), discoverer);
  }
  const auto before = DecodeCacheFile(CacheFile());
  // Guards the comparisons below: if the file had been written empty, before and after could agree
  // without proving anything.
  ASSERT_EQ(before.keys.size(), 3000u);

  const Result run = RunProgram({"unnamed", "--delete", "2"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Deleted 2 \"Unnamed 2024-05-01 10:01:02 (2)\"\n");
  EXPECT_EQ(run.err, "");

  const auto after = DecodeCacheFile(CacheFile());
  // The new entry is added behind the old one. The outer parentheses are needed because the macro
  // would take the comma inside the braces as a separator between its arguments.
  EXPECT_EQ(after.ignored, (std::vector<std::vector<std::uint32_t>>{ignoredBefore, secondKeys_}));
  EXPECT_EQ(after.firstNumber, before.firstNumber);
  EXPECT_EQ(after.keys, before.keys);
  // Has to stop the test on a difference, since the loop uses one index for both lists.
  ASSERT_EQ(after.anchors.size(), before.anchors.size());
  for (std::size_t i = 0; i < after.anchors.size(); ++i) {
    EXPECT_EQ(after.anchors[i].number, before.anchors[i].number);
    EXPECT_EQ(after.anchors[i].time, before.anchors[i].time);
    EXPECT_EQ(after.anchors[i].sample, before.anchors[i].sample);
  }
}

TEST_F(UnnamedCommandTest, DeleteReportsADamagedCacheFileAndWritesANewOne) {
  AddClips();
  WriteText(CacheFile(), "KZDISCOV and then nothing that makes sense");
  const Result run = RunProgram({"unnamed", "--delete", "1"});
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out, "Deleted 1 \"Unnamed 2024-05-01 10:01:02\"\n");
  // rfind with position 0 can match at the very start only, so this tests for a prefix.
  EXPECT_EQ(run.err.rfind("attention: Tolvane cache discarded: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(CacheFile().string()), std::string::npos) << run.err;
  // The first line break is also the last character, so the message is exactly one line. Empty
  // text would pass too, with npos on both sides, but the prefix check has already failed then.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;

  const auto content = DecodeCacheFile(CacheFile());
  EXPECT_EQ(content.ignored, std::vector<std::vector<std::uint32_t>>{firstKeys_});
  EXPECT_TRUE(content.keys.empty());
}

TEST_F(UnnamedCommandTest, DeletingAnUnknownNumberChangesNothing) {
  AddClips();
  // AddClips makes no cache file, so a delete that wrote one before looking up the number would
  // show as a difference.
  const auto before = Everything();
  const Result run = RunProgram({"unnamed", "--delete", "7"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kaziderod-cli unnamed: No unnamed fingerprint has the number 7.\n");
  EXPECT_EQ(Everything(), before);
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

TEST_F(UnnamedCommandTest, WrongUsageChangesNothingAndPointsToTheHelp) {
  AddClips();
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  };
  const std::string folder = Folder().string();
  // Clips 1 and 2 exist, so a command that acted in spite of the wrong usage would change files.
  // Numbers are refused here when they are not whole ("1x"), below 1, or too large for 32 bits
  // (99999999999); a well-formed number that no clip has, such as 7, is a refusal with status 1
  // instead.
  const std::vector<Case> cases = {
      {{"--name"}, "option --name needs a value"},
      {{"--delete"}, "option --delete needs a value"},
      {{"--name", "1"}, "--name needs the new name after the number"},
      {{"--name", "one", "New Name"}, "--name needs the number of an unnamed fingerprint, as the list shows it"},
      {{"--name", "1x", "New Name"}, "--name needs the number of an unnamed fingerprint, as the list shows it"},
      {{"--delete", "abc"}, "--delete needs the number of an unnamed fingerprint, as the list shows it"},
      {{"--delete", "0"}, "--delete needs the number of an unnamed fingerprint, as the list shows it"},
      {{"--delete", "-1"}, "--delete needs the number of an unnamed fingerprint, as the list shows it"},
      {{"--delete", "99999999999"}, "--delete needs the number of an unnamed fingerprint, as the list shows it"},
      {{"--name", "1", "New Name", "--delete", "2"}, "--name and --delete exclude each other"},
      {{"--delete", "1", "extra"}, "too many arguments"},
      {{"--name", "1", "New", "Name"}, "too many arguments"},
      {{"list"}, "too many arguments"},
      {{"--folder", folder}, "--folder needs --name"},
      {{"--delete", "1", "--folder", folder}, "--folder needs --name"},
      {{"--tsv", "--delete", "1"}, "--tsv is for the list, not for --name or --delete"},
      {{"--keys"}, "unknown option --keys"},
  };
  const auto before = Everything();
  for (const Case& c : cases) {
    std::vector<std::string> args{"unnamed"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result run = RunProgram(args);
    EXPECT_EQ(run.code, 2) << c.reason;
    EXPECT_EQ(run.out, "") << c.reason;
    EXPECT_EQ(run.err, "kaziderod-cli unnamed: " + c.reason + "\ntry 'kaziderod-cli unnamed --help'\n");
  }
  // One comparison after all cases is enough to show that none of them changed a file, though it
  // does not tell which one did.
  EXPECT_EQ(Everything(), before);
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

TEST_F(UnnamedCommandTest, HelpShowsTheUsageAndTheProgramListsTheCommand) {
  const Result help = RunProgram({"unnamed", "--help"});
  ASSERT_EQ(help.code, 0) << help.err;
  EXPECT_EQ(help.out.rfind("usage: kaziderod-cli unnamed [--tsv]\n"
                           "       kaziderod-cli unnamed --name ID NAME [--folder DIR]\n"
                           "       kaziderod-cli unnamed --delete ID\n",
                           0),
            0u)
      << help.out;
  // The warning about a desktop program that holds its own copy of the cache.
  EXPECT_NE(help.out.find("Close the desktop program first"), std::string::npos) << help.out;
  // Both ways of asking for help must print the same text.
  EXPECT_EQ(RunProgram({"help", "unnamed"}).out, help.out);

  const Result summary = RunProgram({"--help"});
  ASSERT_EQ(summary.code, 0);
  // The leading line break ties the match to the start of a line, so the entry is found in the
  // command list and not inside other text.
  EXPECT_NE(summary.out.find("\n  unnamed [--tsv]           list the unnamed fingerprints that Tolvane found\n"),
            std::string::npos)
      << summary.out;
}

}  // namespace
}  // namespace kaz::cli
