#pragma once
// ExtractionService: making fingerprint files from audio files (WAV, MP3,
// FLAC, Ogg Vorbis, Opus) — one
// file, every audio file of the batch folder, or a list of files decoded on
// several threads — and loading them into the fingerprint memory.
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/fingerprint_library.h"
#include "app/settings_model.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/engine_pause.h"
#include "common/iwait_dialog.h"
#include "common/message_box.h"
#include "create/audio_file_kind.h"
#include "create/extraction_pipeline.h"
#include "create/file_extractor.h"

namespace kaz {

// One file's extraction runs these steps:
//  1. the memory guard (id 6); 2. the fingerprint folder must exist (message
//  box otherwise); 3. the source must open for reading (ReportFileError with
//  "wav file", "mp3 file", "flac file", "ogg file" or "opus file" otherwise);
//  4. the clip name (ClipNameOf: WavClipName, Mp3ClipName, TaggedClipName;
//  a file whose tag cannot be read, such as an MP3 of a few bytes, posts
//  "\"<file>\" has errors. No fingerprint created", kind 4); 5. no fingerprint of that name may be in memory (the
//  "Skipping" messages); 6. an existing target <fingerprint folder>/
//  <CleanFileName(clip name)>.kaf is loaded instead of made ("Fingerprint of
//  \"<file>\" has already been calculated", kind 3); 7. "Extracting
//  fingerprint from \"<file>\"" posted (kind 2); 8. the reader is created (its own message, kind 3, on failure); 9-11. the wait
//  dialog shows "Decoding \"<file>\"..." while the file is keyed, with the
//  reader's progress and the dialog's Cancel button; 12. a cancel writes and
//  reports nothing; 13. a decoding failure posts the kind's error message
//  (kind 4; FLAC, Ogg and Opus files report as MP3 files do, with their own
//  kind's name) and writes nothing; 14. a file that gave no key at all
//  (shorter than one key's window, or silence) posts "\"<file>\" is too
//  short to take a fingerprint" (kind 3) and writes nothing; 15. otherwise
//  the fingerprint is written under the clip name (through a temporary file,
//  so no partial file is left behind) and loaded. A target that cannot be
//  written or loaded (step 15) posts the error's message (kind 4) and ends a
//  batch; every other failure is the file's own and a batch goes on.
//  <file> is the source's file name without its folder.
//
// Thread rules: window thread only, like the fingerprint library it fills.
// The reader is made and the file decoded and keyed on a worker thread with a
// generator of its own (ExtractionPipeline), while live recognition goes on:
// the engine is paused only while the new fingerprint enters the memory and
// the index. Every check, message, write and load runs on the window thread;
// it looks at the worker's progress and at the dialog's Cancel every 10 ms
// from the event loop, never from a nested one. The Start... members report
// their end through `done` on the window thread; while one of them runs, no
// other extraction may start (the program's JobQueue sees to that). The
// members without Start wait for it with a local event loop and are for the
// top level only (AwaitCompletion).
class ExtractionService {
 public:
  enum class Outcome {
    Refused,            // memory guard, or no fingerprint folder: nothing done
    Unreadable,         // the source could not be opened (step 3)
    AlreadyInMemory,    // a fingerprint of the clip's name is loaded (step 5)
    AlreadyCalculated,  // the target existed and was loaded (step 6)
    ReaderFailed,       // the reader refused the file (step 8)
    Cancelled,          // the user cancelled the decoding (step 12)
    DecodeFailed,       // decoding failed (step 13)
    Created,            // written and loaded (step 14)
    NameUnreadable,     // the tag could not be read (step 4): reported, a batch goes on
    TooShort,           // decoded, but not one key came out: reported, nothing written
    Aborted,            // target not written or loaded: a batch stops
    Unsupported,        // ExtractFiles only: no audio file kind's extension
  };

  // The front end's services; all must outlive the service.
  struct Services {
    IActivitySink& activity;
    const IClock& clock;
    IWaitDialog& wait;
    IMessageBox& messages;
    // Not used by the extraction itself: the library pauses the engine while
    // a new fingerprint enters the memory. Kept so that every front end hands
    // over the same set of services.
    IEnginePause& engine;
  };

  struct UiHooks {
    // Clears the main window's status text once decoding is over.
    std::function<void()> clearStatusText;
  };
  using OutcomeDone = std::function<void(Outcome)>;
  using BatchDone = std::function<void(std::vector<Outcome>)>;
  using Done = std::function<void()>;

  // library and settings (the two folders) must outlive the service.
  ExtractionService(const Services& services, FingerprintLibrary& library, const SettingsModel& settings);
  ~ExtractionService();
  ExtractionService(const ExtractionService&) = delete;
  ExtractionService& operator=(const ExtractionService&) = delete;

  void SetUiHooks(UiHooks hooks) { hooks_ = std::move(hooks); }
  // Where the audio readers come from; FileExtractor::OpenReader unless
  // set (tests). ExtractFiles calls it on its worker threads.
  void SetReaderFactory(ReaderFactory readers);

  // One audio file of any kind, as handed in by name (command line,
  // hand-off, dropped files). All outcomes are reported to the user; done
  // says which it was. Does not sort the key index.
  void StartExtraction(AudioFileKind kind, const std::filesystem::path& path, OutcomeDone done);
  // StartExtraction of a WAV or MP3 file, waited for (top level only).
  Outcome ExtractFromWav(const std::filesystem::path& path);
  Outcome ExtractFromMp3(const std::filesystem::path& path);
  // The same for a file of any kind, waited for (top level only).
  Outcome ExtractFromAudioFile(AudioFileKind kind, const std::filesystem::path& path);

  // "&Take fingerprint of an audio file...", after the open dialog chose
  // `path`: memory guard (id 4), then by the upper-cased extension the
  // extraction of that kind of file, or kOnlySupportedAudioFiles ("Only
  // .mp3, .wav, .flac, .ogg and .opus files are supported for fingerprint
  // extraction", kind 3); then the key index is
  // sorted with the progress dialog.
  void StartExtractFile(const std::filesystem::path& path, Done done);
  void ExtractFile(const std::filesystem::path& path);

  // "Take fingerprints of &all audio files in batch conversion folder":
  // memory guard (id 9); "There are currently other tasks running" while
  // the wait dialog shows; both folders must exist. Every regular file of the
  // batch folder whose extension is .wav, .mp3, .flac, .ogg or .opus (any
  // case) is extracted, in
  // the byte order of the file names so that runs repeat exactly (the file
  // system's own order differs between runs and machines); other files are
  // skipped silently. A cancel or an abort ends the batch after that file.
  // Then the key index is sorted with the progress dialog.
  void StartExtractBatchFolder(Done done);
  void ExtractBatchFolder();

  // The files in `paths`, in that order, as a batch: each audio file (by its
  // extension, see AudioFileKindOf) is extracted, any other posts
  // kOnlySupportedAudioFiles (kind 3); a cancel or an abort ends the run;
  // then the key index is sorted with the progress dialog. A missing
  // fingerprint folder shows its message box once and nothing else happens.
  //
  // With workers > 1 the files are decoded and keyed on that many threads
  // ahead of the calling thread, which still runs every check, message,
  // write and load in the order of a run with one worker — the messages,
  // the dialog texts and the files written are the same, byte for byte. A
  // cancel stops the decoding of every further file.
  //
  // Returns the outcome of each file handled, in order; files after the
  // one that ended the run have none.
  void StartExtractFiles(const std::vector<std::filesystem::path>& paths, unsigned workers, BatchDone done);
  std::vector<Outcome> ExtractFiles(const std::vector<std::filesystem::path>& paths, unsigned workers);

 private:
  struct BatchEntry {
    std::filesystem::path path;
    std::optional<AudioFileKind> kind;
  };
  struct Batch;
  // One file's extraction between its checks and its end.
  struct Running;

  // Steps 1-6; an outcome when the file ends there.
  std::optional<Outcome> RunChecks(AudioFileKind kind, const std::filesystem::path& path, std::string& clipName);
  // One file; `pipeline` and `job` name the batch's decoding of it (null: a
  // pipeline of its own).
  void StartFile(AudioFileKind kind, const std::filesystem::path& path, ExtractionPipeline* pipeline,
                 std::size_t job, OutcomeDone done);
  // Looks at the worker of the running file; reports and ends it when done.
  void Poll();
  void PollSteps(Running& run);
  // Steps 12-15 on the decoded keys.
  Outcome FinishDecoded(Running& run, ExtractionPipeline::JobResult result);
  void EndFile(Outcome outcome);
  void StartBatch(std::vector<BatchEntry> entries, unsigned workers, bool reportUnsupported, BatchDone done);
  void NextInBatch(const std::shared_ptr<Batch>& batch);
  // True after showing the message box when `folder` is no folder.
  bool FolderMissing(const QString& folder);
  void Post(const std::string& text, ActivityKind kind);
  void ClearStatusText();

  IActivitySink& activity_;
  const IClock& clock_;
  IWaitDialog& wait_;
  IMessageBox& messages_;
  FingerprintLibrary& library_;
  const SettingsModel& settings_;
  UiHooks hooks_;
  ReaderFactory readers_;
  std::unique_ptr<Running> running_;
  // Ticks while a file decodes; owned here, so no tick outlives the service.
  QTimer poll_;
  // Carries the next file of a batch to the next turn of the event loop.
  std::unique_ptr<QObject> turns_;
};

}  // namespace kaz
