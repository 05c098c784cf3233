/*
 * Feeds file names to the dispatcher and checks what ends up in memory, in the fingerprint folder
 * and in the activity lines. Fingerprint files are loaded, audio files are extracted and then
 * loaded, and other names are matched to a fingerprint by their stem. The files are created first
 * in the source and fingerprint folders, and the results are read back through LoadedFrom(),
 * FilesIn() and Lines().
 */
#include "app/file_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dispatcher_fixture.h"
#include "store/fingerprint_file.h"
#include "store/huffman_container.h"

namespace kaz {
namespace {

using test::kBlock;

// Lines() returns each entry as a number, a colon and the text, so the expected strings carry that
// prefix too.
constexpr const char* kOnlyMp3AndWav =
    "3:Only .mp3, .wav, .flac, .ogg and .opus files are supported for fingerprint extraction";

using FileDispatcherTest = test::DispatcherFixture;

struct DispatchCase {
  const char* name;
  std::string argument;             // relative names are taken as they are
  std::vector<std::string> loaded;  // paths loaded into memory
  std::vector<std::string> lines;   // activity lines
};

TEST_F(FileDispatcherTest, ActsOnEachNameByItsExtension) {
  const std::filesystem::path elsewhere = dir_.Path() / "x";
  std::filesystem::create_directories(elsewhere);
  MakeKaf(srcFolder / "B.KAF", "B");
  MakeKaf(fpFolder / "C.kaf", "C");
  MakeKaf(fpFolder / "Some Song.kaf", "Some Song");
  MakeKaf(fpFolder / "song.kaf", "song in the folder");
  MakeKaf(elsewhere / "tune.kaf", "tune");
  const std::string fp = fpFolder.string() + "/";

  // A name without a folder is looked up in the fingerprint folder: "Some Song.txt" becomes "Some
  // Song.kaf" there. A name with a folder is tried only in that folder, so "/x/song.txt" loads
  // nothing although the fingerprint folder holds "song.kaf". A .kaf path is the exception, as
  // "/nowhere/C.kaf" falls back to the fingerprint folder.
  const std::vector<DispatchCase> cases = {
      {"an existing .kaf file, any case", (srcFolder / "B.KAF").string(), {(srcFolder / "B.KAF").string()}, {}},
      {"a .kaf file found only in the fingerprint folder", "/nowhere/C.kaf", {fp + "C.kaf"}, {}},
      {"a .kaf file found nowhere", "/nowhere/D.kaf", {}, {}},
      {"a fingerprint name", "Some Song", {fp + "Some Song.kaf"}, {}},
      {"a fingerprint name with another extension", "Some Song.txt", {fp + "Some Song.kaf"}, {}},
      {"a name that matches no fingerprint", "Unknown Tune", {}, {kOnlyMp3AndWav}},
      {"with a folder, only that folder counts", "/x/song.txt", {}, {kOnlyMp3AndWav}},
      {"with a folder holding the file", (elsewhere / "tune.aac").string(), {(elsewhere / "tune.kaf").string()}, {}},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an empty memory, or a name loaded earlier would be skipped as a duplicate.
    // Clearing posts a line of its own, so the activity has to be emptied after it.
    library->ClearFingerprintMemory();
    activity.lines.clear();

    dispatcher.DispatchFile(c.argument);

    EXPECT_EQ(LoadedFrom(), c.loaded);
    EXPECT_EQ(Lines(), c.lines);
  }
}

TEST_F(FileDispatcherTest, AudioFilesAreExtractedWhateverTheCaseOfTheExtension) {
  MakeMp3(srcFolder / "a.Mp3", 2.0);
  MakeWav(srcFolder / "b.wAV", 5 * kBlock);
  dispatcher.DispatchFile((srcFolder / "a.Mp3").string());
  dispatcher.DispatchFile((srcFolder / "b.wAV").string());
  EXPECT_EQ(FilesIn(fpFolder), (std::vector<std::string>{"a.kaf", "b.kaf"}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"a.Mp3\"",
                                               "2:Extracting fingerprint from \"b.wAV\""}));
  EXPECT_TRUE(InMemory("a"));
  EXPECT_TRUE(InMemory("b"));
}

TEST_F(FileDispatcherTest, DispatchFilesHandlesEveryNameInTurn) {
  MakeMp3(srcFolder / "a.mp3", 2.0);
  MakeKaf(srcFolder / "b.kaf", "b");
  dispatcher.DispatchFiles({(srcFolder / "a.mp3").string(), (srcFolder / "b.kaf").string(), "nothing here"});
  // The extracted file is loaded from the fingerprint folder, while the existing .kaf file is
  // loaded from where it lies.
  EXPECT_EQ(LoadedFrom(), (std::vector<std::string>{(fpFolder / "a.kaf").string(), (srcFolder / "b.kaf").string()}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"a.mp3\"", kOnlyMp3AndWav}));
  EXPECT_TRUE(library->KeyIndex().Sorted());
  EXPECT_TRUE(engine.Balanced());
}

TEST_F(FileDispatcherTest, LoadErrorsAreReportedNotRaised) {
  // A sound container holding a record that claims five keys but has none.
  std::vector<std::uint8_t> record(kHeaderSize, 0);
  record[kKeyCountOffset] = 5;
  CompressToFile(record, srcFolder / "short.kaf");
  test_support::WriteFileBytes(srcFolder / "junk.kaf", std::vector<std::uint8_t>(40, 0x33));

  // The two files fail in different ways: a wrong header leaves the library's single-file load as
  // an exception, while a wrong format is posted as a line and returns -1. The dispatcher has to
  // turn the first into a line as well.
  EXPECT_NO_THROW(dispatcher.DispatchFile((srcFolder / "short.kaf").string()));
  EXPECT_NO_THROW(dispatcher.DispatchFile((srcFolder / "junk.kaf").string()));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"4:Wrong header in fingerprint.",
                                               "3:\"junk.kaf\" does not have the right file format"}));
  EXPECT_TRUE(LoadedFrom().empty());
  EXPECT_TRUE(engine.Balanced());
}

}  // namespace
}  // namespace kaz
