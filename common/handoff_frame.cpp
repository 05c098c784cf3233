/*
 * Turns messages into bytes and cuts a received byte stream back into messages. The encoders each
 * return a whole string. On the receiving side Append collects pieces of any size and Next takes
 * at most one message per call, so a caller repeats Next until it no longer returns Message. Both
 * work on one buffer, the offset of its first untaken byte and a malformed flag that, once set, is
 * never cleared.
 */
#include "common/handoff_frame.h"

#include <cassert>

namespace kaz {
namespace {

void PutLittleEndian32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The caller must have checked that four bytes follow offset. Going through unsigned char keeps a
// byte of 0x80 or more from being sign-extended into the higher bits.
std::uint32_t GetLittleEndian32(std::string_view bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i)
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
  return value;
}

// Dropping taken bytes only now and then keeps a stream of small messages
// from copying the buffer again and again.
constexpr std::size_t kCompactAfter = 64 * 1024;

}  // namespace

std::string EncodeHandoffCopyData(std::uint32_t tag, std::string_view block) {
  assert(block.size() <= kMaxHandoffBlockSize);
  std::string out;
  out.reserve(kHandoffCopyDataHeaderSize + block.size());
  out += static_cast<char>(HandoffMessageKind::CopyData);
  PutLittleEndian32(out, tag);
  PutLittleEndian32(out, static_cast<std::uint32_t>(block.size()));
  out += block;
  return out;
}

std::string EncodeHandoffActivate() { return std::string(1, static_cast<char>(HandoffMessageKind::Activate)); }

std::string EncodeHandoffAnswer(std::uint32_t result) {
  std::string out;
  PutLittleEndian32(out, result);
  return out;
}

std::optional<std::uint32_t> DecodeHandoffAnswer(std::string_view bytes) {
  if (bytes.size() != kHandoffAnswerSize) return std::nullopt;
  return GetLittleEndian32(bytes, 0);
}

void HandoffFrameDecoder::Append(std::string_view bytes) {
  if (malformed_) return;
  // Pending() never exceeds kMaxBuffered, because this test guards the only place that adds bytes,
  // so the subtraction cannot wrap.
  if (bytes.size() > kMaxBuffered - Pending()) {
    malformed_ = true;
    buffer_.clear();
    buffer_.shrink_to_fit();
    start_ = 0;
    return;
  }
  // Next only moves start_ forward; the bytes it has taken are really removed here.
  if (start_ > 0 && (start_ == buffer_.size() || start_ >= kCompactAfter)) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(bytes);
}

HandoffFrameDecoder::Status HandoffFrameDecoder::Next(HandoffMessage& message) {
  if (malformed_) return Status::Malformed;
  const std::string_view rest = std::string_view(buffer_).substr(start_);
  if (rest.empty()) return Status::NeedMore;
  switch (static_cast<HandoffMessageKind>(static_cast<unsigned char>(rest[0]))) {
    case HandoffMessageKind::Activate:
      message = HandoffMessage{HandoffMessageKind::Activate, 0, {}};
      start_ += 1;
      return Status::Message;
    case HandoffMessageKind::CopyData: {
      if (rest.size() < kHandoffCopyDataHeaderSize) return Status::NeedMore;
      const std::uint32_t size = GetLittleEndian32(rest, 5);
      // Tested before waiting for the block, so an oversized claim is refused once its nine header
      // bytes are in. The break leads to the malformed exit below, as an unknown kind byte does.
      if (size > kMaxHandoffBlockSize) break;
      // The header is known to be complete, so this cannot go below zero. A size of 3 needs 12
      // bytes in all.
      if (rest.size() - kHandoffCopyDataHeaderSize < size) return Status::NeedMore;
      message = HandoffMessage{HandoffMessageKind::CopyData, GetLittleEndian32(rest, 1),
                               std::string(rest.substr(kHandoffCopyDataHeaderSize, size))};
      start_ += kHandoffCopyDataHeaderSize + size;
      return Status::Message;
    }
  }
  malformed_ = true;
  return Status::Malformed;
}

}  // namespace kaz
