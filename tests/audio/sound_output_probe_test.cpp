// Whether a machine can play sound: a sound card counts when it offers a
// playback device, a capture device alone does not.
#include "audio/sound_output_probe.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace kaz {
namespace {

TEST(SoundOutputProbeTest, OnlyAPlaybackDeviceCountsAsASoundCard) {
  const test_support::TempDir dir{"kaz-snd"};
  EXPECT_FALSE(SoundOutputProbe::HasPlaybackDevice(dir.File("absent")));
  EXPECT_FALSE(SoundOutputProbe::HasPlaybackDevice(dir.Path()));
  for (const char* name : {"controlC0", "pcmC0D0c", "timer", "seq"}) std::ofstream(dir.File(name)) << "";
  EXPECT_FALSE(SoundOutputProbe::HasPlaybackDevice(dir.Path()));
  std::ofstream(dir.File("pcmC1D3p")) << "";
  EXPECT_TRUE(SoundOutputProbe::HasPlaybackDevice(dir.Path()));
}

}  // namespace
}  // namespace kaz
