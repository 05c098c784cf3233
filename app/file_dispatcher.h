#pragma once
// FileDispatcher: acting on a file name handed to the program — on its
// command line, by a second copy of the program, or dropped on the window.
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <vector>

#include "app/extraction_service.h"
#include "app/fingerprint_library.h"
#include "app/settings_model.h"
#include "common/activity_sink.h"
#include "common/clock.h"
#include "common/iwait_dialog.h"

namespace kaz {

// A name is an audio file to fingerprint, a fingerprint file to load, or the
// name of a fingerprint in the fingerprint folder ("Some Song" loads
// "<fingerprint folder>/Some Song.kaf").
//
// Names are file names as the system spells them (UTF-8 here); the
// extension is the text after the last dot of the part after the last "/".
//
// Thread rules: window thread only. A dispatcher exists only once the
// fingerprint memory and the key index exist; names that arrive before are
// the caller's to drop. The Start... members are jobs of the program's
// JobQueue: an audio file is decoded on a worker, the next name follows in a
// later turn of the event loop, and `done` is called on the window thread
// when all is over. The members without Start wait for that with a local
// event loop and are for the top level only (AwaitCompletion).
class FileDispatcher {
 public:
  struct Services {
    IActivitySink& activity;
    const IClock& clock;
  };
  struct UiHooks {
    // The dialog whose Cancel ends a drop between files; null: a drop is
    // not cancelled. Must outlive the dispatcher.
    IWaitDialog* wait = nullptr;
  };
  using Done = std::function<void()>;
  // More dropped names than this defer the key index's ordering to the end.
  static constexpr int kBulkFileCount = 48;

  // All references must outlive the dispatcher.
  FileDispatcher(const Services& services, FingerprintLibrary& library, ExtractionService& extraction,
                 const SettingsModel& settings);

  void SetUiHooks(UiHooks hooks) { hooks_ = std::move(hooks); }

  // By the extension, ignoring case:
  //  .MP3 / .WAV / .FLAC / .OGG / .OPUS
  //               the extraction of that kind of audio file;
  //  .KAF         load the file when it exists, else the file of that name
  //               in the fingerprint folder when that exists, else nothing;
  //  other, none  the name with its extension replaced by (or extended with)
  //               ".kaf" — in the fingerprint folder when the name has no
  //               folder — is loaded when it exists; otherwise
  //               kOnlySupportedAudioFiles ("Only .mp3, .wav, .flac, .ogg
  //               and .opus files are supported for fingerprint extraction",
  //               kind 3).
  // Does not sort the key index. An error raised by loading (a damaged
  // record) is posted with its message (kind 4); nothing is raised.
  void StartDispatchFile(const std::string& name, Done done);
  void DispatchFile(const std::string& name);

  // Dispatches each name in turn, each in a turn of the event loop of its
  // own so that the display catches up between files, then sorts the key
  // index (with its progress dialog) when the number of fingerprints in
  // memory changed.
  void StartDispatchFiles(const std::vector<std::string>& names, Done done);
  void DispatchFiles(const std::vector<std::string>& names);

  // Files dropped on the window: the memory guard (id 10); more than
  // kBulkFileCount names defer the index's ordering to the end; each name is
  // dispatched in turn, and a Cancel of the wait dialog (UiHooks::wait) ends
  // the drop between files; then the index is sorted with its dialog. The
  // engine is not held paused across the drop: each change pauses it for
  // itself, so live recognition goes on while a dropped file is decoded.
  void StartDrop(const std::vector<std::string>& names, Done done);

 private:
  struct Run;
  void Load(const std::filesystem::path& path);
  int FingerprintsInMemory() const;
  void NextName(const std::shared_ptr<Run>& run);

  IActivitySink& activity_;
  const IClock& clock_;
  FingerprintLibrary& library_;
  ExtractionService& extraction_;
  const SettingsModel& settings_;
  UiHooks hooks_;
  // Carries the next name to the next turn; pending turns go with it.
  std::unique_ptr<QObject> turns_ = std::make_unique<QObject>();
};

}  // namespace kaz
