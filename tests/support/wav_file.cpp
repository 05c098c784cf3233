/*
 * Builds PCM WAV files in memory and moves whole files between memory and disk for tests.
 * WriteWavFile joins the two halves: WavFileBytes checks the layout and assembles header and
 * samples, and WriteFileBytes puts the result on disk. The Put helpers append to one byte vector,
 * so the order of the calls is the order of the fields in the file. Failures leave as exceptions:
 * invalid_argument for a layout, runtime_error for file access.
 */
#include "support/wav_file.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kaz::test_support {
namespace {

// Lowest byte first, as RIFF wants: 0x01020304 is appended as 04 03 02 01.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void PutId(std::vector<std::uint8_t>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id[i]));
}

}  // namespace

std::vector<std::uint8_t> WavFileBytes(const InterleavedAudio& audio, unsigned bitsPerSample) {
  if ((bitsPerSample != 8 && bitsPerSample != 16) || (audio.Channels != 1 && audio.Channels != 2))
    throw std::invalid_argument("WavFileBytes: unsupported layout");
  const std::uint32_t bytesPerSample = bitsPerSample / 8;
  const auto dataSize = static_cast<std::uint32_t>(audio.Samples.size() * bytesPerSample);
  // RIFF header (12) + fmt chunk (8 + 16) + data chunk header (8) + data.
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataSize);
  PutId(out, "RIFF");
  // The RIFF size leaves out its own id and size field: 44 + dataSize - 8.
  Put32(out, 36 + dataSize);
  PutId(out, "WAVE");
  PutId(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, static_cast<std::uint16_t>(audio.Channels));
  Put32(out, audio.SampleRate);
  Put32(out, audio.SampleRate * audio.Channels * bytesPerSample);
  Put16(out, static_cast<std::uint16_t>(audio.Channels * bytesPerSample));
  Put16(out, static_cast<std::uint16_t>(bitsPerSample));
  PutId(out, "data");
  Put32(out, dataSize);
  for (const std::int16_t s : audio.Samples) {
    // The high byte moves from the signed to the unsigned range: -32768 becomes 0, 0 becomes 128,
    // 32767 becomes 255.
    if (bitsPerSample == 8)
      out.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
    else
      Put16(out, static_cast<std::uint16_t>(s));
  }
  return out;
}

void WriteWavFile(const std::filesystem::path& path, const InterleavedAudio& audio, unsigned bitsPerSample) {
  WriteFileBytes(path, WavFileBytes(audio, bitsPerSample));
}

void WriteFileBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so an error that surfaces only then is still seen by the check
  // below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace kaz::test_support
