#pragma once
// FileDispatcher: acting on a file name handed to the program — on its
// command line, by a second copy of the program, or dropped on the window.
#include <functional>
#include <string>
#include <vector>

#include "app/extraction_service.h"
#include "app/fingerprint_library.h"
#include "app/settings_model.h"
#include "common/activity_sink.h"
#include "common/clock.h"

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
// the caller's to drop.
class FileDispatcher {
 public:
  struct Services {
    IActivitySink& activity;
    const IClock& clock;
  };
  struct UiHooks {
    // Processes pending window events, so that the display catches up
    // between files.
    std::function<void()> processEvents;
  };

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
  // Then pending window events are processed. Does not sort the key index.
  // An error raised by loading (a damaged record) is posted with its message
  // (kind 4); nothing is raised.
  void DispatchFile(const std::string& name);

  // Dispatches each name in turn, then sorts the key index (with its
  // progress dialog) when the number of fingerprints in memory changed.
  void DispatchFiles(const std::vector<std::string>& names);

 private:
  void Load(const std::filesystem::path& path);
  int FingerprintsInMemory() const;

  IActivitySink& activity_;
  const IClock& clock_;
  FingerprintLibrary& library_;
  ExtractionService& extraction_;
  const SettingsModel& settings_;
  UiHooks hooks_;
};

}  // namespace kaz
