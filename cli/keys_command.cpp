/*
 * Computes the keys of one file and prints them as hex lines. Both input paths, raw samples and
 * decoded audio, push byte chunks of any size into a BlockFeeder, which cuts them into the fixed
 * blocks that StreamKeyer takes. The keys are collected in memory and written only after the whole
 * input has been read, so a failure on the way prints none.
 */
#include "cli/keys_command.h"

#include <cstring>
#include <fstream>
#include <memory>

#include "cli/command_line.h"
#include "cli/command_runner.h"
#include "cli/key_text.h"
#include "create/audio_file_kind.h"
#include "create/file_extractor.h"
#include "fingerprint/key_generator.h"
#include "fingerprint/stream_keyer.h"

namespace kaz::cli {

namespace {

constexpr const char* kUsage =
    "usage: kaziderod-cli keys [--raw] FILE\n"
    "\n"
    "Computes the sub-fingerprints of an audio file as fingerprint extraction does\n"
    "and prints one per line as 8 hex digits. FILE is a WAV or MP3 file (converted\n"
    "to 16-bit mono at 11025 Hz), or with --raw raw little-endian 16-bit mono\n"
    "samples at 11025 Hz.\n";

// With blocks of 4096 samples of 2 bytes each this is 8192 bytes.
constexpr std::uint32_t kBlockBytes = StreamKeyer::kBlockLength * sizeof(std::int16_t);

// Feeds whole blocks of 4096 samples; a trailing partial block gives no keys.
class BlockFeeder {
 public:
  explicit BlockFeeder(KeyGenerator& generator) : keyer_(generator) {}
  // Chunks need not end on a block or even a sample boundary. For two calls with 10000 bytes each,
  // the first keys 8192 and keeps 1808; the second then has 11808, keys another 8192 and keeps
  // 3616.
  void Add(const std::uint8_t* bytes, std::size_t count) {
    std::array<std::int16_t, StreamKeyer::kBlockLength> block;
    pending_.insert(pending_.end(), bytes, bytes + count);
    std::size_t used = 0;
    while (pending_.size() - used >= kBlockBytes) {
      std::memcpy(block.data(), pending_.data() + used, kBlockBytes);
      keyer_.AddBlock(block, keys_);
      used += kBlockBytes;
    }
    // Erasing once after the loop moves the rest to the front a single time, however many blocks
    // were used.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
  }
  const std::vector<std::uint32_t>& Keys() const { return keys_; }

 private:
  StreamKeyer keyer_;
  // Bytes not yet keyed; fewer than kBlockBytes remain between calls to Add.
  std::vector<std::uint8_t> pending_;
  std::vector<std::uint32_t> keys_;
};

std::vector<std::uint32_t> KeysOfRawFile(const std::string& path, KeyGenerator& generator) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open \"" + path + "\"");
  BlockFeeder feeder(generator);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and sets the stream's fail state, yet gcount still
    // tells how many bytes arrived. They must be added before the loop tests the stream, or the
    // end of the file would be lost.
    feeder.Add(reinterpret_cast<const std::uint8_t*>(buffer.data()), static_cast<std::size_t>(in.gcount()));
  }
  return feeder.Keys();
}

std::vector<std::uint32_t> KeysOfAudioFile(const std::string& path, KeyGenerator& generator) {
  // Anything that is not an MP3 file is read as WAV, whose reader tells the
  // user when it is not one either.
  const auto reader = FileExtractor::OpenReader(AudioFileKindOf(path).value_or(AudioFileKind::Wav), path);
  BlockFeeder feeder(generator);
  for (;;) {
    const std::uint32_t filled = reader->FillBuffer();
    feeder.Add(reader->GetBuffer(), filled);
    // A buffer that is not full marks the end of the audio, so its bytes are added before the loop
    // stops.
    if (filled != reader->GetBufferSize()) break;
  }
  return feeder.Keys();
}

}  // namespace

int RunKeysCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  return RunCommand({"keys", kUsage, {}, {"--raw"}}, args, out, err, [&](const CommandLine& line) {
    line.RequirePositional(1, 1);
    const std::string& path = line.Positional()[0];
    KeyGenerator generator;
    const auto keys = line.Has("--raw") ? KeysOfRawFile(path, generator) : KeysOfAudioFile(path, generator);
    WriteKeyLines(out, keys);
    return 0;
  });
}

}  // namespace kaz::cli
