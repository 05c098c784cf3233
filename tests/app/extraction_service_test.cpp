/*
 * Checks how audio files become fingerprint files and entries in memory, and what remains when a
 * step fails. Tests put input into the source or batch folder, call the service, then compare
 * outcomes, activity lines written as "kind:text", the fingerprint folder and the library's song
 * list. The wait dialog, message box, memory status and engine pause are fakes with counters or
 * switches, so a test can cancel at a chosen progress call or run out of memory. Scripted readers
 * replace real decoding where the pace or the point of failure must be exact. Workspace repeats
 * the setup to compare different worker counts.
 */
#include "app/extraction_service.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "app/extraction_fixture.h"
#include "create/file_extractor.h"
#include "create/scripted_reader.h"
#include "store/fingerprint_file.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using Outcome = ExtractionService::Outcome;
using test::kBlock;
using test::MusicSamples;
using test::WriteAnalysisWav;
using test::KeysOf;

// Delivers a scripted reader's blocks at a walking pace.
class PacedReader final : public AudioReader {
 public:
  explicit PacedReader(std::unique_ptr<AudioReader> inner) : inner_(std::move(inner)) {}
  const std::uint8_t* GetBuffer() const override { return inner_->GetBuffer(); }
  std::uint32_t GetBufferSize() const override { return inner_->GetBufferSize(); }
  // The pause comes before each block, so a reader of 100 blocks needs at least half a second.
  // That leaves time for progress calls and a cancel before the decoding ends.
  std::uint32_t FillBuffer() override {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return inner_->FillBuffer();
  }
  float GetProgress() const override { return inner_->GetProgress(); }

 private:
  std::unique_ptr<AudioReader> inner_;
};

class ExtractionServiceTest : public test::ExtractionFixture {
 protected:
  // Files are read by scripted readers of `blocks` blocks each, at a
  // walking pace, so that the window sees the decoding under way.
  void UsePacedReaders(std::size_t blocks) {
    // The count is captured by value because the factory is used after this method has returned.
    // Kind and path are ignored: the file on disk has to pass the checks made before decoding, but
    // its audio is not used.
    service->SetReaderFactory([blocks](AudioFileKind, const std::filesystem::path&) -> std::unique_ptr<AudioReader> {
      return std::make_unique<PacedReader>(std::make_unique<test::ScriptedReader>(test::MusicSamples(blocks * kBlock)));
    });
  }
};

struct LengthCase {
  const char* name;
  std::size_t samples;
  int keys;
};

TEST_F(ExtractionServiceTest, WavBecomesAFingerprintFileThatIsLoaded) {
  // Keys start with the third block and come 32 to a block, so ten blocks give (10 - 2) * 32 =
  // 256. The extra 100 samples do not complete another block and add nothing.
  const std::vector<LengthCase> cases = {
      {"exactly ten blocks", 10 * kBlock, 256},
      {"ten blocks and 100 samples", 10 * kBlock + 100, 256},
  };
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample count keeps the two clip names apart. With equal names the second case would end
    // as already in memory.
    const std::string clip = std::string("clip ") + std::to_string(c.samples);
    const std::filesystem::path wav = srcFolder / (clip + ".wav");
    MakeWav(wav, c.samples);
    activity.lines.clear();
    wait.shownTexts.clear();
    engine.pauses = engine.resumes = 0;
    bool pausedWhileDecoding = false;
    // The callback runs when the dialog appears and notes the engine's state at that moment, which
    // can't be seen once the call has returned.
    wait.onShow = [&](const std::string&) { pausedWhileDecoding = engine.Paused(); };
    const int clearedBefore = statusCleared;

    EXPECT_EQ(service->ExtractFromWav(wav), Outcome::Created);

    const std::filesystem::path target = fpFolder / (clip + ".kaf");
    ASSERT_TRUE(std::filesystem::exists(target));
    // Reading the file back checks what is on disk, separately from the copy in memory.
    const auto written = ReadFingerprintFile(target);
    EXPECT_EQ(written->Name(), clip);
    EXPECT_EQ(written->KeyCount(), c.keys);
    FileExtractor reference;
    // A plain extractor without service or library gives the expected keys, so the test needs no
    // stored key table.
    EXPECT_EQ(KeysOf(*written), KeysOf(*reference.ExtractFile(AudioFileKind::Wav, wav).fingerprint));

    const int slot = library->SongList().FindByName(clip);
    ASSERT_GE(slot, 0);
    // The entry points to the fingerprint file, not to the WAV it was made from.
    EXPECT_EQ(library->SongList().Entry(slot)->Path(), target.string());
    EXPECT_EQ(Lines(), std::vector<std::string>{"2:Extracting fingerprint from \"" + clip + ".wav\""});
    EXPECT_EQ(wait.shownTexts, std::vector<std::string>{"Decoding \"" + clip + ".wav\"..."});
    // Live recognition goes on while the file is decoded: the engine pauses
    // only while the fingerprint enters the memory.
    EXPECT_FALSE(pausedWhileDecoding);
    EXPECT_GE(engine.pauses, 1) << "the fingerprint enters the memory with the engine paused";
    EXPECT_FALSE(wait.showing);
    EXPECT_TRUE(engine.Balanced());
    // The status hook runs once for each extracted file, also on the failure paths tested further
    // down.
    EXPECT_EQ(statusCleared, clearedBefore + 1);
  }
  // Only the two fingerprint files: no temporary file is left over.
  EXPECT_EQ(FilesIn(fpFolder).size(), 2u);
  EXPECT_TRUE(library->KeyIndex().Sorted());
}

TEST_F(ExtractionServiceTest, Mp3TakesItsNameFromTheId3v1Tag) {
  test_support::LameOptions options;
  options.Tags = test_support::LameOptions::TagMode::Id3v1;
  options.Title = "Song";
  options.Artist = "Band";
  // The file name has nothing in common with the tag, so the clip name shows which of the two was
  // used.
  MakeMp3(srcFolder / "track01.mp3", 4.0, options);

  EXPECT_EQ(service->ExtractFromMp3(srcFolder / "track01.mp3"), Outcome::Created);

  EXPECT_EQ(FilesIn(fpFolder), std::vector<std::string>{"Band - Song.kaf"});
  const auto written = ReadFingerprintFile(fpFolder / "Band - Song.kaf");
  EXPECT_EQ(written->Name(), "Band - Song");
  // 4 s at 11025 Hz are 10 complete blocks, give or take the decoder's delay.
  EXPECT_GE(written->KeyCount(), 7 * 32);
  EXPECT_TRUE(InMemory("Band - Song"));
  // Messages name the source file even where the clip is called something else.
  EXPECT_EQ(Lines(), std::vector<std::string>{"2:Extracting fingerprint from \"track01.mp3\""});
}

TEST_F(ExtractionServiceTest, CharactersFileNamesCannotHoldAreReplacedInTheFileNameOnly) {
  test_support::LameOptions options;
  options.Tags = test_support::LameOptions::TagMode::Id3v1;
  options.Title = "Why? Live: 1";
  options.Artist = "AC/DC";
  MakeMp3(srcFolder / "x.mp3", 2.0, options);
  // A Linux file name may contain ':' and '?', so these can come from the WAV's own name. A '/'
  // can't, which is why it has to come from a tag.
  MakeWav(srcFolder / "Intro: Why?.wav", 5 * kBlock);

  EXPECT_EQ(service->ExtractFromMp3(srcFolder / "x.mp3"), Outcome::Created);
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "Intro: Why?.wav"), Outcome::Created);

  // Each '/', ':' and '?' becomes one underscore. The clip name inside the file and in memory
  // keeps the original characters, so a lookup by name must use those.
  EXPECT_EQ(FilesIn(fpFolder), (std::vector<std::string>{"AC_DC - Why_ Live_ 1.kaf", "Intro_ Why_.kaf"}));
  EXPECT_EQ(ReadFingerprintFile(fpFolder / "AC_DC - Why_ Live_ 1.kaf")->Name(), "AC/DC - Why? Live: 1");
  EXPECT_EQ(ReadFingerprintFile(fpFolder / "Intro_ Why_.kaf")->Name(), "Intro: Why?");
  EXPECT_TRUE(InMemory("AC/DC - Why? Live: 1"));
  EXPECT_TRUE(InMemory("Intro: Why?"));
}

TEST_F(ExtractionServiceTest, AFileNameWindows1252CannotHoldKeepsEveryCharacter) {
  // The bytes are UTF-8, three for each of the four characters. They must come through unchanged
  // in the file name, inside the file and in memory.
  const std::string name = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C";  // 漢字の歌
  MakeWav(srcFolder / (name + ".wav"), 5 * kBlock);

  EXPECT_EQ(service->ExtractFromWav(srcFolder / (name + ".wav")), Outcome::Created);

  EXPECT_EQ(FilesIn(fpFolder), std::vector<std::string>{name + ".kaf"});
  EXPECT_EQ(ReadFingerprintFile(fpFolder / (name + ".kaf"))->Name(), name);
  EXPECT_TRUE(InMemory(name));
}

TEST_F(ExtractionServiceTest, ExistingTargetIsLoadedAndNeverOverwritten) {
  // A fingerprint file "x.kaf" of five keys, unlike anything the WAV gives.
  FingerprintData existing;
  // Six blocks of audio would give (6 - 2) * 32 = 128 keys, so a count of five identifies this
  // file.
  const std::vector<std::uint32_t> keys = {1, 2, 3, 4, 5};
  existing.AddKeys(keys);
  WriteFingerprintFile(existing, "x", fpFolder / "x.kaf");
  const std::vector<std::uint8_t> before = test_support::ReadFileBytes(fpFolder / "x.kaf");
  MakeWav(srcFolder / "x.wav", 6 * kBlock);

  EXPECT_EQ(service->ExtractFromWav(srcFolder / "x.wav"), Outcome::AlreadyCalculated);

  EXPECT_EQ(Lines(), std::vector<std::string>{"3:Fingerprint of \"x.wav\" has already been calculated"});
  // The comparison is byte for byte, so rewriting the file even with the same keys in another form
  // would be noticed.
  EXPECT_EQ(test_support::ReadFileBytes(fpFolder / "x.kaf"), before);
  const int slot = library->SongList().FindByName("x");
  ASSERT_GE(slot, 0);
  // Five keys in memory show that the existing file was loaded and the WAV was not decoded.
  EXPECT_EQ(library->SongList().Entry(slot)->Fingerprint()->KeyCount(), 5);
  EXPECT_TRUE(wait.shownTexts.empty());
  // Loading may pause the engine, so the counts only have to match and need not be zero.
  EXPECT_EQ(engine.pauses, engine.resumes);
}

TEST_F(ExtractionServiceTest, ClipAlreadyInMemoryIsSkippedBeforeAnythingElse) {
  // "x" loaded from x.kaf in another folder; x.mp3 has no tag, so its clip
  // is "x" as well.
  const std::filesystem::path other = dir_.Path() / "other";
  std::filesystem::create_directories(other);
  FingerprintData existing;
  const std::vector<std::uint32_t> keys = {7, 8, 9};
  existing.AddKeys(keys);
  WriteFingerprintFile(existing, "x", other / "x.kaf");
  // The clip gets into memory from a folder that the service doesn't check for existing targets,
  // so the name in memory is the one thing that can stop the extraction.
  ASSERT_GE(library->LoadFingerprintFile(other / "x.kaf"), 0);
  MakeMp3(srcFolder / "x.mp3", 2.0);

  EXPECT_EQ(service->ExtractFromMp3(srcFolder / "x.mp3"), Outcome::AlreadyInMemory);

  const std::string skipping = "3:Skipping \"x.mp3\": \"x\" already in memory (loaded from file \"x.kaf\")";
  EXPECT_EQ(Lines(), std::vector<std::string>{skipping});
  EXPECT_TRUE(FilesIn(fpFolder).empty());

  // The name in memory counts before a fingerprint file of that name.
  std::filesystem::copy_file(other / "x.kaf", fpFolder / "x.kaf");
  activity.lines.clear();
  // Now both conditions hold. Checking the folder first would give AlreadyCalculated and another
  // message.
  EXPECT_EQ(service->ExtractFromMp3(srcFolder / "x.mp3"), Outcome::AlreadyInMemory);
  EXPECT_EQ(Lines(), std::vector<std::string>{skipping});
  EXPECT_TRUE(wait.shownTexts.empty());
}

TEST_F(ExtractionServiceTest, ChecksBeforeDecodingStopWithTheirOwnMessages) {
  MakeWav(srcFolder / "x.wav", 5 * kBlock);

  // Free memory exactly equal to the threshold already counts as too little.
  memory.freeBytes = FingerprintLibrary::kMemoryGuardThreshold;
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "x.wav"), Outcome::Refused);
  EXPECT_EQ(Lines(), std::vector<std::string>{"4:Action cancelled or ignored because you are running out of memory "
                                              "(id:6;100mb used)"});
  // 2^32 bytes are enough to pass the guard again, so the next calls reach the file checks.
  memory.freeBytes = std::uint64_t{1} << 32;
  activity.lines.clear();

  // Three kinds of unreadable path follow: a missing file in an existing folder, a file in a
  // missing folder, and a folder in place of a file. The message gains a reason for the last two.
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "missing.wav"), Outcome::Unreadable);
  EXPECT_EQ(service->ExtractFromMp3(dir_.Path() / "nowhere" / "y.mp3"), Outcome::Unreadable);
  EXPECT_EQ(service->ExtractFromWav(srcFolder), Outcome::Unreadable);
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "4:Error accessing wav file \"" + (srcFolder / "missing.wav").string() + "\"",
                "4:Error accessing mp3 file \"" + (dir_.Path() / "nowhere" / "y.mp3").string() + "\": Path not found",
                "4:Error accessing wav file \"" + srcFolder.string() + "\": Access was denied",
            }));
  activity.lines.clear();

  // A missing fingerprint folder is reported in a message box and not in the activity list, and it
  // refuses even a readable WAV.
  std::filesystem::remove_all(fpFolder);
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "x.wav"), Outcome::Refused);
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Error: Could not find folder \"" + fpFolder.string() + "/\"."});
  EXPECT_TRUE(activity.lines.empty());
  EXPECT_TRUE(engine.Balanced());
  // None of these refusals gets as far as pausing the engine.
  EXPECT_EQ(engine.pauses, 0);
}

TEST_F(ExtractionServiceTest, ReaderThatRefusesTheFileIsReportedAsAttention) {
  // The file is readable and long enough, but its bytes form no WAV header, so the failure comes
  // from the reader itself.
  test_support::WriteFileBytes(srcFolder / "noise.wav", std::vector<std::uint8_t>(5000, 0x17));
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "noise.wav"), Outcome::ReaderFailed);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"noise.wav\"", "3:Error in wav file."}));
  // The reader is created before the dialog is shown, so a refused file never brings the dialog
  // up.
  EXPECT_TRUE(wait.shownTexts.empty());
  EXPECT_TRUE(engine.Balanced());
  EXPECT_EQ(engine.pauses, 0);
  EXPECT_TRUE(FilesIn(fpFolder).empty());
}

TEST_F(ExtractionServiceTest, Mp3TooShortForATagIsAnErrorNamingTheFile) {
  // An ID3v1 tag takes the last 128 bytes of a file. With 100 bytes or none there is no room to
  // look for one, so the clip name can't be settled.
  test_support::WriteFileBytes(srcFolder / "tiny.mp3", std::vector<std::uint8_t>(100, 0xFF));
  test_support::WriteFileBytes(srcFolder / "empty.mp3", {});
  EXPECT_EQ(service->ExtractFromMp3(srcFolder / "tiny.mp3"), Outcome::NameUnreadable);
  EXPECT_EQ(service->ExtractFromMp3(srcFolder / "empty.mp3"), Outcome::NameUnreadable);
  // The name is worked out before the start line is written, which is why each file leaves a
  // single line.
  EXPECT_EQ(Lines(), (std::vector<std::string>{"4:\"tiny.mp3\" has errors. No fingerprint created",
                                               "4:\"empty.mp3\" has errors. No fingerprint created"}));
  EXPECT_TRUE(FilesIn(fpFolder).empty());
}

TEST_F(ExtractionServiceTest, AudioThatGivesNoKeyWritesNothing) {
  // One sample short of the first key.
  WriteAnalysisWav(srcFolder / "blip.wav", MusicSamples(3 * kBlock - 1, 3));
  // Silence of the same length must be reported in the same way: the length decides here, not the
  // content.
  WriteAnalysisWav(srcFolder / "silence.wav", std::vector<std::int16_t>(3 * kBlock - 1, 0));
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "blip.wav"), Outcome::TooShort);
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "silence.wav"), Outcome::TooShort);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"blip.wav\"",
                                               "3:\"blip.wav\" is too short to take a fingerprint",
                                               "2:Extracting fingerprint from \"silence.wav\"",
                                               "3:\"silence.wav\" is too short to take a fingerprint"}));
  EXPECT_TRUE(FilesIn(fpFolder).empty());
  EXPECT_FALSE(InMemory("blip"));
  EXPECT_FALSE(wait.showing);
  // Decoding did run here, unlike in the refusals above, so the dialog and the engine have to be
  // put back in order afterwards.
  EXPECT_TRUE(engine.Balanced());
}

// One bad file among good ones: it is reported by name and the files after
// it are still fingerprinted, with one worker and with several.
TEST_F(ExtractionServiceTest, ABrokenFileDoesNotEndTheBatch) {
  for (const unsigned workers : {1u, 3u}) {
    SCOPED_TRACE(workers);
    // Both the folder and the memory are emptied before each run. Otherwise a.wav and e.wav of the
    // first run would be skipped in the second.
    for (const auto& entry : std::filesystem::directory_iterator(fpFolder)) std::filesystem::remove(entry.path());
    library->ClearFingerprintMemory();
    activity.lines.clear();
    MakeWav(srcFolder / "a.wav", 5 * kBlock, 1);
    // Three bytes are too few for a tag, one block is too short for a key, and the repeated byte
    // is refused by the reader. The three bad files thus stop at different stages.
    test_support::WriteFileBytes(srcFolder / "b.mp3", std::vector<std::uint8_t>(3, 0xFF));
    WriteAnalysisWav(srcFolder / "c.wav", MusicSamples(kBlock, 4));
    test_support::WriteFileBytes(srcFolder / "d.wav", std::vector<std::uint8_t>(5000, 0x17));
    MakeWav(srcFolder / "e.wav", 5 * kBlock, 2);

    const auto outcomes = service->ExtractFiles(
        {srcFolder / "a.wav", srcFolder / "b.mp3", srcFolder / "c.wav", srcFolder / "d.wav", srcFolder / "e.wav"},
        workers);

    // Outcomes follow the order of the list, whichever worker finishes first.
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::Created, Outcome::NameUnreadable, Outcome::TooShort,
                                              Outcome::ReaderFailed, Outcome::Created}));
    EXPECT_EQ(FilesIn(fpFolder), (std::vector<std::string>{"a.kaf", "e.kaf"}));
    EXPECT_TRUE(InMemory("e"));
    // Index 1 holds because a.wav leaves one line and b.mp3 fails before its start line. It also
    // shows that several workers still report in list order.
    EXPECT_EQ(Lines()[1], "4:\"b.mp3\" has errors. No fingerprint created");
    EXPECT_TRUE(engine.Balanced());
  }
}

struct DecodeFailureCase {
  const char* name;
  AudioFileKind kind;
  // The number of blocks the reader delivers before it fails; 0 fails at the first request.
  std::size_t failAfterBlocks;
  std::string message;
};

TEST_F(ExtractionServiceTest, DecodingFailuresWriteNothingAndSayHowFarTheyGot) {
  // For an MP3 the message depends on how far decoding got. A failure after 0 or 2 blocks gives
  // the general text, while from the third block on, where keys begin, the file is named as
  // damaged.
  const std::vector<DecodeFailureCase> cases = {
      {"wav", AudioFileKind::Wav, 5, "4:An error occurred while deconding the wav file. "},
      {"mp3 at once", AudioFileKind::Mp3, 0, "4:An error occurred while decoding the mp3 file. "},
      {"mp3 after two blocks", AudioFileKind::Mp3, 2, "4:An error occurred while decoding the mp3 file. "},
      {"mp3 after three blocks", AudioFileKind::Mp3, 3, "4:\"song.mp3\" has errors. No fingerprint created"},
  };
  // The files only need to exist and be long enough for a tag; the audio
  // comes from the scripted readers.
  test_support::WriteFileBytes(srcFolder / "song.mp3", std::vector<std::uint8_t>(500, 0));
  // 500 zero bytes leave room for a tag but hold none, so the clip is called "song" after the
  // file.
  test_support::WriteFileBytes(srcFolder / "song.wav", std::vector<std::uint8_t>(500, 0));
  std::size_t failAfter = 0;
  // failAfter is captured by reference, so one factory serves all cases and picks up the value set
  // in each pass of the loop.
  service->SetReaderFactory([&](AudioFileKind, const std::filesystem::path&) {
    return std::make_unique<test::ScriptedReader>(test::MusicSamples(10 * kBlock), failAfter);
  });
  for (const DecodeFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    failAfter = c.failAfterBlocks;
    activity.lines.clear();
    const int clearedBefore = statusCleared;
    const bool wav = c.kind == AudioFileKind::Wav;
    const Outcome outcome =
        wav ? service->ExtractFromWav(srcFolder / "song.wav") : service->ExtractFromMp3(srcFolder / "song.mp3");
    EXPECT_EQ(outcome, Outcome::DecodeFailed);
    // The lines are compared whole, trailing spaces included.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{
                  std::string("2:Extracting fingerprint from \"song.") + (wav ? "wav" : "mp3") + "\"", c.message}));
    // Nothing may stay behind in the folder or in memory, also because the next case uses the same
    // clip name and would be skipped.
    EXPECT_TRUE(FilesIn(fpFolder).empty());
    EXPECT_FALSE(InMemory("song"));
    EXPECT_FALSE(wait.showing);
    EXPECT_TRUE(engine.Balanced());
    EXPECT_EQ(statusCleared, clearedBefore + 1);
  }
}

TEST_F(ExtractionServiceTest, DamagedMp3FromLameLeavesNoFile) {
  MakeMp3(srcFolder / "good.mp3", 10.0);
  std::vector<std::uint8_t> bytes = test_support::ReadFileBytes(srcFolder / "good.mp3");
  // Garbage from 40 % of the file on: the decoder fails well after the
  // third block.
  for (std::size_t i = bytes.size() * 2 / 5; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
  test_support::WriteFileBytes(srcFolder / "damaged.mp3", bytes);

  // Keys from the intact first part exist by then, but no shortened fingerprint may be saved.
  EXPECT_EQ(service->ExtractFromMp3(srcFolder / "damaged.mp3"), Outcome::DecodeFailed);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"damaged.mp3\"",
                                               "4:\"damaged.mp3\" has errors. No fingerprint created"}));
  EXPECT_TRUE(FilesIn(fpFolder).empty());
}

TEST_F(ExtractionServiceTest, CancelWritesAndReportsNothing) {
  MakeWav(srcFolder / "x.wav", 10 * kBlock);
  // The WAV above only has to pass the checks; the paced reader supplies 100 blocks in place of
  // its ten.
  UsePacedReaders(100);
  wait.cancelAfterProgressCalls = 3;
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "x.wav"), Outcome::Cancelled);
  // The start line stays, and the cancel itself adds no message since the user asked for it.
  EXPECT_EQ(Lines(), std::vector<std::string>{"2:Extracting fingerprint from \"x.wav\""});
  // After the third call, which reports the cancel, the dialog is not asked again.
  EXPECT_EQ(wait.progressCalls, 3);
  EXPECT_FALSE(wait.showing);
  EXPECT_TRUE(engine.Balanced());
  EXPECT_TRUE(FilesIn(fpFolder).empty());
  EXPECT_FALSE(InMemory("x"));
}

// Writing fails once the file grows past this many bytes; SIGXFSZ is
// ignored meanwhile so that the write returns EFBIG instead of ending the
// process. Works for every user, root included.
class FileSizeLimit {
 public:
  // The old limit and handler are saved first. The signal is ignored before the limit is lowered,
  // so no write can hit the limit while the signal would still end the process.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Lowering the soft limit alone keeps the hard limit, so the destructor can raise it again
    // without special rights.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the old handler returns, in the reverse order of the constructor.
    // Both settings belong to the whole process, so an object of this class should live no longer
    // than the call under test.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(ExtractionServiceTest, WriteFailuresAreReportedAndLeaveNoPartialFile) {
  // A name that fits, but whose temporary file's name does not.
  const std::string longName(247, 'a');
  MakeWav(srcFolder / (longName + ".wav"), 6 * kBlock);
  // Forty blocks give (40 - 2) * 32 = 1216 keys, far more than fit into 200 bytes.
  MakeWav(srcFolder / "big.wav", 40 * kBlock);

  EXPECT_EQ(service->ExtractFromWav(srcFolder / (longName + ".wav")), Outcome::Aborted);
  {
    // The block limits the effect to this one extraction. Any other file the test program writes
    // to would be cut off as well.
    const FileSizeLimit limit(200);
    EXPECT_EQ(service->ExtractFromWav(srcFolder / "big.wav"), Outcome::Aborted);
  }

  const std::vector<std::string> lines = Lines();
  // Each file leaves its start line and one error, so the errors are at indexes 1 and 3.
  ASSERT_EQ(lines.size(), 4u);
  // This is a prefix test, as the system's reason after the path can vary.
  EXPECT_EQ(lines[1].rfind("4:Cannot create file \"" + (fpFolder / (longName + ".kaf")).string() + "\".", 0), 0u)
      << lines[1];
  EXPECT_EQ(lines[3].rfind("4:Cannot create file \"" + (fpFolder / "big.kaf").string() + "\".", 0), 0u) << lines[3];
  // The second failure happens while data is being written, so a partly filled temporary file has
  // to be removed too.
  EXPECT_TRUE(FilesIn(fpFolder).empty());
  EXPECT_FALSE(InMemory("big"));
  EXPECT_FALSE(wait.showing);
  // The dialog was closed once for each of the two files, also on the way out of a failed write.
  EXPECT_EQ(wait.doneCount, 2);
  EXPECT_TRUE(engine.Balanced());
}

TEST_F(ExtractionServiceTest, ReadOnlyFingerprintFolderIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  MakeWav(srcFolder / "x.wav", 6 * kBlock);
  // Read and execute rights stay, so the folder can still be found and searched, and the failure
  // comes from creating the file.
  std::filesystem::permissions(fpFolder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(service->ExtractFromWav(srcFolder / "x.wav"), Outcome::Aborted);
  // The rights are restored before the checks, so that a failed assertion can't leave a folder
  // whose content the cleanup is unable to delete.
  std::filesystem::permissions(fpFolder, std::filesystem::perms::owner_all);
  ASSERT_EQ(activity.lines.size(), 2u);
  EXPECT_EQ(activity.lines[1].kind, ActivityKind::Error);
  EXPECT_TRUE(FilesIn(fpFolder).empty());
}

TEST_F(ExtractionServiceTest, BatchExtractsTheAudioFilesOfTheFolderInNameOrder) {
  // b.mp3 is created first, so the order of the messages below comes from sorting by name and not
  // from the order of creation.
  MakeMp3(batchFolder / "b.mp3", 2.0);
  MakeWav(batchFolder / "a.WAV", 5 * kBlock);
  // The text file and the folder named like a WAV are passed over without a message.
  test_support::WriteFileBytes(batchFolder / "c.txt", std::vector<std::uint8_t>(300, 'x'));
  std::filesystem::create_directories(batchFolder / "d.wav");

  service->ExtractBatchFolder();

  EXPECT_EQ(FilesIn(fpFolder), (std::vector<std::string>{"a.kaf", "b.kaf"}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"a.WAV\"",
                                               "2:Extracting fingerprint from \"b.mp3\""}));
  EXPECT_TRUE(InMemory("a"));
  EXPECT_TRUE(InMemory("b"));
  // The key index must be in order again once the batch is over, after fingerprints have been
  // added one by one.
  EXPECT_TRUE(library->KeyIndex().Sorted());
  EXPECT_TRUE(engine.Balanced());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ExtractionServiceTest, CancelInABatchEndsIt) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) MakeWav(batchFolder / name, 8 * kBlock);
  UsePacedReaders(100);
  // The cancel falls into the first of three files.
  wait.cancelAfterProgressCalls = 2;

  service->ExtractBatchFolder();

  EXPECT_EQ(Lines(), std::vector<std::string>{"2:Extracting fingerprint from \"a.wav\""});
  // One dialog text shows that b.wav and c.wav were not even begun. A cancel ends the batch, while
  // a broken file does not.
  EXPECT_EQ(wait.shownTexts, std::vector<std::string>{"Decoding \"a.wav\"..."});
  EXPECT_TRUE(FilesIn(fpFolder).empty());
  EXPECT_TRUE(engine.Balanced());
}

TEST_F(ExtractionServiceTest, WriteFailureInABatchEndsIt) {
  // The long name consists of 'a' and sorts before b.wav, so the failed write comes first.
  MakeWav(batchFolder / (std::string(247, 'a') + ".wav"), 5 * kBlock);
  MakeWav(batchFolder / "b.wav", 5 * kBlock);
  service->ExtractBatchFolder();
  // The start line and the error belong to the long name. A failed write ends the batch because it
  // concerns the target folder, so b.wav gets no line.
  ASSERT_EQ(activity.lines.size(), 2u);
  EXPECT_EQ(activity.lines[1].kind, ActivityKind::Error);
  EXPECT_TRUE(FilesIn(fpFolder).empty());
  EXPECT_FALSE(InMemory("b"));
}

TEST_F(ExtractionServiceTest, BatchRefusesWhenBusyOrAFolderIsMissing) {
  MakeWav(batchFolder / "a.wav", 5 * kBlock);
  // A dialog that is already showing counts as another running task.
  wait.showing = true;
  service->ExtractBatchFolder();
  wait.showing = false;
  // The fingerprint folder still exists, so the second message is about the batch folder alone.
  std::filesystem::remove_all(batchFolder);
  service->ExtractBatchFolder();
  EXPECT_EQ(messages.shown, (std::vector<std::string>{
                                "There are currently other tasks running",
                                "Error: Could not find folder \"" + batchFolder.string() + "/\".",
                            }));
  EXPECT_TRUE(activity.lines.empty());
  // Both refusals come before any extraction, so the engine is left running.
  EXPECT_EQ(engine.pauses, 0);
}

TEST_F(ExtractionServiceTest, SingleFileMenuGoesByExtension) {
  MakeWav(srcFolder / "x.WaV", 5 * kBlock);
  test_support::WriteFileBytes(srcFolder / "x.aac", std::vector<std::uint8_t>(300, 1));
  // An unsupported extension is answered with a message before the content is looked at; the call
  // changes nothing for the next one.
  service->ExtractFile(srcFolder / "x.aac");
  service->ExtractFile(srcFolder / "x.WaV");
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "3:Only .mp3, .wav, .flac, .ogg and .opus files are supported for fingerprint extraction",
                "2:Extracting fingerprint from \"x.WaV\""}));
  EXPECT_EQ(FilesIn(fpFolder), std::vector<std::string>{"x.kaf"});
  EXPECT_TRUE(engine.Balanced());

  activity.lines.clear();
  // The clip "x" is in memory by now, so the memory guard has to come before the check for a known
  // name. Its id is 4 where ExtractFromWav gave 6, which shows that the guard of ExtractFile
  // itself answered.
  memory.freeBytes = 0;
  service->ExtractFile(srcFolder / "x.WaV");
  EXPECT_EQ(Lines(), std::vector<std::string>{"4:Action cancelled or ignored because you are running out of memory "
                                              "(id:4;100mb used)"});
}

// Everything a run shows the user or leaves on disk.
struct RunRecord {
  std::vector<Outcome> outcomes;
  std::vector<std::string> lines;
  std::vector<std::string> dialogTexts;
  std::vector<std::string> messageBoxes;
  // File names with their full content, so two runs can be compared byte for byte.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  // Names in the order of the clip view, not sorted, so a different loading order counts as a
  // difference.
  std::vector<std::string> inMemory;
};

// A library and service of their own over their own fingerprint folder.
class Workspace {
 public:
  // The folder must exist before the service runs, since a missing one is refused; the caller
  // creates it.
  explicit Workspace(const std::filesystem::path& fpFolder) : settings_(QString::fromStdString(fpFolder.string())) {
    settings_.fingerprintFolder = QString::fromStdString(fpFolder.string() + "/");
    library_ = std::make_unique<FingerprintLibrary>(
        FingerprintLibrary::Services{activity_, clock_, wait_, messages_, clips_, engine_, memory_}, settings_);
    service_ = std::make_unique<ExtractionService>(
        ExtractionService::Services{activity_, clock_, wait_, messages_, engine_}, *library_, settings_);
    folder_ = fpFolder;
  }

  // Meant for one call per workspace: the fakes keep collecting, so a second record would also
  // contain the lines and texts of the first.
  RunRecord Run(const std::vector<std::filesystem::path>& paths, unsigned workers) {
    RunRecord record;
    record.outcomes = service_->ExtractFiles(paths, workers);
    for (const auto& line : activity_.lines) {
      record.lines.push_back(std::to_string(static_cast<int>(line.kind)) + ":" + line.text);
    }
    record.dialogTexts = wait_.shownTexts;
    record.messageBoxes = messages_.shown;
    // FilesIn sorts the names, so the order in which the system lists the folder can't make two
    // records differ.
    for (const std::string& name : test::ExtractionFixture::FilesIn(folder_)) {
      record.files.emplace_back(name, test_support::ReadFileBytes(folder_ / name));
    }
    for (const auto& item : clips_.items) record.inMemory.push_back(item.name);
    EXPECT_TRUE(engine_.Balanced());
    return record;
  }

  ExtractionService& Service() { return *service_; }
  test::FakeWaitDialog& Wait() { return wait_; }

 private:
  SettingsModel settings_;
  test::FakeActivitySink activity_;
  test::FakeClock clock_;
  test::FakeWaitDialog wait_;
  test::FakeMessageBox messages_;
  test::FakeClipView clips_;
  test::CountingEnginePause engine_;
  test::FakeMemoryStatus memory_;
  // Library and service are declared after the fakes and settings they are built on, and the
  // service after the library. Destruction runs backwards, so neither outlives what it uses.
  std::unique_ptr<FingerprintLibrary> library_;
  std::unique_ptr<ExtractionService> service_;
  std::filesystem::path folder_;
};

TEST_F(ExtractionServiceTest, ParallelExtractionGivesTheSameFilesAndMessagesAsOneWorker) {
  // The longest file comes first. With several workers later files can be finished before it, and
  // their messages then have to wait for their turn.
  test_support::WriteWavFile(srcFolder / "s0.wav", test_support::TestSignal(21).Music(30.0, 44100, 2));
  MakeWav(srcFolder / "s1.wav", 12 * kBlock, 22);
  test_support::WriteFileBytes(srcFolder / "notes.txt", std::vector<std::uint8_t>(300, 'n'));
  test_support::LameOptions tagged;
  tagged.Tags = test_support::LameOptions::TagMode::Id3v1;
  tagged.Title = "Song";
  tagged.Artist = "Band";
  MakeMp3(srcFolder / "s2.mp3", 6.0, tagged, 23);
  test_support::WriteFileBytes(srcFolder / "noise.wav", std::vector<std::uint8_t>(5000, 0x17));
  std::filesystem::create_directories(srcFolder / "sub");
  // Its result depends on an earlier file: once s1.wav is in memory this one must be skipped, even
  // if another worker has already decoded it.
  MakeWav(srcFolder / "sub" / "s1.wav", 9 * kBlock, 24);  // the clip name of s1.wav again
  MakeMp3(srcFolder / "good.mp3", 10.0, {}, 25);
  std::vector<std::uint8_t> damaged = test_support::ReadFileBytes(srcFolder / "good.mp3");
  for (std::size_t i = damaged.size() * 2 / 5; i < damaged.size(); ++i) damaged[i] = static_cast<std::uint8_t>(i * 7);
  test_support::WriteFileBytes(srcFolder / "damaged.mp3", damaged);
  MakeWav(srcFolder / "pre.wav", 5 * kBlock, 26);
  MakeWav(srcFolder / "s3.wav", 2 * kBlock, 27);  // too short for a key
  test_support::WriteWavFile(srcFolder / "s4.wav", test_support::TestSignal(28).Music(20.0, 22050, 1));
  // The order matters for the expected outcomes below, above all that s1.wav stands before
  // sub/s1.wav.
  const std::vector<std::filesystem::path> paths = {
      srcFolder / "s0.wav",      srcFolder / "s1.wav",    srcFolder / "notes.txt",      srcFolder / "s2.mp3",
      srcFolder / "missing.wav", srcFolder / "noise.wav", srcFolder / "sub" / "s1.wav", srcFolder / "damaged.mp3",
      srcFolder / "pre.wav",     srcFolder / "s3.wav",    srcFolder / "s4.wav"};

  // Each run gets its own fingerprint folder, holding the same pre.kaf.
  FingerprintData pre;
  const std::vector<std::uint32_t> preKeys = {5, 6, 7};
  pre.AddKeys(preKeys);
  // Builds a fresh folder and workspace for every run, so nothing in memory or on disk carries
  // over. The record holds copies and outlives the workspace.
  const auto runIn = [&](const std::string& folder, unsigned workers) {
    const std::filesystem::path fp = dir_.Path() / folder;
    std::filesystem::create_directories(fp);
    // The stored "pre" makes pre.wav end as already calculated.
    WriteFingerprintFile(pre, "pre", fp / "pre.kaf");
    Workspace workspace(fp);
    return workspace.Run(paths, workers);
  };

  const RunRecord sequential = runIn("one", 1);
  // The reference run met every case it is meant to.
  EXPECT_EQ(
      sequential.outcomes,
      (std::vector<Outcome>{Outcome::Created, Outcome::Created, Outcome::Unsupported, Outcome::Created,
                            Outcome::Unreadable, Outcome::ReaderFailed, Outcome::AlreadyInMemory, Outcome::DecodeFailed,
                            Outcome::AlreadyCalculated, Outcome::TooShort, Outcome::Created}));
  // Four files are created, s0, s1, "Band - Song" and s4, and pre.kaf was there before.
  EXPECT_EQ(sequential.files.size(), 5u);

  // With eleven paths both worker counts leave files waiting, so workers have to take on further
  // files while earlier results are still being handed over.
  for (unsigned workers : {2u, 3u}) {
    SCOPED_TRACE(workers);
    const RunRecord parallel = runIn("parallel" + std::to_string(workers), workers);
    EXPECT_EQ(parallel.outcomes, sequential.outcomes);
    EXPECT_EQ(parallel.lines, sequential.lines);
    EXPECT_EQ(parallel.dialogTexts, sequential.dialogTexts);
    EXPECT_EQ(parallel.messageBoxes, sequential.messageBoxes);
    EXPECT_EQ(parallel.inMemory, sequential.inMemory);
    // The sizes must match before the loop uses one index for both lists.
    ASSERT_EQ(parallel.files.size(), sequential.files.size());
    for (std::size_t i = 0; i < parallel.files.size(); ++i) {
      EXPECT_EQ(parallel.files[i].first, sequential.files[i].first);
      // Comparing inside EXPECT_TRUE keeps a failure from printing whole files; the name is enough
      // to find the culprit.
      EXPECT_TRUE(parallel.files[i].second == sequential.files[i].second) << parallel.files[i].first;
    }
  }
}

TEST_F(ExtractionServiceTest, CancelDuringParallelExtractionStartsNoFurtherFile) {
  std::vector<std::filesystem::path> paths;
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"}) {
    // The files need only exist and be readable, as the audio comes from the factory below.
    test_support::WriteFileBytes(srcFolder / name, std::vector<std::uint8_t>(200, 0));
    paths.push_back(srcFolder / name);
  }
  // The factory can be called from several worker threads at once, so a plain int would be a data
  // race.
  std::atomic<int> readersMade{0};
  service->SetReaderFactory([&](AudioFileKind, const std::filesystem::path&) -> std::unique_ptr<AudioReader> {
    ++readersMade;
    return std::make_unique<PacedReader>(std::make_unique<test::ScriptedReader>(test::MusicSamples(100 * kBlock)));
  });
  wait.cancelAfterProgressCalls = 2;

  const std::vector<Outcome> outcomes = service->ExtractFiles(paths, 2);

  // The list of outcomes ends with the cancelled file. It has one entry for six paths, so a caller
  // can't assume equal lengths.
  EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::Cancelled});
  // The second worker may have started b.wav, but its start line must not appear, because messages
  // are given out in list order and the cancel ended that at a.wav.
  EXPECT_EQ(Lines(), std::vector<std::string>{"2:Extracting fingerprint from \"a.wav\""});
  EXPECT_TRUE(FilesIn(fpFolder).empty());
  // Each file takes half a second; the cancel comes long before the first
  // two are done, so no third one was started.
  EXPECT_LE(readersMade.load(), 2);
  EXPECT_TRUE(engine.Balanced());
  EXPECT_FALSE(wait.showing);
}

TEST_F(ExtractionServiceTest, ExtractFilesWithoutAFingerprintFolderSaysSoOnce) {
  MakeWav(srcFolder / "a.wav", 5 * kBlock);
  MakeWav(srcFolder / "b.wav", 5 * kBlock);
  std::filesystem::remove_all(fpFolder);
  // The folder is checked once before any file is taken up, so there is no outcome for either path
  // and one message box instead of two.
  EXPECT_TRUE(service->ExtractFiles({srcFolder / "a.wav", srcFolder / "b.wav"}, 2).empty());
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Error: Could not find folder \"" + fpFolder.string() + "/\"."});
  EXPECT_TRUE(activity.lines.empty());
}

}  // namespace
}  // namespace kaz
