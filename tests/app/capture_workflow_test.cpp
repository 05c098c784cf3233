// Capture from the live channel: the keys the recognition step computes for
// channel 0 go into the recording, and saving writes them as a fingerprint
// file named after the clip and loads it. The engine here is the real one
// (LiveListening); its audio comes from a fake capture source fed by the
// test, as fast as the engine takes it.
#include "app/capture_workflow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/engine_pause_relay.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_wait_dialog.h"
#include "app/fingerprint_library.h"
#include "app/live_listening.h"
#include "app/qt_application.h"
#include "create/extraction_test_audio.h"
#include "create/file_extractor.h"
#include "engine/channel_fakes.h"
#include "store/fingerprint_file.h"
#include "support/temp_dir.h"

namespace kaz::test {
namespace {

// The step is odd, so no key repeats within a ramp, even when the unsigned sum wraps. Different
// first values give the tests recordings they can tell apart.
std::vector<std::uint32_t> Ramp(int count, std::uint32_t first) {
  std::vector<std::uint32_t> keys;
  for (int i = 0; i < count; ++i) keys.push_back(first + static_cast<std::uint32_t>(i) * 0x01010101u);
  return keys;
}

// Builds the library, the live engine and the workflow on fakes and a temporary folder. The
// workflow starts recordings in the engine's recorder and saves them through the library, so tests
// can look at the file, the memory and the recorder after each call.
class CaptureWorkflowTest : public ::testing::Test {
 protected:
  CaptureWorkflowTest() : settings_(QString::fromStdString(dir_.Path().string())) {
    EnsureQtApplication();
    std::filesystem::create_directories(fpFolder);
    settings_.fingerprintFolder = QString::fromStdString(fpFolder.string() + "/");
    // The library needs an engine pause and the engine needs the library. The relay breaks that
    // circle: the library gets it now, and the engine's host is attached once it exists.
    library = std::make_unique<FingerprintLibrary>(
        FingerprintLibrary::Services{activity, clock, wait, messages, clips, relay, memory}, settings_);
    auto source = std::make_unique<FakeCaptureSource>();
    // Taken before the source is moved into the engine, because Feed delivers samples through it
    // later.
    source_ = source.get();
    live = std::make_unique<LiveListening>(LiveListening::Services{activity, clock, messages, *library, {}},
                                           std::move(source));
    relay.Attach(&live->Host());
    library->SetHitRecords(&live->Host());
    workflow = std::make_unique<CaptureWorkflow>(CaptureWorkflow::Services{messages, wait}, live->Recorder(),
                                                 *library, settings_);
  }

  // The workflow uses the engine's recorder, so it goes first. The engine is closed while the
  // library it was given still exists. Then the library and the relay let go of the host, since
  // the members after them, the engine among them, are destroyed before they are.
  ~CaptureWorkflowTest() override {
    workflow.reset();
    live->Close();
    library->SetHitRecords(nullptr);
    relay.Attach(nullptr);
  }

  // Hands the samples to the channel in capture buffers of 4096 samples and
  // waits after each until the engine has stepped over it, so that the ring
  // never overruns.
  void Feed(const std::vector<std::int16_t>& samples) {
    // A tail shorter than a whole buffer is not delivered, so callers pass a multiple of kBlock.
    for (std::size_t at = 0; at + kBlock <= samples.size(); at += kBlock) {
      std::vector<int> block(samples.begin() + static_cast<std::ptrdiff_t>(at),
                             samples.begin() + static_cast<std::ptrdiff_t>(at + kBlock));
      source_->Deliver(PcmBytes(block));
      WaitForEngine();
    }
  }

  void WaitForEngine() {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      {
        // The lock covers just the reading of the slots. It is released at the end of this inner
        // block, before the sleep, so that the engine can take it and step.
        std::lock_guard lock(live->Host().Server().EngineLock());
        const CaptureChannel& channel = live->Host().Channel();
        // Adding kSlots keeps the difference from going negative once the write slot has wrapped:
        // with the write slot at 0 and the read slot at kSlots - 1 it gives 1.
        const int pending = (channel.WriteSlot() - channel.ReadSlot() + CaptureChannel::kSlots) % CaptureChannel::kSlots;
        // One slot of distance is the state at rest, so waiting for 0 here would run into the time
        // limit.
        if (pending == 1) return;
      }
      // Ends the wait after ten seconds, so a stuck engine fails the test and does not hang it.
      ASSERT_LT(waited.elapsed(), 10000) << "the engine does not step";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  // A recording that holds `keys` as if the engine had appended them.
  std::shared_ptr<ICaptureRecording> RecordingWith(const std::vector<std::uint32_t>& keys) {
    // The recording is still running when it is returned, so a test that passes it straight to
    // Save also relies on Save to stop it.
    auto recording = workflow->StartRecording();
    recording->Fingerprint()->AddKeys(keys);
    return recording;
  }

  std::vector<std::string> FilesInFolder() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fpFolder)) {
      names.push_back(entry.path().filename().string());
    }
    // The directory iterator gives no fixed order, and tests compare the whole list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Gives null for a name that is not loaded. The pointer is borrowed from the slot, so use it
  // before the library changes.
  const IFingerprint* InMemory(const std::string& name) const {
    const int slot = library->SongList().FindByName(name);
    return slot < 0 ? nullptr : library->SongList().Entry(slot)->Fingerprint().get();
  }

  // The order of these members matters: fpFolder and settings_ are built from the path of dir_,
  // and the fakes and the relay must exist before the library that is given them. Destruction runs
  // the other way, so the folder goes last.
  test_support::TempDir dir_{"kaz-capture"};
  const std::filesystem::path fpFolder = dir_.Path() / "fp";
  SettingsModel settings_;
  FakeActivitySink activity;
  FakeClock clock;
  FakeWaitDialog wait;
  FakeMessageBox messages;
  FakeClipView clips;
  FakeMemoryStatus memory;
  EnginePauseRelay relay;
  std::unique_ptr<FingerprintLibrary> library;
  FakeCaptureSource* source_ = nullptr;  // owned by the channel
  std::unique_ptr<LiveListening> live;
  std::unique_ptr<CaptureWorkflow> workflow;
};

// Runs the same samples down two roads, live through the channel and from a WAV file through the
// extractor, and compares the keys. It then saves the captured ones and expects them unchanged in
// the file and in memory.
TEST_F(CaptureWorkflowTest, TenSecondsOfAudioBecomeAFingerprintOfTheStepsKeys) {
  live->Start();
  live->SetChannelActive(true);
  auto recording = workflow->StartRecording();
  // 27 capture buffers: 10.03 s of audio.
  const std::size_t buffers = 27;
  const std::vector<std::int16_t> samples = MusicSamples(buffers * kBlock, 21);
  Feed(samples);
  workflow->StopRecording(recording);
  // Stopping takes the recording out of the recorder, but its keys stay with the object the test
  // holds.
  EXPECT_EQ(live->Recorder().Count(), 0u);

  // One step of 32 keys per buffer: about 10 * 11025 / 128 = 861.
  const std::vector<std::uint32_t> captured = KeysOf(*recording->Fingerprint());
  ASSERT_EQ(captured.size(), buffers * 32);
  // Step k keys the frames across buffers k - 1 and k; a file's keys start
  // with the frames across blocks 2 and 3. Past the very first frame (whose
  // predecessor differs) the two must agree key for key.
  const auto wav = dir_.Path() / "ten.wav";
  WriteAnalysisWav(wav, samples);
  const auto fromFile = FileExtractor().ExtractFile(AudioFileKind::Wav, wav);
  const std::vector<std::uint32_t> extracted = KeysOf(*fromFile.fingerprint);
  // The file road yields two steps fewer: 25 * 32 = 800 keys against 27 * 32 = 864 captured.
  ASSERT_EQ(extracted.size(), (buffers - 2) * 32);
  // The captured steps 0 and 1 have no counterpart in the file, which is 64 keys. One more is
  // dropped on both sides for the differing first frame, leaving 864 - 65 = 799 and 800 - 1 = 799
  // keys.
  const std::vector<std::uint32_t> capturedTail(captured.begin() + 65, captured.end());
  const std::vector<std::uint32_t> extractedTail(extracted.begin() + 1, extracted.end());
  EXPECT_EQ(capturedTail, extractedTail);

  const auto saved = workflow->Save(std::move(recording), "Tape - Ten Seconds");
  ASSERT_TRUE(saved.has_value()) << ::testing::PrintToString(messages.shown);
  EXPECT_EQ(saved->name, "Tape - Ten Seconds");
  EXPECT_EQ(saved->file, fpFolder / "Tape - Ten Seconds.kaf");
  EXPECT_EQ(saved->keyCount, 864);
  EXPECT_GE(saved->slot, 0);
  EXPECT_EQ(KeysOf(*ReadFingerprintFile(saved->file)), captured);
  const IFingerprint* loaded = InMemory("Tape - Ten Seconds");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(KeysOf(*loaded), captured);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(CaptureWorkflowTest, StartChecksComeInOrder) {
  struct Case {
    const char* name;
    bool busy;
    bool channelActive;
    bool answer;
    bool mayStart;
    std::vector<std::string> shown;
    std::vector<std::string> asked;
  };
  const std::string noChannel =
      "There are currently no active channels. \nFingerprints can only be captured from active channels.";
  // The busy row also lacks an active channel, so its single message proves that the busy check
  // comes first and ends the checks. The question is reached only when both checks pass.
  const std::vector<Case> cases = {
      {"busy wins over everything", true, false, true, false, {"There are currently other tasks running"}, {}},
      {"no active channel", false, false, true, false, {noChannel}, {}},
      {"confirmed", false, true, true, true, {}, {"Click OK to start recording."}},
      {"declined", false, true, false, false, {}, {"Click OK to start recording."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    messages.asked.clear();
    messages.answer = c.answer;
    wait.showing = c.busy;
    EXPECT_EQ(workflow->MayStart(c.channelActive), c.mayStart);
    EXPECT_EQ(messages.shown, c.shown);
    EXPECT_EQ(messages.asked, c.asked);
    // MayStart only decides; even a confirmed start leaves the recorder empty until StartRecording
    // is called.
    EXPECT_EQ(live->Recorder().Count(), 0u);
  }
}

TEST_F(CaptureWorkflowTest, TheHeaderKeepsTheNameAsTypedTheFileNameIsCleaned) {
  struct Case {
    std::string typed;
    std::string stored;
    std::string file;
  };
  const std::string long120(120, 'x');
  // Characters such as ":", "?" and "*" become "_" in the file name only. In the last row 100
  // letters and two characters of three bytes make 106 bytes; a third would make 109, over the
  // limit of 108, so it is left out whole.
  const std::vector<Case> cases = {
      {"AC:DC - Live", "AC:DC - Live", "AC_DC - Live.kaf"},
      {"Who? - What*When", "Who? - What*When", "Who_ - What_When.kaf"},
      // The header holds 108 characters; the file is named after them.
      {long120, long120.substr(0, 108), long120.substr(0, 108) + ".kaf"},
      // Names Windows-1252 cannot hold keep their characters: UTF-8, at most
      // 108 bytes of whole characters.
      {"Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC",
       "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC",
       "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC.kaf"},
      {std::string(100, 'y') + "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C",
       std::string(100, 'y') + "\xE6\xBC\xA2\xE5\xAD\x97", std::string(100, 'y') + "\xE6\xBC\xA2\xE5\xAD\x97.kaf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto keys = Ramp(50, 3);
    const auto saved = workflow->Save(RecordingWith(keys), c.typed);
    ASSERT_TRUE(saved.has_value()) << ::testing::PrintToString(messages.shown);
    EXPECT_EQ(saved->name, c.stored);
    EXPECT_EQ(saved->file, fpFolder / c.file);
    // Found by the cleaned file name, yet the name read from its header is the stored one.
    const auto fromFile = ReadFingerprintFile(fpFolder / c.file);
    EXPECT_EQ(fromFile->Name(), c.stored);
    EXPECT_EQ(KeysOf(*fromFile), keys);
    ASSERT_NE(InMemory(c.stored), nullptr);
    EXPECT_EQ(live->Recorder().Count(), 0u);
  }
}

TEST_F(CaptureWorkflowTest, ANameInMemoryGetsTheNewFileButTheMemoryKeepsTheOld) {
  const auto first = Ramp(100, 1);
  ASSERT_TRUE(workflow->Save(RecordingWith(first), "Band - Song").has_value());
  // Differs from the first recording in both length and values, so the checks below cannot mistake
  // one for the other.
  const auto second = Ramp(40, 0x80000000u);

  const auto saved = workflow->Save(RecordingWith(second), "Band - Song");

  ASSERT_TRUE(saved.has_value());
  // Save still succeeds because the file was written; -1 tells that no slot was filled.
  EXPECT_EQ(saved->slot, -1);
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Band - Song.kaf"}));
  EXPECT_EQ(KeysOf(*ReadFingerprintFile(fpFolder / "Band - Song.kaf")), second) << "the file was replaced";
  ASSERT_NE(InMemory("Band - Song"), nullptr);
  EXPECT_EQ(KeysOf(*InMemory("Band - Song")), first) << "the memory keeps the first";
  EXPECT_EQ(library->SongList().NamedCount(), 1);
  EXPECT_EQ(activity.Count("Skipping \"Band - Song.kaf\": \"Band - Song\" already in memory"), 1)
      << ::testing::PrintToString(activity.Texts());
}

TEST_F(CaptureWorkflowTest, ANameThatWouldLoseSomethingIsRefusedBeforeSaving) {
  const std::string long120(120, 'x');
  // In memory: "Band - Song" and the first 108 characters of a long name.
  ASSERT_TRUE(workflow->Save(RecordingWith(Ramp(30, 1)), "Band - Song").has_value());
  ASSERT_TRUE(workflow->Save(RecordingWith(Ramp(30, 2)), long120).has_value());
  // On disk only: a file that saving "Who: What" would replace.
  FingerprintData onDisk;
  // Written without the workflow, so the library does not know this fingerprint and only the look
  // at the disk can find it.
  onDisk.AddKeys(Ramp(30, 3));
  WriteFingerprintFile(onDisk, "Who_ What", fpFolder / "Who_ What.kaf");
  ASSERT_EQ(library->SongList().NamedCount(), 2);
  const std::string long108(108, 'x');
  struct Case {
    std::string name;
    std::string refusal;  // empty: free
  };
  const std::string file = (fpFolder / "Who_ What.kaf").string();
  // The long name has 122 characters but is compared after the cut to 108, where it equals the
  // loaded one. "Who: What" is not in memory, but its cleaned file name is that of the existing
  // file.
  const std::vector<Case> cases = {
      {"Band - Song", "A fingerprint named \"Band - Song\" is already loaded. Please enter another name."},
      {long120 + "yy", "A fingerprint named \"" + long108 + "\" is already loaded. Please enter another name."},
      {"Who: What", "The fingerprint file \"" + file + "\" already exists. Please enter another name."},
      {"Who_ What", "The fingerprint file \"" + file + "\" already exists. Please enter another name."},
      // Names differ by case; so do file names on this system.
      {"band - song", ""},
      {"Band - Other Song", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    const std::optional<std::string> refusal = workflow->RefuseTakenName(c.name);
    if (c.refusal.empty()) {
      // The text after << is evaluated only when the check fails, and then the refusal has a value
      // to show.
      EXPECT_FALSE(refusal.has_value()) << *refusal;
      EXPECT_TRUE(messages.shown.empty());
    } else {
      // The fallback text makes a missing refusal fail as a plain comparison, without reading an
      // empty optional.
      EXPECT_EQ(refusal.value_or("(free)"), c.refusal);
      EXPECT_EQ(messages.shown, std::vector<std::string>{c.refusal});
    }
  }
}

TEST_F(CaptureWorkflowTest, AFileThatCannotBeWrittenIsReportedAndNothingLoaded) {
  struct Case {
    const char* name;
    std::string folder;
    std::function<void()> prepare;
  };
  // The first row has no folder to write into. In the second a directory holds the target's name,
  // so the file cannot take its place; that directory stays for the checks after the loop.
  const std::vector<Case> cases = {
      {"missing folder", (dir_.Path() / "gone").string() + "/", [] {}},
      {"a folder in the way", fpFolder.string() + "/",
       [this] { std::filesystem::create_directories(fpFolder / "Band - Song.kaf"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    // Changed after the workflow was built, so Save has to read the folder from the settings at
    // each call.
    settings_.fingerprintFolder = QString::fromStdString(c.folder);
    c.prepare();
    const auto target = std::filesystem::path(c.folder) / "Band - Song.kaf";

    const auto saved = workflow->Save(RecordingWith(Ramp(20, 9)), "Band - Song");

    EXPECT_FALSE(saved.has_value());
    ASSERT_EQ(messages.shown.size(), 1u);
    // The position argument 0 makes rfind test for a prefix. The system's own text varies, so it
    // is only required not to be empty.
    EXPECT_EQ(messages.shown[0].rfind("Cannot create file \"" + target.string() + "\". ", 0), 0u) << messages.shown[0];
    EXPECT_GT(messages.shown[0].size(), ("Cannot create file \"" + target.string() + "\". ").size())
        << "the system's reason follows";
    EXPECT_EQ(library->SongList().NamedCount(), 0);
    // A failed save ends the recording too; it does not stay in the recorder.
    EXPECT_EQ(live->Recorder().Count(), 0u);
  }
  // The list includes directories, so a temporary file left by the failed write would show up as a
  // second name.
  EXPECT_EQ(FilesInFolder(), (std::vector<std::string>{"Band - Song.kaf"})) << "only the folder in the way";
  EXPECT_TRUE(std::filesystem::is_directory(fpFolder / "Band - Song.kaf"));
}

TEST_F(CaptureWorkflowTest, AnEmptyNameOrAStillRunningRecordingIsHandled) {
  // Passed to Save as a copy of the pointer, so the test can still ask the recording whether it
  // was stopped.
  auto discarded = RecordingWith(Ramp(10, 1));
  EXPECT_FALSE(workflow->Save(discarded, "").has_value());
  EXPECT_EQ(discarded->IsActive(), 0);
  EXPECT_TRUE(FilesInFolder().empty());

  // Saving a recording that was not stopped stops it first.
  auto running = RecordingWith(Ramp(10, 1));
  // The count is 1 and not 2 because the save with the empty name already took the first recording
  // out.
  ASSERT_EQ(live->Recorder().Count(), 1u);
  EXPECT_TRUE(workflow->Save(running, "Band - Song").has_value());
  EXPECT_EQ(running->IsActive(), 0);
  EXPECT_EQ(live->Recorder().Count(), 0u);
  // Covers both saves: the empty name is turned down without a message.
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace kaz::test
