#pragma once
// A recording of several clips as a radio would play them: clips of the demo
// collection with gaps between them, one cut short in the middle, one at a
// lower level, noise added at a chosen signal-to-noise ratio, and a piece of
// music that is in no collection. Knows where each clip plays, for tests
// that check what a scan recognised and when.
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_signal.h"

namespace kaz::test_support {

// A clip of the collection: its name and how it is generated.
struct DemoClipSource {
  std::string name;  // "Artist - Title"
  std::uint64_t seed;
  double seconds;
};

struct RecordingPart {
  int clip;            // index into the clips; -1 for music in no collection, -2 for a gap
  double from = 0;     // seconds into the clip where the part starts
  double seconds = 0;  // length of the part
  double gain = 1.0;
};

struct PlayedClip {
  std::string name;
  double begin;  // seconds into the recording
  double end;
  double from;   // seconds into the clip at begin
};

struct DemoRecording {
  InterleavedAudio audio;
  std::vector<PlayedClip> played;  // the collection's clips, in order of playing
};

// Renders the parts at `sampleRate` with `channels`, adding white noise
// `snrDb` below the level of the music (no noise when snrDb <= 0).
DemoRecording RenderRecording(const std::vector<DemoClipSource>& clips, const std::vector<RecordingPart>& parts,
                              std::uint32_t sampleRate, unsigned channels, double snrDb, std::uint64_t noiseSeed);

}  // namespace kaz::test_support
