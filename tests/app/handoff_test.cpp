// The hand-off from a second copy of the program to the running copy: the
// argument block, the byte stream, the receiving handler, and both ends over
// a real local socket in a temporary folder.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/dispatcher_fixture.h"
#include "app/fake_message_box.h"
#include "app/file_dispatcher.h"
#include "app/handoff_receiver.h"
#include "app/instance_client.h"
#include "app/instance_server.h"
#include "app/instance_socket_path.h"
#include "app/local_connection.h"
#include "app/qt_application.h"
#include "common/handoff_block.h"
#include "common/handoff_frame.h"
#include "store/fingerprint_file.h"
#include "support/temp_dir.h"
#include "support/wav_file.h"

namespace kaz {
namespace {

using namespace std::string_literals;
using Outcome = InstanceClient::Outcome;

// The bar is added only when text is already there, so no names give an empty string and a single
// name stands alone. Tests use it to note a whole block as one event.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "|") + name;
  return text;
}

// Runs `work` on a thread while this thread serves Qt events, as the running
// copy's window thread does while a second copy talks to it.
template <typename Work>
auto ServeWhile(Work work) {
  // The async policy is needed: a deferred task would not start by itself, wait_for would keep
  // reporting it as deferred, and the loop below would not end.
  auto future = std::async(std::launch::async, std::move(work));
  // A zero wait only polls. Blocking here would leave the server's events unserved while the
  // client on the other thread waits for its answer.
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  // An exception thrown by the work is rethrown here, on the test's own thread.
  return future.get();
}

// Serves events until `done` holds; false when it does not within 10 s.
template <typename Done>
bool ServeUntil(Done done) {
  // The condition is tested before events are served, so one that already holds returns true at
  // once.
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > 10000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Serves events for a moment, for whatever a fault would still deliver.
void Settle() {
  // Runs its full 200 ms whatever happens, so a test that expects nothing more gives an extra
  // event or message time to turn up before it compares.
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 200) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// ----------------------------------------------------------------------------
// The argument block.

TEST(HandoffBlockTest, EachNameEndsWithAZeroByteAndOneMoreEndsTheBlock) {
  const std::vector<std::string> names = {"/music/a.mp3", "Some Song", "b.kaf"};
  const std::string block = BuildHandoffBlock(names);
  // The s suffix keeps the zero bytes inside the string; a plain literal would be cut at the first
  // one. The lengths are 12 + 9 + 5, plus three name endings and the final zero byte: 30 bytes.
  EXPECT_EQ(block, "/music/a.mp3\0Some Song\0b.kaf\0\0"s);
  EXPECT_EQ(block.size(), names[0].size() + names[1].size() + names[2].size() + 4);
}

struct SplitCase {
  const char* name;
  std::string block;
  std::vector<std::string> names;
};

TEST(HandoffBlockTest, SplitsAReceivedBlockIntoItsNames) {
  // An empty name ends the block, so anything behind it is dropped, while a missing final zero
  // byte is forgiven and the last name still counts.
  const std::vector<SplitCase> cases = {
      {"names each with a zero byte, and a final one", "a.mp3\0b.kaf\0\0"s, {"a.mp3", "b.kaf"}},
      {"an empty block: just the final zero byte", "\0"s, {}},
      {"no bytes at all", ""s, {}},
      {"the last name lacks its zero byte", "a.mp3\0b.kaf"s, {"a.mp3", "b.kaf"}},
      {"the last name lacks its zero byte, one name", "Some Song"s, {"Some Song"}},
      {"nothing after an empty name counts", "a\0\0b\0\0"s, {"a"}},
      {"UTF-8 names pass unchanged",
       "/m\xC3\xBAsica/Hopp\xC3\xADpolla.mp3\0\xE6\x97\xA5\xE6\x9C\xAC.kaf\0\0"s,
       {"/m\xC3\xBAsica/Hopp\xC3\xADpolla.mp3", "\xE6\x97\xA5\xE6\x9C\xAC.kaf"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> names = SplitHandoffBlock(c.block);
    EXPECT_EQ(names, c.names);
    // The round trip starts from the split names and not from the case's block, because a block
    // lacking its endings gets them when it is built again.
    EXPECT_EQ(SplitHandoffBlock(BuildHandoffBlock(names)), names);
  }
}

// ----------------------------------------------------------------------------
// The byte stream.

TEST(HandoffFrameTest, MessagesHaveTheirDocumentedBytes) {
  // Tag and size are written low byte first after the kind byte, making a header of nine bytes.
  // The block is joined as a separate literal because a hex escape takes in following hex digits:
  // "\x00a" would be a single character.
  EXPECT_EQ(EncodeHandoffCopyData(kHandoffTag, "a\0\0"s), "\x01\x31\x44\x5A\x4B\x03\x00\x00\x00"s + "a\0\0"s);
  // 0x0105 is 261, large enough to fill two size bytes, so 05 01 00 00 also proves the order of
  // the size bytes.
  EXPECT_EQ(EncodeHandoffCopyData(0x01020304, std::string(0x0105, 'x')),
            "\x01\x04\x03\x02\x01\x05\x01\x00\x00"s + std::string(0x0105, 'x'));
  EXPECT_EQ(EncodeHandoffActivate(), "\x02"s);
  EXPECT_EQ(EncodeHandoffAnswer(1), "\x01\x00\x00\x00"s);
  EXPECT_EQ(DecodeHandoffAnswer("\x01\x00\x00\x00"s), 1u);
  // The lone 1 sits in the highest byte and gives 0x01000000, which a reader of the opposite byte
  // order would take for 1, a take-over. Fewer than four bytes give no answer at all.
  EXPECT_EQ(DecodeHandoffAnswer("\x00\x00\x00\x01"s), 0x01000000u);
  EXPECT_EQ(DecodeHandoffAnswer("\x01\x00\x00"s), std::nullopt);
  EXPECT_EQ(DecodeHandoffAnswer(""s), std::nullopt);
}

TEST(HandoffFrameTest, DecodesAStreamArrivingByteByByte) {
  const std::string block = BuildHandoffBlock({"a.mp3", "b.kaf"});
  const std::string stream = EncodeHandoffCopyData(kHandoffTag, block) + EncodeHandoffActivate();
  HandoffFrameDecoder decoder;
  std::vector<HandoffMessage> messages;
  // The block has 13 bytes and its header 9, so the first message is due at i = 21, the activation
  // at i = 22, and nothing before that.
  for (std::size_t i = 0; i < stream.size(); ++i) {
    decoder.Append(stream.substr(i, 1));
    HandoffMessage message;
    HandoffFrameDecoder::Status status;
    while ((status = decoder.Next(message)) == HandoffFrameDecoder::Status::Message) messages.push_back(message);
    // The loop above drains every whole message, so a partial one must end in NeedMore; Malformed
    // at any split point would mean the decoder judged bytes it did not have yet.
    ASSERT_EQ(status, HandoffFrameDecoder::Status::NeedMore) << "after byte " << i;
    // The copy-data message is whole only with its last block byte.
    EXPECT_EQ(messages.size(), i + 1 < kHandoffCopyDataHeaderSize + block.size() ? 0u
                               : i + 1 < stream.size()                           ? 1u
                                                                                 : 2u);
  }
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].kind, HandoffMessageKind::CopyData);
  EXPECT_EQ(messages[0].tag, kHandoffTag);
  EXPECT_EQ(messages[0].block, block);
  EXPECT_EQ(messages[1].kind, HandoffMessageKind::Activate);
  EXPECT_EQ(decoder.Pending(), 0u);
}

// Makes a header that can claim any size without the bytes behind it. Kind and tag take bytes 0 to
// 4, so the size is overwritten in bytes 5 to 8, low byte first: 10 becomes 0A 00 00 00.
std::string CopyDataHeader(std::uint32_t size) {
  std::string header = EncodeHandoffCopyData(kHandoffTag, "");
  for (int i = 0; i < 4; ++i) header[5 + i] = static_cast<char>(size >> (8 * i));
  return header;
}

struct StreamCase {
  const char* name;
  std::string stream;
  HandoffFrameDecoder::Status status;  // of the first Next
};

TEST(HandoffFrameTest, ReadsOnlyWhatTheFormatAllows) {
  // The limit itself is allowed and waits for its bytes, while one byte more is refused from the
  // header alone, before any of the block is stored. A size of 0 is whole with the header.
  const std::vector<StreamCase> cases = {
      {"kind 0", "\x00"s, HandoffFrameDecoder::Status::Malformed},
      {"an unknown kind", "\x07\x02"s, HandoffFrameDecoder::Status::Malformed},
      {"a block over the limit, before its bytes", CopyDataHeader(kMaxHandoffBlockSize + 1),
       HandoffFrameDecoder::Status::Malformed},
      {"a block of the largest size waits for its bytes", CopyDataHeader(kMaxHandoffBlockSize),
       HandoffFrameDecoder::Status::NeedMore},
      {"a header cut short", "\x01\x31\x44\x5A"s, HandoffFrameDecoder::Status::NeedMore},
      {"a block cut short", CopyDataHeader(10) + "abc", HandoffFrameDecoder::Status::NeedMore},
      {"an empty block", CopyDataHeader(0), HandoffFrameDecoder::Status::Message},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    HandoffFrameDecoder decoder;
    decoder.Append(c.stream);
    HandoffMessage message;
    EXPECT_EQ(decoder.Next(message), c.status);
    if (c.status == HandoffFrameDecoder::Status::Malformed) {
      // A stream that went wrong is never read on, whatever follows.
      decoder.Append(EncodeHandoffActivate());
      EXPECT_EQ(decoder.Next(message), HandoffFrameDecoder::Status::Malformed);
    }
  }
}

TEST(HandoffFrameTest, MoreThanTwoLargestMessagesWaitingIsMalformed) {
  HandoffFrameDecoder decoder;
  // Each byte is a valid activation on its own, so only the amount waiting can make this stream
  // malformed.
  const std::string chunk(1 << 20, '\x02');
  std::size_t appended = 0;
  // Next is not called here, so nothing is taken out and the buffer fills with as many whole
  // chunks as fit; the chunk appended after the loop is the one that passes the limit.
  while (appended + chunk.size() <= HandoffFrameDecoder::kMaxBuffered) {
    decoder.Append(chunk);
    appended += chunk.size();
  }
  EXPECT_EQ(decoder.Pending(), appended);
  decoder.Append(chunk);
  HandoffMessage message;
  EXPECT_EQ(decoder.Next(message), HandoffFrameDecoder::Status::Malformed);
  // The overflow also discards what was waiting, so a sender that floods the stream does not keep
  // the memory in use.
  EXPECT_EQ(decoder.Pending(), 0u);
}

// ----------------------------------------------------------------------------
// The receiving handler, on a real fingerprint library.

class HandoffReceiverTest : public test::DispatcherFixture {
 protected:
  // The dispatcher is passed as a callable and looked up through it; tests below replace it with
  // one that returns null or throws.
  HandoffReceiver receiver{messages, [this] { return &dispatcher; }, jobs};
};

TEST_F(HandoffReceiverTest, ABlockOfAnotherProtocolIsRefusedWithAMessage) {
  MakeKaf(srcFolder / "b.kaf", "b");
  // Flipping one bit gives a wrong tag, while the block is well formed and names a real file, so
  // only the tag can be the reason for the 0.
  EXPECT_EQ(receiver.HandleCopyData(kHandoffTag ^ 1, BuildHandoffBlock({(srcFolder / "b.kaf").string()})), 0);
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Invalid data structure passed in WM_COPYDATA"});
  EXPECT_TRUE(LoadedFrom().empty());
  EXPECT_TRUE(jobs.Idle());
}

TEST_F(HandoffReceiverTest, AnEmptyBlockHandlesNothing) {
  // No names is a success and not an error: the answer is 1, with no job, log line or message.
  EXPECT_EQ(receiver.HandleCopyData(kHandoffTag, "\0"s), 1);
  EXPECT_TRUE(jobs.Idle());
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(LoadedFrom().empty());
}

TEST_F(HandoffReceiverTest, NamedFingerprintsAreLoadedInOrderAndTheIndexSorted) {
  MakeKaf(fpFolder / "Some Song.kaf", "Some Song");
  MakeKaf(srcFolder / "b.kaf", "b");
  // The order is the reverse of the files' creation. One name is a full path, the other a bare
  // name that must be found as "Some Song.kaf" in the fingerprint folder.
  const std::string block = BuildHandoffBlock({(srcFolder / "b.kaf").string(), "Some Song"});
  EXPECT_EQ(receiver.HandleCopyData(kHandoffTag, block), 1);
  // Drains the queue first, so that work the receiver handed to it is done before the library is
  // checked.
  jobs.RunUntilIdle();
  EXPECT_EQ(LoadedFrom(),
            (std::vector<std::string>{(srcFolder / "b.kaf").string(), (fpFolder / "Some Song.kaf").string()}));
  EXPECT_TRUE(library->KeyIndex().Sorted());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(HandoffReceiverTest, BeforeStartUpMadeTheMemoryNamesAreAcceptedAndDropped) {
  MakeKaf(srcFolder / "b.kaf", "b");
  HandoffReceiver early(messages, [] { return nullptr; }, jobs);
  // The 1 means the sender counts this as taken over, although nothing is loaded and no job is
  // left to load the name later.
  EXPECT_EQ(early.HandleCopyData(kHandoffTag, BuildHandoffBlock({(srcFolder / "b.kaf").string()})), 1);
  EXPECT_TRUE(LoadedFrom().empty());
  EXPECT_TRUE(jobs.Idle());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(HandoffReceiverTest, AnErrorIsShownAndRefusesTheHandOff) {
  // The return type is spelled out because a lambda that only throws would be deduced as void. The
  // exception must not leave HandleCopyData: its text is shown and the result becomes 0.
  HandoffReceiver failing(messages, []() -> FileDispatcher* { throw std::runtime_error("Out of memory."); }, jobs);
  EXPECT_EQ(failing.HandleCopyData(kHandoffTag, BuildHandoffBlock({"x.kaf"})), 0);
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Out of memory."});
}

// The whole way: a second copy's names over the socket into the library.
TEST_F(HandoffReceiverTest, ASecondCopysFileIsLoadedByTheRunningCopy) {
  test::EnsureQtApplication();
  MakeKaf(srcFolder / "b.kaf", "b");
  InstanceServer server(
      (dir_.Path() / kInstanceName).string(), messages,
      {[this](std::uint32_t tag, const std::string& block) { return receiver.HandleCopyData(tag, block); }, [] {}});
  ASSERT_TRUE(server.Listen()) << server.ErrorString();
  // The client is given srcFolder as its folder, so the relative "b.kaf" arrives as a full path.
  // The server answers on this thread, hence ServeWhile.
  const Outcome outcome =
      ServeWhile([&] { return InstanceClient(server.SocketPath(), srcFolder).SendToRunningCopy({"b.kaf"}); });
  EXPECT_EQ(outcome, Outcome::TookOver);
  // Checked as soon as the client has its answer, with no RunUntilIdle in between, so the file has
  // to be loaded by then.
  EXPECT_EQ(LoadedFrom(), std::vector<std::string>{(srcFolder / "b.kaf").string()});
}

// ----------------------------------------------------------------------------
// Both ends over a local socket.

class HandoffSocketTest : public ::testing::Test {
 protected:
  // The Qt application must exist before a test makes a server or serves events through
  // QCoreApplication.
  HandoffSocketTest() { test::EnsureQtApplication(); }

  // A server at socketPath whose handler records the names and answers
  // `answer`; peerAllowed as InstanceServer takes it.
  std::unique_ptr<InstanceServer> MakeServer(std::function<bool(uid_t)> peerAllowed = {}) {
    return std::make_unique<InstanceServer>(
        socketPath, messages,
        InstanceServer::Handlers{[this](std::uint32_t tag, const std::string& block) {
                                   // Noted before answer() runs, so a block whose handling fails
                                   // or is refused still shows up in events.
                                   events.push_back("block:" + Joined(SplitHandoffBlock(block)));
                                   // EXPECT and not ASSERT, because a failing ASSERT returns
                                   // without a value, which a lambda returning int does not allow.
                                   EXPECT_EQ(tag, kHandoffTag);
                                   return answer();
                                 },
                                 [this] { events.push_back("activate"); }},
        std::move(peerAllowed));
  }

  Outcome Send(const std::vector<std::string>& names) {
    // The client blocks until it has its outcome, so it runs on the worker thread while this
    // thread acts as the running copy.
    return ServeWhile([&] { return InstanceClient(socketPath, dir.Path()).SendToRunningCopy(names); });
  }

  // Sends raw bytes and, when `answerExpected`, waits for the answer;
  // returns what came back.
  std::string SendRaw(const std::string& bytes, bool answerExpected) {
    return ServeWhile([&] {
      // Local to the lambda, so the connection ends as soon as the bytes are sent, or the answer
      // is received. Tests of cut-off streams depend on that.
      LocalConnection connection = LocalConnection::Connect(socketPath);
      EXPECT_TRUE(connection.IsOpen()) << connection.Error();
      connection.SendAll(bytes);
      return answerExpected ? connection.Receive(kHandoffAnswerSize) : std::string();
    });
  }

  // Declared before socketPath, which is built from it, and destroyed after the other members.
  // Servers are locals of the tests and so are gone before the folder is.
  test_support::TempDir dir{"kaz-handoff"};
  const std::string socketPath = (dir.Path() / kInstanceName).string();
  test::FakeMessageBox messages;
  std::vector<std::string> events;
  std::function<int()> answer = [] { return 1; };
};

TEST_F(HandoffSocketTest, NamesArriveInOrderAndThenTheActivation) {
  const auto server = MakeServer();
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  struct stat status {};
  ASSERT_EQ(::stat(socketPath.c_str(), &status), 0);
  EXPECT_TRUE(S_ISSOCK(status.st_mode));
  // The mask covers the group and other bits: mode 0700 leaves 0, while 0755 would leave 055 and
  // fail.
  EXPECT_EQ(status.st_mode & 077, 0u) << "the socket must be the user's only";

  EXPECT_EQ(Send({"/music/a.mp3", "Some Song", "/fp/b.kaf"}), Outcome::TookOver);
  // Send can return before the activation has been handled, so the test first waits for two events
  // and then settles to catch a third.
  ASSERT_TRUE(ServeUntil([&] { return events.size() >= 2; }));
  Settle();
  EXPECT_EQ(events, (std::vector<std::string>{"block:/music/a.mp3|Some Song|/fp/b.kaf", "activate"}));
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(HandoffSocketTest, WithoutNamesOnlyTheActivationIsSent) {
  const auto server = MakeServer();
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  EXPECT_EQ(Send({}), Outcome::TookOver);
  ASSERT_TRUE(ServeUntil([&] { return !events.empty(); }));
  Settle();
  // Had an empty block been sent as well, a "block:" entry would stand before the activation.
  EXPECT_EQ(events, std::vector<std::string>{"activate"});
}

struct AnswerCase {
  const char* name;
  std::function<int()> answer;
  Outcome outcome;
  std::vector<std::string> events;
  std::vector<std::string> shown;
};

TEST_F(HandoffSocketTest, OnlyAnAnswerOfOneIsATakeOver) {
  // The activation follows only after an answer of 1. With 2, for example, the block is handled
  // but the client reports NoRunningCopy and sends nothing more. A handler that throws has its
  // text shown and counts as a refusal.
  const std::vector<AnswerCase> cases = {
      {"1", [] { return 1; }, Outcome::TookOver, {"block:x.kaf", "activate"}, {}},
      {"0", [] { return 0; }, Outcome::NoRunningCopy, {"block:x.kaf"}, {}},
      {"2", [] { return 2; }, Outcome::NoRunningCopy, {"block:x.kaf"}, {}},
      {"the handler fails",
       []() -> int { throw std::runtime_error("Cannot open file."); },
       Outcome::NoRunningCopy,
       {"block:x.kaf"},
       {"Cannot open file."}},
  };
  const auto server = MakeServer();
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    messages.shown.clear();
    // Takes effect on the server already listening, because its handler looks up this member at
    // each call.
    answer = c.answer;
    EXPECT_EQ(Send({"x.kaf"}), c.outcome);
    // The result is ignored on purpose: if events are missing, the comparison below reports it
    // with the full list.
    ServeUntil([&] { return events.size() >= c.events.size(); });
    Settle();
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(messages.shown, c.shown);
  }
}

TEST_F(HandoffSocketTest, WithoutAServerNoCopyRuns) {
  EXPECT_EQ(Send({}), Outcome::NoRunningCopy);
  EXPECT_EQ(Send({"a.mp3"}), Outcome::NoRunningCopy);
}

// The socket file a copy leaves when it crashes: bound, and nobody listens.
void LeaveStaleSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // A failed ASSERT in this helper returns from the helper only; the calling test goes on.
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less, so that at least one byte of the zeroed address remains to end the path.
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.data(), path.size());
  // Binding creates the socket file and closing the descriptor does not remove it. Without a
  // listen call, connecting to the path is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST_F(HandoffSocketTest, ASocketLeftByACrashedCopyIsReplaced) {
  LeaveStaleSocket(socketPath);
  ASSERT_TRUE(std::filesystem::exists(socketPath));
  // The file exists, yet it must not be mistaken for a running copy: what counts is whether
  // anybody accepts the connection.
  EXPECT_EQ(Send({"a.mp3"}), Outcome::NoRunningCopy);

  const auto server = MakeServer();
  // A plain bind on an existing path fails as already in use, so Listen has to clear the stale
  // file first.
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  EXPECT_EQ(Send({"a.mp3"}), Outcome::TookOver);
  ASSERT_TRUE(ServeUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"block:a.mp3", "activate"}));
}

TEST_F(HandoffSocketTest, ARunningCopysSocketIsLeftAlone) {
  const auto first = MakeServer();
  ASSERT_TRUE(first->Listen()) << first->ErrorString();
  {
    test::FakeMessageBox otherMessages;
    // Confined to this block so that it is destroyed before the send below: neither its failed
    // Listen nor its destructor may remove the first server's socket file.
    InstanceServer second(socketPath, otherMessages, {[](std::uint32_t, const std::string&) { return 1; }, [] {}});
    EXPECT_FALSE(second.Listen());
    EXPECT_FALSE(second.IsListening());
    EXPECT_FALSE(second.ErrorString().empty());
  }
  EXPECT_EQ(Send({"a.mp3"}), Outcome::TookOver);
  ASSERT_TRUE(ServeUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"block:a.mp3", "activate"}));
}

TEST_F(HandoffSocketTest, AConnectionOfAnotherUserIsRefused) {
  std::vector<uid_t> asked;
  // Returning false stands in for a foreign user, since the test can only connect as itself. The
  // asked list is declared before the server that refers to it and so outlives it.
  const auto server = MakeServer([&](uid_t uid) {
    asked.push_back(uid);
    return false;
  });
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  EXPECT_EQ(Send({"a.mp3"}), Outcome::NoRunningCopy);
  Settle();
  // The check receives the connecting process's user id, here the test's own, and is asked exactly
  // once for the connection.
  EXPECT_EQ(asked, std::vector<uid_t>{::geteuid()});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(messages.shown, std::vector<std::string>{"Invalid data structure passed in WM_COPYDATA"});
}

struct RawCase {
  const char* name;
  std::string bytes;
  bool refused;  // answered 0 with the message; else dropped without a word
};

TEST_F(HandoffSocketTest, BadStreamsAreRefusedOrDroppedAndTheServerGoesOn) {
  const std::string answerZero = EncodeHandoffAnswer(0);
  // A stream that breaks the format is answered 0 with the message; one that merely stops early is
  // dropped silently. In "\x07\x02" the valid activation behind the unknown kind must not be
  // carried out.
  const std::vector<RawCase> cases = {
      {"an unknown kind", "\x07"s, true},
      {"an unknown kind before an activation", "\x07\x02"s, true},
      {"a block over the limit", CopyDataHeader(kMaxHandoffBlockSize + 1) + "abc", true},
      {"a header cut short", "\x01\x31\x44"s, false},
      {"a block cut short", CopyDataHeader(10) + "abc", false},
      {"nothing at all", ""s, false},
  };
  const auto server = MakeServer();
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    messages.shown.clear();
    // Only refused cases wait for an answer. An unfinished stream gets none, and it is the
    // sender's closing that ends it.
    EXPECT_EQ(SendRaw(c.bytes, c.refused), c.refused ? answerZero : "");
    Settle();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(messages.shown, c.refused ? std::vector<std::string>{"Invalid data structure passed in WM_COPYDATA"}
                                        : std::vector<std::string>{});
  }
  events.clear();
  // Sent to the same server after all the bad streams, to show that none of them stopped it or
  // left bytes behind for the next connection.
  EXPECT_EQ(Send({"a.mp3"}), Outcome::TookOver);
  ASSERT_TRUE(ServeUntil([&] { return events.size() >= 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"block:a.mp3", "activate"}));
}

TEST_F(HandoffSocketTest, AMessageSentAheadIsHandledAfterTheOneBeforeIt) {
  const auto server = MakeServer();
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  // Both messages go out in one piece, so the activation can already be waiting while the block is
  // being handled; it must neither overtake the block nor get lost.
  const std::string stream = EncodeHandoffCopyData(kHandoffTag, BuildHandoffBlock({"a.mp3"})) + EncodeHandoffActivate();
  for (const bool waitForAnswer : {true, false}) {
    SCOPED_TRACE(waitForAnswer ? "the sender waits for the answer" : "the sender is gone at once");
    events.clear();
    EXPECT_EQ(SendRaw(stream, waitForAnswer), waitForAnswer ? EncodeHandoffAnswer(1) : "");
    // Even when the sender has closed without reading its answer, both whole messages must still
    // be handled.
    ASSERT_TRUE(ServeUntil([&] { return events.size() >= 2; }));
    Settle();
    EXPECT_EQ(events, (std::vector<std::string>{"block:a.mp3", "activate"}));
  }
}

TEST_F(HandoffSocketTest, AHandlerThatServesEventsIsNotEnteredAgain) {
  int depth = 0;
  int deepest = 0;
  // Must live outside the handler. The destructor of a future from std::async waits for its task,
  // and the second client is answered only after the handler has returned, so a local future would
  // lock up.
  std::future<Outcome> second;
  answer = [&] {
    ++depth;
    // Keeps the highest number of calls active at once; a second entry while the first still
    // serves events would make it 2.
    deepest = std::max(deepest, depth);
    // The last event is this call's own block, as the server's handler notes it just before
    // calling answer. Only the first block starts another client, so the second does not start a
    // third.
    if (events.back() == "block:first") {
      // As an extraction does: serve events for a while, long enough for a
      // second copy to connect and send its block.
      second = std::async(std::launch::async,
                          [this] { return InstanceClient(socketPath, dir.Path()).SendToRunningCopy({"second"}); });
      QElapsedTimer waited;
      waited.start();
      while (waited.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Marks where a call finished. Nested handling would give first, second, end, end in place of
    // first, end, second, end.
    events.push_back("end");
    --depth;
    return 1;
  };
  const auto server = MakeServer();
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  EXPECT_EQ(Send({"first"}), Outcome::TookOver);
  // Events must go on being served until the second client is done; calling get() straight away
  // would block the very thread that has to answer it. The valid() test comes first because
  // waiting on an empty future is undefined.
  ASSERT_TRUE(ServeUntil(
      [&] { return second.valid() && second.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
  EXPECT_EQ(second.get(), Outcome::TookOver);
  ASSERT_TRUE(ServeUntil([&] { return std::count(events.begin(), events.end(), "activate") == 2; }));
  EXPECT_EQ(deepest, 1);
  std::vector<std::string> blocks;
  // Activations are left out because when they arrive relative to the other copy's block is not
  // fixed; the order of blocks and their ends is.
  std::copy_if(events.begin(), events.end(), std::back_inserter(blocks),
               [](const std::string& e) { return e != "activate"; });
  EXPECT_EQ(blocks, (std::vector<std::string>{"block:first", "end", "block:second", "end"}));
}

// ----------------------------------------------------------------------------
// The second copy's names.

TEST_F(HandoffSocketTest, RelativeNamesOfExistingFilesBecomeAbsolute) {
  std::filesystem::create_directories(dir.Path() / "sub");
  const std::vector<std::uint8_t> someBytes = {1, 2, 3};
  test_support::WriteFileBytes(dir.Path() / "rel.kaf", someBytes);
  test_support::WriteFileBytes(dir.Path() / "sub" / "in sub.mp3", someBytes);
  const std::string folder = dir.Path().string();
  // Only names of existing regular files in the folder change. The folder "sub" exists but is
  // passed on as given, as are missing names and paths that are already absolute.
  EXPECT_EQ(InstanceClient::AbsoluteNames(
                {"rel.kaf", "Some Song", "sub/in sub.mp3", "missing.mp3", "/abs/x.mp3", "sub"}, dir.Path()),
            (std::vector<std::string>{folder + "/rel.kaf", "Some Song", folder + "/sub/in sub.mp3", "missing.mp3",
                                      "/abs/x.mp3", "sub"}));

  const auto server = MakeServer();
  ASSERT_TRUE(server->Listen()) << server->ErrorString();
  EXPECT_EQ(Send({"rel.kaf", "Some Song"}), Outcome::TookOver);
  // No waiting is needed: the block is noted before the answer goes out, so it is there once Send
  // has returned.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "block:" + folder + "/rel.kaf|Some Song");
}

}  // namespace
}  // namespace kaz
