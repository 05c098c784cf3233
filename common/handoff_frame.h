#pragma once
// The byte stream between a second copy of the program (the sender) and the
// running copy, over a local stream socket.
//
// Sender -> running copy: a sequence of messages.
//
//   +------+------------------+------------------+-------------------+
//   | kind | tag              | size             | block             |
//   | 1    | 4, little-endian | 4, little-endian | size bytes        |
//   +------+------------------+------------------+-------------------+
//   kind 1 (copy data): the argument block (common/handoff_block.h) with the
//          protocol's tag; size is at most kMaxHandoffBlockSize.
//
//   +------+
//   | kind |  kind 2 (activate): bring the running copy to the front; no
//   +------+  further bytes and no answer.
//
// Running copy -> sender: for each copy-data message, in order, the answer
//
//   +------------------+
//   | result           |  1 when the block was accepted; anything else,
//   | 4, little-endian |  or no answer at all, is a refusal.
//   +------------------+
//
// The sender sends at most one copy-data message, waits for its answer, and
// only after an answer of 1 sends the activation. Any other kind byte or a
// size over the limit makes the stream malformed: the receiver refuses it and
// reads no more.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kaz {

// The protocol's tag: the same fixed value in every copy of the program
// ("1DZK" as little-endian bytes).
inline constexpr std::uint32_t kHandoffTag = 0x4B5A4431;

enum class HandoffMessageKind : std::uint8_t {
  CopyData = 1,
  Activate = 2,
};

inline constexpr std::size_t kHandoffCopyDataHeaderSize = 9;  // kind, tag, size
inline constexpr std::size_t kHandoffAnswerSize = 4;
// Far above any command line (which the system limits to a few MiB); keeps a
// stray peer from making the running copy buffer without bound.
inline constexpr std::uint32_t kMaxHandoffBlockSize = 16u << 20;

struct HandoffMessage {
  HandoffMessageKind kind = HandoffMessageKind::Activate;
  // Copy data only.
  std::uint32_t tag = 0;
  std::string block;
};

// The copy-data message. Precondition: block.size() <= kMaxHandoffBlockSize.
std::string EncodeHandoffCopyData(std::uint32_t tag, std::string_view block);
std::string EncodeHandoffActivate();
std::string EncodeHandoffAnswer(std::uint32_t result);
// The result in an answer of exactly kHandoffAnswerSize bytes; nullopt for
// any other length.
std::optional<std::uint32_t> DecodeHandoffAnswer(std::string_view bytes);

// Cuts the sender's byte stream, as it arrives in pieces of any size, into
// messages. The bytes are outside input: every size is checked before it is
// used, and no input grows the buffer beyond kMaxBuffered.
//
// Not thread-safe; one decoder per connection.
class HandoffFrameDecoder {
 public:
  enum class Status {
    NeedMore,   // no whole message waits; append more bytes
    Message,    // a message was taken off the front
    Malformed,  // the stream cannot be read on; stays so
  };

  // Two whole messages of the largest size: a sender never has more than a
  // copy-data message and the activation in flight.
  static constexpr std::size_t kMaxBuffered = 2 * (kHandoffCopyDataHeaderSize + kMaxHandoffBlockSize);

  // Adds received bytes. Once more than kMaxBuffered bytes would wait
  // undecoded, the stream is malformed and the bytes are dropped.
  void Append(std::string_view bytes);

  // Takes the next whole message off the front into `message` (left alone
  // unless the status is Message).
  Status Next(HandoffMessage& message);

  // Bytes received and not yet taken as messages: the start of a message
  // that the sender did not finish, when it ends here.
  std::size_t Pending() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  // Offset in buffer_ of the first byte not yet taken.
  std::size_t start_ = 0;
  bool malformed_ = false;
};

}  // namespace kaz
