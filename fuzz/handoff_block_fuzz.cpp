// Fuzzes what the running copy reads from a second copy: the argument block
// and the message stream around it. Nothing may crash, and what is read must
// agree with what the writers make of it:
//  - the names split from any block, built into a block again, split into
//    the same names;
//  - the stream decoded in pieces whose sizes come from the input gives the
//    same messages and the same end as the stream decoded whole, and each
//    message encoded again gives exactly the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/handoff_block.h"
#include "common/handoff_frame.h"

namespace {

void CheckBlock(std::string_view bytes) {
  const std::vector<std::string> names = kaz::SplitHandoffBlock(bytes);
  const std::string block = kaz::BuildHandoffBlock(names);
  if (kaz::SplitHandoffBlock(block) != names) std::abort();
}

std::string Encode(const kaz::HandoffMessage& message) {
  return message.kind == kaz::HandoffMessageKind::CopyData ? kaz::EncodeHandoffCopyData(message.tag, message.block)
                                                           : kaz::EncodeHandoffActivate();
}

struct Decoded {
  std::vector<std::string> messages;  // each encoded again
  kaz::HandoffFrameDecoder::Status end;
};

// Decodes `stream`, appending it in pieces of the sizes in `pieces` (cycled;
// empty: all at once).
Decoded DecodeStream(std::string_view stream, std::string_view pieces) {
  kaz::HandoffFrameDecoder decoder;
  Decoded out{{}, kaz::HandoffFrameDecoder::Status::NeedMore};
  std::size_t pos = 0;
  std::size_t piece = 0;
  while (true) {
    kaz::HandoffMessage message;
    out.end = decoder.Next(message);
    if (out.end == kaz::HandoffFrameDecoder::Status::Message) {
      out.messages.push_back(Encode(message));
      continue;
    }
    if (out.end == kaz::HandoffFrameDecoder::Status::Malformed || pos == stream.size()) return out;
    std::size_t size = stream.size() - pos;
    if (!pieces.empty()) size = 1 + static_cast<unsigned char>(pieces[piece++ % pieces.size()]) % 16;
    if (size > stream.size() - pos) size = stream.size() - pos;
    decoder.Append(stream.substr(pos, size));
    pos += size;
  }
}

void CheckStream(std::string_view stream, std::string_view pieces) {
  const Decoded whole = DecodeStream(stream, {});
  const Decoded cut = DecodeStream(stream, pieces);
  if (whole.messages != cut.messages || whole.end != cut.end) std::abort();
  std::string again;
  for (const std::string& message : whole.messages) again += message;
  if (stream.substr(0, again.size()) != again) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckBlock(bytes);
  // The first byte, when there is one, says how many of the last bytes give
  // the piece sizes; the rest is the stream.
  if (bytes.empty()) {
    CheckStream(bytes, {});
    return 0;
  }
  const std::size_t pieceCount = static_cast<unsigned char>(bytes[0]) % 8;
  const std::string_view rest = bytes.substr(1);
  const std::size_t cut = rest.size() > pieceCount ? rest.size() - pieceCount : 0;
  CheckStream(rest.substr(0, cut), rest.substr(cut));
  CheckStream(bytes, {});
  return 0;
}
