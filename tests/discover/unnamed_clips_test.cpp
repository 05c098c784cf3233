/*
 * Exercises the folder store of clips that have no name yet: adding, counting plays, removing,
 * naming and reading back. Each folder test calls Read before it changes anything, and then looks
 * at the files themselves or opens a second UnnamedClips on the same folder, which can know only
 * what was written to disk. The fixture gives every test an empty place of its own. The last tests
 * need no folder and check the text format of the list, both the exact bytes and the damaged forms
 * it must refuse.
 */
#include "discover/unnamed_clips.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "store/fingerprint_file.h"
#include "store/ifingerprint.h"

namespace kaz {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// The same seed gives the same keys, so a test can compare what comes back. Setting the lowest bit
// keeps every key from being 0.
std::vector<std::uint32_t> SomeKeys(unsigned seed, std::size_t count) {
  std::mt19937 random(seed);
  std::vector<std::uint32_t> keys(count);
  for (auto& key : keys) key = random() | 1u;
  return keys;
}

// A sine of about 526 Hz at 11025 Hz. The number of samples is rounded down: 7.5 s gives 82687
// instead of 82687.5, one reason why lengths are compared with a tolerance.
std::vector<std::int16_t> Tone(double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 11025));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.3));
  }
  return samples;
}

// Gives -1 for a file that can't be opened, which no expected length matches, so a missing preview
// fails the check. SF_INFO must be zeroed before a file is opened for reading.
double PreviewSeconds(const fs::path& file) {
  SF_INFO info{};
  SNDFILE* sound = sf_open(file.c_str(), SFM_READ, &info);
  if (sound == nullptr) return -1;
  sf_close(sound);
  return static_cast<double>(info.frames) / info.samplerate;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& file, const std::string& text) {
  // The stream is a temporary, so the file is flushed and closed by the end of this statement and
  // can be read at once.
  std::ofstream(file, std::ios::binary) << text;
}

class UnnamedClipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders. Anything left under the same name is cleared before use.
    root = fs::temp_directory_path() / ("kaz-unnamed-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    folder = root / "unnamed";
    prints = root / "prints";
    // Only the folder for named fingerprints is created. The one for unnamed clips is left to
    // UnnamedClips, so most tests also cover a first run without it.
    fs::create_directories(prints);
  }
  void TearDown() override { fs::remove_all(root); }

  fs::path root, folder, prints;
};

TEST_F(UnnamedClipsTest, AddedClipHasItsFilesAndIsReadBackByTheNextRun) {
  const auto keys = SomeKeys(1, 640);
  {
    UnnamedClips clips(folder);
    clips.Read();
    const UnnamedClip& clip = clips.Add("Unnamed 2027-01-04 10:00:00", keys, Tone(7.5), 2, 46391.4);
    EXPECT_EQ(clip.id, 1);
    // The colons become underscores in the file stem only; the fingerprint inside keeps the name
    // as given.
    EXPECT_EQ(clip.stem, "Unnamed 2027-01-04 10_00_00");
    // The length comes from the keys, not from the audio: 640 keys of 128 samples are about 7.43
    // s, while the preview is 7.5 s long.
    EXPECT_NEAR(clip.seconds, 640 * 128 / 11025.0, 1e-9);

    const auto fingerprint = ReadFingerprintFile(clips.FingerprintFile(clip));
    EXPECT_EQ(fingerprint->Flags(), kUnnamedFlags);
    EXPECT_EQ(fingerprint->Name(), "Unnamed 2027-01-04 10:00:00");
    ASSERT_EQ(fingerprint->KeyCount(), 640);
    EXPECT_EQ(fingerprint->Key(639), keys[639]);
    EXPECT_NEAR(PreviewSeconds(clips.PreviewFile(clip)), 7.5, 0.01);
  }
  UnnamedClips again(folder);
  again.Read();
  ASSERT_THAT(again.Clips(), SizeIs(1));
  EXPECT_EQ(again.Clips()[0].name, "Unnamed 2027-01-04 10:00:00");
  EXPECT_EQ(again.Clips()[0].heard, 2);
  EXPECT_DOUBLE_EQ(again.Clips()[0].discoveredAt, 46391.4);
  EXPECT_EQ(again.Keys(1), keys);
}

TEST_F(UnnamedClipsTest, ATakenNameGetsANumberAndANewClipOneMoreThanTheHighest) {
  UnnamedClips clips(folder);
  clips.Read();
  clips.Add("Unnamed X", SomeKeys(1, 300), Tone(1), 2, 1);
  clips.Add("Unnamed X", SomeKeys(2, 300), Tone(1), 2, 2);
  clips.Add("Unnamed X", SomeKeys(3, 300), Tone(1), 2, 3);
  EXPECT_EQ(clips.Clips()[1].name, "Unnamed X (2)");
  EXPECT_EQ(clips.Clips()[2].name, "Unnamed X (3)");
  clips.Remove(3);
  EXPECT_EQ(clips.Add("Unnamed Y", SomeKeys(4, 300), Tone(1), 2, 4).id, 3) << "the highest number left, plus one";
  // Clips 2 and 3 remain, so the next one gets 4. The free number 1 is not filled.
  clips.Remove(1);
  EXPECT_EQ(clips.Add("Unnamed Z", SomeKeys(5, 300), Tone(1), 2, 5).id, 4);
}

TEST_F(UnnamedClipsTest, APlayCountsAndReplacesThePreviewOnlyWhenLonger) {
  UnnamedClips clips(folder);
  clips.Read();
  const int id = clips.Add("Unnamed A", SomeKeys(1, 300), Tone(4), 2, 10).id;
  // The second argument is the new total, not an increase. This preview of 3 s is shorter than the
  // stored 4 s and must be left out, though the play itself counts.
  clips.Played(id, 3, 11, Tone(3));
  EXPECT_NEAR(PreviewSeconds(clips.PreviewFile(*clips.Find(id))), 4, 0.01);
  clips.Played(id, 4, 12, Tone(6));
  EXPECT_NEAR(PreviewSeconds(clips.PreviewFile(*clips.Find(id))), 6, 0.01);
  UnnamedClips again(folder);
  again.Read();
  EXPECT_EQ(again.Find(id)->heard, 4);
  EXPECT_DOUBLE_EQ(again.Find(id)->lastHeard, 12);
  EXPECT_NEAR(again.Find(id)->previewSeconds, 6, 0.01);
}

TEST_F(UnnamedClipsTest, RemoveDeletesBothFilesAndGivesTheKeys) {
  UnnamedClips clips(folder);
  clips.Read();
  const auto keys = SomeKeys(7, 400);
  // A copy, not a reference: the entry leaves the list with Remove, but its stem is still needed
  // to ask for the two file paths.
  const UnnamedClip clip = clips.Add("Unnamed B", keys, Tone(2), 2, 10);
  EXPECT_EQ(clips.Remove(clip.id), keys);
  EXPECT_FALSE(fs::exists(clips.FingerprintFile(clip)));
  EXPECT_FALSE(fs::exists(clips.PreviewFile(clip)));
  EXPECT_THAT(clips.Clips(), IsEmpty());
  EXPECT_THROW(clips.Remove(clip.id), UnnamedClipsError);
  UnnamedClips again(folder);
  again.Read();
  EXPECT_THAT(again.Clips(), IsEmpty());
}

TEST_F(UnnamedClipsTest, NamingWritesANamedFingerprintIntoTheFolderAndTakesTheClipOut) {
  UnnamedClips clips(folder);
  clips.Read();
  const auto keys = SomeKeys(9, 500);
  const UnnamedClip clip = clips.Add("Unnamed C", keys, Tone(2), 3, 10);
  // The colon can't stay in the file name but does in the stored name. The flags must change as
  // well, from kUnnamedFlags to 0, or the result would still be marked as unnamed.
  const fs::path named = clips.Name(clip.id, "Station: time signal", prints);
  EXPECT_EQ(named, prints / "Station_ time signal.kaf");
  const auto fingerprint = ReadFingerprintFile(named);
  EXPECT_EQ(fingerprint->Flags(), 0);
  EXPECT_EQ(fingerprint->Name(), "Station: time signal");
  ASSERT_EQ(fingerprint->KeyCount(), 500);
  EXPECT_EQ(fingerprint->Key(0), keys[0]);
  EXPECT_FALSE(fs::exists(clips.FingerprintFile(clip)));
  EXPECT_THAT(clips.Clips(), IsEmpty());
}

TEST_F(UnnamedClipsTest, NamingIsRefusedForATakenFileABlankNameAndAnUnknownClip) {
  UnnamedClips clips(folder);
  clips.Read();
  const int id = clips.Add("Unnamed D", SomeKeys(3, 300), Tone(1), 2, 10).id;
  WriteText(prints / "Taken.kaf", "someone else's");
  struct Case {
    int id;
    std::string name;
    std::string message;
  };
  // The clip is the first in its folder and has number 1, so id + 1 is the unknown number 2 in the
  // last message. An exception of another type is not caught here and fails the test.
  for (const Case& c : {Case{id, "Taken", "Error: Could not rename fingerprint file."},
                        Case{id, "  ", "Please enter a fingerprint name."},
                        Case{id + 1, "Fine", "No unnamed fingerprint has the number 2."}}) {
    try {
      clips.Name(c.id, c.name, prints);
      ADD_FAILURE() << "named as " << c.name;
    } catch (const UnnamedClipsError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  EXPECT_EQ(ReadText(prints / "Taken.kaf"), "someone else's");
  EXPECT_THAT(clips.Clips(), SizeIs(1)) << "a refusal keeps the clip";
}

TEST_F(UnnamedClipsTest, ADamagedListIsReportedAndTheClipsComeBackFromTheirFiles) {
  {
    UnnamedClips clips(folder);
    clips.Read();
    clips.Add("Unnamed E", SomeKeys(1, 300), Tone(1), 4, 10);
    clips.Add("Unnamed F", SomeKeys(2, 300), Tone(1), 5, 11);
  }
  WriteText(folder / UnnamedClips::kListFile, "KaZiderOD unnamed clips 1\n1\tgarbage\n");
  UnnamedClips clips(folder);
  try {
    clips.Read();
    ADD_FAILURE() << "a damaged list read without a word";
  } catch (const UnnamedClipsError& e) {
    EXPECT_THAT(e.what(), HasSubstr(UnnamedClips::kListFile));
    EXPECT_THAT(e.what(), HasSubstr("line 2"));
  }
  // Read throws only after the clips are rebuilt from their fingerprint files, so the object can
  // be used after the exception. The names survive; the counts of 4 and 5 are lost and fall back
  // to 2.
  ASSERT_THAT(clips.Clips(), SizeIs(2));
  EXPECT_EQ(clips.Clips()[0].name, "Unnamed E");
  EXPECT_EQ(clips.Clips()[1].name, "Unnamed F");
  EXPECT_EQ(clips.Clips()[0].heard, 2) << "the count was in the list";
}

TEST_F(UnnamedClipsTest, AListedClipWhoseFileIsGoneIsDropped) {
  fs::path file;
  {
    UnnamedClips clips(folder);
    clips.Read();
    clips.Add("Unnamed G", SomeKeys(1, 300), Tone(1), 2, 10);
    file = clips.FingerprintFile(clips.Add("Unnamed H", SomeKeys(2, 300), Tone(1), 2, 11));
  }
  // Only the fingerprint goes; the list still names both clips. Unlike a damaged list, this is no
  // error, and Read must not throw.
  fs::remove(file);
  UnnamedClips clips(folder);
  clips.Read();
  ASSERT_THAT(clips.Clips(), SizeIs(1));
  EXPECT_EQ(clips.Clips()[0].name, "Unnamed G");
}

TEST_F(UnnamedClipsTest, AFailedWriteLeavesNothingOfTheClip) {
  fs::create_directories(folder);
  // The preview's place is taken by a folder: its file cannot be written.
  fs::create_directories(folder / "Unnamed I.flac" / "x");
  UnnamedClips clips(folder);
  clips.Read();
  EXPECT_ANY_THROW(clips.Add("Unnamed I", SomeKeys(1, 300), Tone(1), 2, 10));
  EXPECT_THAT(clips.Clips(), IsEmpty());
  EXPECT_FALSE(fs::exists(folder / "Unnamed I.kaf"));
  EXPECT_FALSE(fs::exists(folder / UnnamedClips::kListFile));
}

TEST(UnnamedClipsList, EncodesToTheseBytes) {
  UnnamedClip clip;
  clip.id = 3;
  clip.heard = 5;
  // The fractions are exact in binary, so they print in few digits and the decoded clip compares
  // equal to the original.
  clip.seconds = 7.5;
  clip.previewSeconds = 8.25;
  clip.discoveredAt = 46391.5;
  clip.lastHeard = 46392.125;
  clip.stem = "Unnamed 2027-01-04 12_00_00";
  clip.name = "Unnamed 2027-01-04 12:00:00";
  EXPECT_EQ(UnnamedClips::Encode({clip}),
            "KaZiderOD unnamed clips 1\n"
            "3\t5\t7.5\t8.25\t46391.5\t46392.125\tUnnamed 2027-01-04 12_00_00\tUnnamed 2027-01-04 12:00:00\n");
  EXPECT_THAT(UnnamedClips::Decode(UnnamedClips::Encode({clip})), ElementsAre(clip));
}

struct DamagedList {
  const char* name;
  const char* text;
};

class UnnamedClipsDamagedList : public ::testing::TestWithParam<DamagedList> {};

// Each text breaks one rule. CutWithinALine has all eight fields and lacks only the final newline,
// the sign of a file cut short. The stems with two dots would lead to files outside the folder.
TEST_P(UnnamedClipsDamagedList, IsRefused) {
  EXPECT_THROW(UnnamedClips::Decode(GetParam().text), UnnamedClipsError);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, UnnamedClipsDamagedList,
    ::testing::Values(DamagedList{"Empty", ""}, DamagedList{"ForeignHeader", "KaZiderOD unnamed clips 2\n"},
                      DamagedList{"CutWithinALine", "KaZiderOD unnamed clips 1\n1\t2\t7\t7\t1\t1\ta\tb"},
                      DamagedList{"TooFewFields", "KaZiderOD unnamed clips 1\n1\t2\t7\t7\t1\t1\ta\n"},
                      DamagedList{"NumberZero", "KaZiderOD unnamed clips 1\n0\t2\t7\t7\t1\t1\ta\tb\n"},
                      DamagedList{"NotANumber", "KaZiderOD unnamed clips 1\n1x\t2\t7\t7\t1\t1\ta\tb\n"},
                      DamagedList{"NegativeLength", "KaZiderOD unnamed clips 1\n1\t2\t-7\t7\t1\t1\ta\tb\n"},
                      DamagedList{"StemIntoAnotherFolder", "KaZiderOD unnamed clips 1\n1\t2\t7\t7\t1\t1\t../a\tb\n"},
                      DamagedList{"StemParent", "KaZiderOD unnamed clips 1\n1\t2\t7\t7\t1\t1\t..\tb\n"},
                      DamagedList{"ControlCharacterInName", "KaZiderOD unnamed clips 1\n1\t2\t7\t7\t1\t1\ta\tb\rc\n"},
                      DamagedList{"SameNumberTwice",
                                  "KaZiderOD unnamed clips 1\n1\t2\t7\t7\t1\t1\ta\tb\n1\t2\t7\t7\t1\t1\tc\td\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kaz
