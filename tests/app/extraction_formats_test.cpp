// Extraction of FLAC, Ogg Vorbis and Opus files: the batch folder, file
// lists on several threads, dispatch by name, clip names from tags and the
// messages of files that cannot be read or decoded.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <string>
#include <vector>

#include "app/dispatcher_fixture.h"
#include "create/file_extractor.h"
#include "store/fingerprint_file.h"
#include "support/sndfile_writer.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using Outcome = ExtractionService::Outcome;
using test::KeysOf;
using test_support::FileTags;

// Adds test files written by libsndfile to the dispatcher fixture. Tags are optional; without them
// the clip takes its name from the file.
class ExtractionFormatsTest : public test::DispatcherFixture {
 protected:
  // Music at 48000 Hz stereo (a rate that all three formats take).
  static void MakeFile(const std::filesystem::path& path, int format, const FileTags& tags = {}, double seconds = 4.0,
                       std::uint64_t seed = 31) {
    test_support::WriteSndFile(path, test_support::TestSignal(seed).Music(seconds, 48000, 2), format, tags);
  }
  // A libsndfile format is a container type combined with an encoding. FLAC with 16-bit samples is
  // lossless, Vorbis and Opus are not, so exact comparison with a WAV works for FLAC alone.
  static constexpr int kFlac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  static constexpr int kVorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  static constexpr int kOpus = SF_FORMAT_OGG | SF_FORMAT_OPUS;

  int KeyCountOf(const std::string& kaf) const { return ReadFingerprintFile(fpFolder / kaf)->KeyCount(); }
};

TEST_F(ExtractionFormatsTest, TheBatchFolderTakesFlacOggAndOpusFiles) {
  // The four files cover the naming rules: artist and title give "Band - Song", no tags give the
  // file's stem, and an empty artist gives the title without a separator. The .aac file is passed
  // over without an activity line.
  MakeFile(batchFolder / "a.flac", kFlac, {"Band", "Song"});
  MakeFile(batchFolder / "b.OGG", kVorbis);
  MakeFile(batchFolder / "c.opus", kOpus, {"", "Only Title"});
  test_support::WriteFileBytes(batchFolder / "d.aac", std::vector<std::uint8_t>(300, 'x'));

  service->ExtractBatchFolder();

  // Names sort by byte value, so capitals come before "b.kaf".
  EXPECT_EQ(FilesIn(fpFolder), (std::vector<std::string>{"Band - Song.kaf", "Only Title.kaf", "b.kaf"}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"a.flac\"",
                                               "2:Extracting fingerprint from \"b.OGG\"",
                                               "2:Extracting fingerprint from \"c.opus\""}));
  // Four seconds are about ten blocks: 32 keys for each block from the third on.
  for (const char* kaf : {"Band - Song.kaf", "Only Title.kaf", "b.kaf"}) {
    SCOPED_TRACE(kaf);
    // Ten blocks give (10 - 2) * 32 = 256 keys. The bound of 224 leaves room for one block lost to
    // the codec's delay or padding.
    EXPECT_GE(KeyCountOf(kaf), 32 * 7);
  }
  EXPECT_TRUE(InMemory("Band - Song"));
  EXPECT_TRUE(InMemory("Only Title"));
  EXPECT_TRUE(InMemory("b"));
  EXPECT_TRUE(engine.Balanced());
}

TEST_F(ExtractionFormatsTest, FileListsOnSeveralThreadsGiveTheSameFiles) {
  const std::vector<std::filesystem::path> files = {srcFolder / "x.flac", srcFolder / "y.ogg", srcFolder / "z.opus"};
  MakeFile(files[0], kFlac, {"Band", "X"});
  // Each file has its own seed, so a worker's result stored under another file's name would show
  // up in the key comparison.
  MakeFile(files[1], kVorbis, {}, 3.0, 32);
  MakeFile(files[2], kOpus, {}, 3.0, 33);

  EXPECT_EQ(service->ExtractFiles(files, 3), (std::vector<Outcome>{Outcome::Created, Outcome::Created, Outcome::Created}));
  const std::vector<std::string> names = {"Band - X.kaf", "y.kaf", "z.kaf"};
  EXPECT_EQ(FilesIn(fpFolder), names);
  // The reference extracts the files one after another on this thread, outside the service.
  FileExtractor reference;
  const std::vector<AudioFileKind> kinds = {AudioFileKind::Flac, AudioFileKind::Ogg, AudioFileKind::Opus};
  for (std::size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(KeysOf(*ReadFingerprintFile(fpFolder / names[i])),
              KeysOf(*reference.ExtractFile(kinds[i], files[i]).fingerprint));
  }
}

TEST_F(ExtractionFormatsTest, AFlacFileMakesTheFingerprintOfItsWav) {
  const test_support::InterleavedAudio music = test_support::TestSignal(34).Music(5.0, 44100, 2);
  test_support::WriteWavFile(srcFolder / "w.wav", music);
  test_support::WriteSndFile(srcFolder / "f.flac", music, kFlac);

  EXPECT_EQ(service->ExtractFromWav(srcFolder / "w.wav"), Outcome::Created);
  // Both calls start from the same samples, so the WAV and FLAC paths must agree key for key.
  EXPECT_EQ(service->ExtractFromAudioFile(AudioFileKind::Flac, srcFolder / "f.flac"), Outcome::Created);

  const std::vector<std::uint32_t> wavKeys = KeysOf(*ReadFingerprintFile(fpFolder / "w.kaf"));
  // Without this bound two empty key lists would also compare equal.
  ASSERT_GT(wavKeys.size(), 300u);
  EXPECT_EQ(KeysOf(*ReadFingerprintFile(fpFolder / "f.kaf")), wavKeys);
}

TEST_F(ExtractionFormatsTest, DispatchedNamesOfEachKindAreExtracted) {
  MakeFile(srcFolder / "a.Flac", kFlac, {}, 2.0);
  MakeFile(srcFolder / "b.ogg", kVorbis, {}, 2.0);
  MakeFile(srcFolder / "c.OPUS", kOpus, {}, 2.0);

  // The mixed-case extensions check that the kind is found regardless of case, while the messages
  // keep the spelling of the name.
  dispatcher.DispatchFiles({(srcFolder / "a.Flac").string(), (srcFolder / "b.ogg").string(),
                            (srcFolder / "c.OPUS").string()});

  EXPECT_EQ(FilesIn(fpFolder), (std::vector<std::string>{"a.kaf", "b.kaf", "c.kaf"}));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"a.Flac\"",
                                               "2:Extracting fingerprint from \"b.ogg\"",
                                               "2:Extracting fingerprint from \"c.OPUS\""}));
  EXPECT_TRUE(library->KeyIndex().Sorted());
}

TEST_F(ExtractionFormatsTest, FilesThatCannotBeReadOrDecodedAreReportedByTheirKind) {
  // A run of one repeated byte is no Ogg stream. The file can be opened, so the start line is
  // written before the reader refuses it.
  test_support::WriteFileBytes(srcFolder / "noise.ogg", std::vector<std::uint8_t>(5000, 0x17));
  EXPECT_EQ(service->ExtractFromAudioFile(AudioFileKind::Ogg, srcFolder / "noise.ogg"), Outcome::ReaderFailed);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"noise.ogg\"", "3:Error in ogg file."}));

  activity.lines.clear();
  const auto missing = srcFolder / "missing.opus";
  EXPECT_EQ(service->ExtractFromAudioFile(AudioFileKind::Opus, missing), Outcome::Unreadable);
  // An unreadable file is reported before the start line, so the error is the single entry.
  ASSERT_EQ(activity.lines.size(), 1u);
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Error);
  // rfind with position 0 is a prefix test; what follows the path is left open.
  EXPECT_EQ(activity.lines[0].text.rfind("Error accessing opus file \"" + missing.string() + "\"", 0), 0u)
      << activity.lines[0].text;

  // Cut in the middle: the decoder reports the lost end after many blocks.
  activity.lines.clear();
  MakeFile(srcFolder / "whole.flac", kFlac, {}, 6.0);
  std::vector<std::uint8_t> bytes = test_support::ReadFileBytes(srcFolder / "whole.flac");
  // The first half still decodes, so keys already exist when the end turns out to be lost. They
  // must be thrown away instead of saved as a shorter fingerprint.
  bytes.resize(bytes.size() / 2);
  test_support::WriteFileBytes(srcFolder / "cut.flac", bytes);
  EXPECT_EQ(service->ExtractFromAudioFile(AudioFileKind::Flac, srcFolder / "cut.flac"), Outcome::DecodeFailed);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"2:Extracting fingerprint from \"cut.flac\"",
                                               "4:\"cut.flac\" has errors. No fingerprint created"}));
  EXPECT_EQ(FilesIn(fpFolder), std::vector<std::string>{});
  EXPECT_TRUE(engine.Balanced());
}

}  // namespace
}  // namespace kaz
