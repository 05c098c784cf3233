// make_demo_audio OUTDIR: writes the demo's sound clips — music-like pieces
// made by the test signal generator — as WAV files and as MP3 files encoded
// by lame (with ID3 tags naming artist and title), and a recording
// (recording/radio.wav) that plays some of them with gaps and noise, one cut
// short, one quieter, and a piece of music that is in no collection; and a
// station's hour (recording/station.wav) in which a jingle that no
// fingerprint knows plays between the songs, for the discovery of clips that
// recur.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "support/demo_recording.h"
#include "support/lame_encoder.h"
#include "support/test_signal.h"
#include "support/wav_file.h"

namespace {

using kaz::test_support::LameOptions;
using kaz::test_support::TestSignal;

struct DemoClip {
  const char* artist;
  const char* title;
  std::uint64_t seed;
  double seconds;
  std::uint32_t sampleRate;
  unsigned channels;
  bool mp3;
};

constexpr DemoClip kClips[] = {
    {"Demo Band", "First Light", 11, 24.0, 44100, 2, false},
    {"Demo Band", "Night Drive", 23, 30.0, 44100, 2, true},
    {"The Generators", "Square Dance", 37, 20.0, 48000, 2, true},
    {"Quartet", "Morning", 41, 18.0, 22050, 1, false},
};

void WriteRecording(const std::filesystem::path& dir) {
  using kaz::test_support::RecordingPart;
  std::vector<kaz::test_support::DemoClipSource> clips;
  for (const DemoClip& clip : kClips) clips.push_back({std::string(clip.artist) + " - " + clip.title, clip.seed, clip.seconds});
  // Clip indexes as in kClips; -1 music in no collection, -2 a gap.
  const std::vector<RecordingPart> parts{
      {-2, 0, 3},   {1, 0, 30},   {-2, 0, 4},  {-1, 0, 15}, {-2, 0, 2},
      {0, 0, 24, 0.4}, {-2, 0, 5}, {2, 0, 11},  {-2, 0, 3},  {3, 2, 16},  {-2, 0, 4},
  };
  const auto recording = kaz::test_support::RenderRecording(clips, parts, 44100, 2, 10.0, 5);
  std::filesystem::create_directories(dir);
  kaz::test_support::WriteWavFile(dir / "radio.wav", recording.audio);
  std::printf("made recording/radio.wav (%.0f s, 44100 Hz, stereo, noise at 10 dB SNR); it plays:\n",
              recording.audio.Seconds());
  for (const auto& played : recording.played)
    std::printf("  %6.1f s - %6.1f s  %s\n", played.begin, played.end, played.name.c_str());
}

// The station: its jingle (6 s, in no collection) before each song, the
// songs of the collection, and music heard once.
void WriteStation(const std::filesystem::path& dir) {
  using kaz::test_support::RecordingPart;
  std::vector<kaz::test_support::DemoClipSource> clips;
  for (const DemoClip& clip : kClips) clips.push_back({std::string(clip.artist) + " - " + clip.title, clip.seed, clip.seconds});
  const int jingle = static_cast<int>(clips.size());
  clips.push_back({"Station jingle (in no collection)", 97, 6.0});
  const std::vector<RecordingPart> parts{
      {-2, 0, 2},  {jingle, 0, 6}, {-2, 0, 1}, {1, 0, 30}, {-2, 0, 2}, {jingle, 0, 6}, {-2, 0, 1},
      {2, 0, 20},  {-2, 0, 2},     {-1, 0, 20}, {-2, 0, 2}, {jingle, 0, 6}, {-2, 0, 1}, {3, 0, 18},
      {-2, 0, 3},
  };
  const auto recording = kaz::test_support::RenderRecording(clips, parts, 44100, 2, 30.0, 7);
  std::filesystem::create_directories(dir);
  kaz::test_support::WriteWavFile(dir / "station.wav", recording.audio);
  std::printf("made recording/station.wav (%.0f s, 44100 Hz, stereo, noise at 30 dB SNR); it plays:\n",
              recording.audio.Seconds());
  for (const auto& played : recording.played)
    std::printf("  %6.1f s - %6.1f s  %s\n", played.begin, played.end, played.name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo_audio OUTDIR\n");
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    for (const DemoClip& clip : kClips) {
      const auto audio = TestSignal(clip.seed).Music(clip.seconds, clip.sampleRate, clip.channels);
      const std::string name = std::string(clip.artist) + " - " + clip.title;
      if (clip.mp3) {
        LameOptions options;
        options.Tags = LameOptions::TagMode::Id3v1AndV2;
        options.Artist = clip.artist;
        options.Title = clip.title;
        // The MP3 is named after the track number only: its clip name comes from the tag.
        const auto wav = dir / (name + ".source.wav");
        MakeMp3(audio, wav, dir / ("track" + std::to_string(clip.seed) + ".mp3"), options);
        std::filesystem::remove(wav);
      } else {
        kaz::test_support::WriteWavFile(dir / (name + ".wav"), audio);
      }
      std::printf("made %s (%.0f s, %u Hz, %s, %s)\n", name.c_str(), clip.seconds, clip.sampleRate,
                  clip.channels == 2 ? "stereo" : "mono", clip.mp3 ? "MP3" : "WAV");
    }
    WriteRecording(dir / "recording");
    WriteStation(dir / "recording");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_demo_audio: %s\n", e.what());
    return 1;
  }
}
