/*
 * Checks a pipeline that extracts fingerprints from a list of files on worker threads and hands
 * the results back in list order. The fixture holds samples under file names, MemoryReaders turns
 * them into readers, and Jobs builds the list; the tests then drive the pipeline with Take,
 * Discard and Cancel. Expected keys come from one FileExtractor that runs on the test's own
 * thread. The sample map is shared with the workers, so it has to be filled before a pipeline is
 * built.
 */
#include "create/extraction_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "audio/audio_errors.h"
#include "create/decode_error.h"
#include "create/extraction_test_audio.h"
#include "create/scripted_reader.h"
#include "support/temp_dir.h"

namespace kaz {
namespace {

using JobState = ExtractionPipeline::JobResult::JobState;
using test::kBlock;
using test::KeysOf;
using test::MusicSamples;

// Readers from samples kept in memory under the file's name; a name ending
// in "fail" fails after two blocks, an unknown name cannot be opened.
ReaderFactory MemoryReaders(const std::map<std::string, std::vector<std::int16_t>>& files) {
  // The lambda holds a reference to the map, so the map must outlive the pipeline and stay
  // unchanged while workers run. The reader gets its own copy of the samples, so jobs with the
  // same name do not share a play position.
  return [&files](AudioFileKind, const std::filesystem::path& path) -> std::unique_ptr<AudioReader> {
    const auto it = files.find(path.string());
    if (it == files.end()) throw OpenWavError("Error in wav file.");
    std::optional<std::size_t> failAfter;
    if (path.string().ends_with("fail")) failAfter = 2;
    return std::make_unique<test::ScriptedReader>(it->second, failAfter);
  };
}

class ExtractionPipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) {
      // Lengths differ, so jobs can finish out of list order: clip0 has 5 blocks, clip1 has 8 and
      // clip5 has 20.
      files["clip" + std::to_string(i)] = MusicSamples((5 + 3 * i) * kBlock, 100 + i);
    }
    files["broken.fail"] = MusicSamples(6 * kBlock, 3);
  }

  std::vector<ExtractionPipeline::FileJob> Jobs(const std::vector<std::string>& names) const {
    std::vector<ExtractionPipeline::FileJob> jobs;
    for (const std::string& name : names) jobs.push_back({AudioFileKind::Wav, name, {}});
    return jobs;
  }

  std::map<std::string, std::vector<std::int16_t>> files;
};

TEST_F(ExtractionPipelineTest, ResultsMatchOneExtractorInListOrderForAnyNumberOfWorkers) {
  const std::vector<std::string> names = {"clip0",       "clip1", "missing", "clip2",
                                          "broken.fail", "clip3", "clip4",   "clip5"};
  // What one extractor on this thread gives, file after file.
  FileExtractor reference;
  std::vector<std::vector<std::uint32_t>> expected;
  for (const std::string& name : names) {
    if (!files.contains(name) || name.ends_with("fail")) {
      // An empty entry keeps expected[i] in step with names[i].
      expected.emplace_back();
      continue;
    }
    test::ScriptedReader reader(files.at(name));
    expected.push_back(KeysOf(*reference.Extract(reader).fingerprint));
  }

  for (unsigned workers : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(workers);
    ExtractionPipeline pipeline(Jobs(names), workers, 0, MemoryReaders(files));
    // The pipeline starts no more workers than it has jobs; with eight names, 8 workers still stay
    // 8.
    EXPECT_EQ(pipeline.WorkerCount(), std::min<unsigned>(workers, static_cast<unsigned>(names.size())));
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      ExtractionPipeline::JobResult result = pipeline.Take(i);
      // An error thrown by the factory, before there is a reader, gives ReaderFailed; one thrown
      // later by FillBuffer gives DecodeFailed and arrives wrapped in a DecodeError. Neither stops
      // the jobs that follow.
      if (names[i] == "missing") {
        EXPECT_EQ(result.state, JobState::ReaderFailed);
        EXPECT_THROW(std::rethrow_exception(result.error), OpenWavError);
      } else if (names[i] == "broken.fail") {
        ASSERT_EQ(result.state, JobState::DecodeFailed);
        try {
          std::rethrow_exception(result.error);
        } catch (const DecodeError& e) {
          EXPECT_EQ(e.BlocksRead(), 2u);
        }
      } else {
        ASSERT_EQ(result.state, JobState::Done);
        EXPECT_EQ(result.extraction.blocks, files.at(names[i]).size() / kBlock);
        EXPECT_EQ(KeysOf(*result.extraction.fingerprint), expected[i]);
      }
    }
  }
}

TEST_F(ExtractionPipelineTest, JobWhoseTargetExistsIsNotDecoded) {
  test_support::TempDir dir("kaz-pipeline");
  test_support::WriteFileBytes(dir.File("clip1.kaf"), std::vector<std::uint8_t>{1});
  auto jobs = Jobs({"clip0", "clip1"});
  // This target is not created, so job 0 is decoded; the one-byte file above makes job 1 come back
  // as NotDecoded.
  jobs[0].skipWhenExists = dir.File("clip0.kaf");
  jobs[1].skipWhenExists = dir.File("clip1.kaf");
  ExtractionPipeline pipeline(std::move(jobs), 2, 0, MemoryReaders(files));
  EXPECT_EQ(pipeline.Take(0).state, JobState::Done);
  EXPECT_EQ(pipeline.Take(1).state, JobState::NotDecoded);
}

TEST_F(ExtractionPipelineTest, JobsAreTakenInOrderOnly) {
  ExtractionPipeline pipeline(Jobs({"clip0", "clip1"}), 2, 0, MemoryReaders(files));
  EXPECT_THROW(pipeline.Take(1), std::logic_error);
  EXPECT_THROW(pipeline.WaitDone(1, std::chrono::milliseconds(0)), std::logic_error);
  // Discarding counts as taking: job 0 cannot be taken afterwards and job 1 becomes the next in
  // order. An index past the end of the list is refused in the same way.
  pipeline.Discard(0);
  EXPECT_THROW(pipeline.Take(0), std::logic_error);
  EXPECT_EQ(pipeline.Take(1).state, JobState::Done);
  EXPECT_THROW(pipeline.Take(2), std::logic_error);
}

TEST_F(ExtractionPipelineTest, DiscardedJobsLetTheWorkersRunOn) {
  // One worker that may run one job ahead: every later job waits for the
  // discards before it.
  ExtractionPipeline pipeline(Jobs({"clip5", "clip4", "clip3", "clip0"}), 1, 1, MemoryReaders(files));
  pipeline.Discard(0);
  pipeline.Discard(1);
  pipeline.Discard(2);
  const auto result = pipeline.Take(3);
  ASSERT_EQ(result.state, JobState::Done);
  // clip0 has 5 blocks; the first two give no keys and the other three give 32 each, so 96.
  EXPECT_EQ(result.extraction.fingerprint->KeyCount(), 3 * 32);
}

TEST_F(ExtractionPipelineTest, CancelEndsRunningJobsAndStartsNoFurtherOne) {
  files["long"] = MusicSamples(400 * kBlock, 9);
  ExtractionPipeline pipeline(Jobs({"clip0", "long", "clip1", "clip2"}), 1, 1, MemoryReaders(files));
  EXPECT_EQ(pipeline.Take(0).state, JobState::Done);
  // Cancel must meet a job that is already running, so wait until the reader of job 1 is open. Its
  // 400 blocks, about 149 seconds of audio, keep it busy meanwhile.
  while (!pipeline.WaitOpened(1, std::chrono::milliseconds(50))) {
  }
  pipeline.Cancel();
  EXPECT_TRUE(pipeline.Cancelled());
  // After Cancel the jobs are still taken in order; a job stopped half-way has no fingerprint.
  const auto running = pipeline.Take(1);
  EXPECT_EQ(running.state, JobState::Cancelled);
  EXPECT_FALSE(running.extraction.fingerprint);
  // Never handed out: ends at once, without waiting for anything.
  EXPECT_TRUE(pipeline.WaitDone(2, std::chrono::milliseconds(0)));
  EXPECT_EQ(pipeline.Take(2).state, JobState::Cancelled);
  EXPECT_EQ(pipeline.Take(3).state, JobState::Cancelled);
}

TEST_F(ExtractionPipelineTest, DestroyingAPipelineWithJobsInFlightJoinsItsWorkers) {
  files["long"] = MusicSamples(200 * kBlock, 9);
  for (int round = 0; round < 3; ++round) {
    ExtractionPipeline pipeline(Jobs({"long", "long", "long", "long"}), 3, 0, MemoryReaders(files));
    // Once job 0 is open, the destructor runs with work in progress and nothing taken or
    // discarded. A worker that kept waiting for a Take would make the test hang here.
    EXPECT_TRUE(pipeline.WaitOpened(0, std::chrono::seconds(10)));
  }
}

}  // namespace
}  // namespace kaz
