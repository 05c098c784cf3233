/*
 * Tests the announcer in two parts: the rules that turn a clip name into spoken text, and the
 * queue that hands such texts to a voice on a separate thread. The queue tests plug in a fake
 * voice that records what happens to it in a shared log and can be held inside Speak by a gate. A
 * typical test closes the gate, queues texts behind the one being spoken, opens it and waits until
 * the announcer is idle. The log's mutex guards what test and speech thread share.
 */
#include "history/announcer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace kaz {
namespace {

using namespace std::chrono_literals;

struct SpokenCase {
    const char* name;
    const char* clip;
    const char* spoken;
};

// With a dash, the part before the first one is the artist and the rest the title; both are
// lowered and swapped. The first dash counts even inside a word, so "A-ha - Take On Me" splits
// after "A". Without a dash the case is kept and just asterisks and underscores are replaced. A
// lone dash gives two empty parts around the fixed middle.
const std::vector<SpokenCase> kSpokenCases = {
    {"feat_with_dot", "Some Band feat. Other Band - Great Tune",
     "great tune -.-- by some band featuring other band"},
    {"ft_with_dot", "Some Band Ft. Other - Tune", "tune -.-- by some band featuring other"},
    {"feat_needs_blanks", "Featherweight - Song", "song -.-- by featherweight"},
    {"no_dash_kept", "*Hot* Track_No DASH", "Hot Track_No DASH"},
    {"underscores_become_blanks", "Artist_Name_-_Song_Title", "song title -.-- by artist name"},
    {"split_at_first_dash", "A-ha - Take On Me", "ha - take on me -.-- by a"},
    {"dots_only_in_artist", "Dr. Dre - Still D.R.E.", "still d.r.e. -.-- by dr dre"},
    {"asterisks_everywhere", "**Band** - *Song*", "song -.-- by band"},
    {"respelled_artist_title_kept", "P!NK - P!nk Panther", "p!nk panther -.-- by pink"},
    {"respelled_inside_artist", "Best of AC/DC Tribute - Back In Black",
     "back in black -.-- by best of a c d c tribute"},
    {"respelled_third", "Ke$ha feat. Someone - Tik Tok", "tik tok -.-- by kesha featuring someone"},
    {"only_ascii_lowered", "Die \xC3\x84RZTE - Lied", "lied -.-- by die \xC3\x84rzte"},
    {"markup_characters_left_to_voice", "Simon & Garfunkel - <The Boxer>",
     "<the boxer> -.-- by simon & garfunkel"},
    {"dash_only", "-", " -.-- by "},
};

TEST(AnnouncerSpokenText, FollowsTheTextRules) {
    for (const auto& c : kSpokenCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Announcer::SpokenText(c.clip), c.spoken);
    }
}

// What the fake voices saw, shared by every voice one announcer creates.
struct VoiceLog {
    // Guards the fields below. std::mutex is not recursive, so a test holding it must not call
    // OpenGate, Failures or Spoken, which lock it themselves.
    std::mutex lock;
    std::vector<std::string> calls;  // "purge" and "speak:<text>" in order
    std::vector<std::string> spoken;
    int created = 0;
    int alive = 0;
    // This and maxSpeaking keep the highest value reached, so an overlap in the middle of a test
    // still shows at its end.
    int maxAlive = 0;
    int speaking = 0;
    int maxSpeaking = 0;

    // While closed, Speak blocks, so the test can queue texts behind it.
    std::condition_variable gateChanged;
    bool gateOpen = true;
    bool someoneWaitsAtGate = false;

    void OpenGate() {
        std::lock_guard g(lock);
        gateOpen = true;
        gateChanged.notify_all();
    }
    // Returns false after 5 seconds, so a text that never reaches the voice fails the test and
    // does not hang it. The flag is a dependable sign only while the gate is closed, since Speak
    // clears it as soon as it passes.
    bool WaitForSpeakerAtGate() {
        std::unique_lock g(lock);
        return gateChanged.wait_for(g, 5s, [this] { return someoneWaitsAtGate; });
    }
};

class FakeVoice final : public IVoice {
public:
    FakeVoice(VoiceLog& log, std::string failOn) : log_(log), failOn_(std::move(failOn)) {
        std::lock_guard g(log_.lock);
        ++log_.created;
        log_.maxAlive = std::max(log_.maxAlive, ++log_.alive);
    }
    ~FakeVoice() override {
        std::lock_guard g(log_.lock);
        --log_.alive;
        // The lifetime test waits on this condition for alive to reach 0.
        log_.gateChanged.notify_all();
    }
    void Speak(const std::string& text) override {
        std::unique_lock g(log_.lock);
        // Logged before the gate, so calls lists attempts, while spoken below lists texts that got
        // through.
        log_.calls.push_back("speak:" + text);
        log_.maxSpeaking = std::max(log_.maxSpeaking, ++log_.speaking);
        log_.someoneWaitsAtGate = true;
        log_.gateChanged.notify_all();
        // Waiting releases the mutex, so Interrupt, OpenGate and the test's own reads can go on
        // while a text is held here.
        log_.gateChanged.wait(g, [this] { return log_.gateOpen; });
        log_.someoneWaitsAtGate = false;
        // Counted down before the possible throw, so a refused text does not stay counted as
        // speaking.
        --log_.speaking;
        if (!failOn_.empty() && text == failOn_) throw std::runtime_error("refused");
        log_.spoken.push_back(text);
    }
    void Purge() override {
        std::lock_guard g(log_.lock);
        log_.calls.push_back("purge");
    }
    // Lets a Speak waiting at the gate return.
    void Interrupt() override {
        std::lock_guard g(log_.lock);
        log_.calls.push_back("interrupt");
        // The gate stays open afterwards, so later texts would pass without stopping.
        log_.gateOpen = true;
        log_.gateChanged.notify_all();
    }

private:
    VoiceLog& log_;
    std::string failOn_;
};

class AnnouncerQueue : public ::testing::Test {
protected:
    // The log outlives the announcer, whose threads may still use it.
    VoiceLog log;
    // How many of the next factory calls fail before voices are created again. It is atomic
    // because the factory can run on another thread than the test that sets it.
    std::atomic<int> failuresLeft{0};
    bool throwInsteadOfNull = false;
    std::string failOn;
    Announcer announcer{[this]() -> std::unique_ptr<IVoice> {
        if (failuresLeft.load() > 0) {
            --failuresLeft;
            if (throwInsteadOfNull) throw std::runtime_error("no voice");
            return nullptr;
        }
        // failOn is copied into the voice at this moment, so a test has to set it before the voice
        // is created.
        return std::make_unique<FakeVoice>(log, failOn);
    }, [this](const std::string& reason) {
        std::lock_guard g(log.lock);
        failures.push_back(reason);
    }};
    std::vector<std::string> failures;  // guarded by log.lock

    // Hands out a copy made under the lock, so the caller can compare it without holding the
    // mutex.
    std::vector<std::string> Failures() {
        std::lock_guard g(log.lock);
        return failures;
    }

    std::vector<std::string> Spoken() {
        std::lock_guard g(log.lock);
        return log.spoken;
    }
};

// An announcer starts disabled. The created count shows that the text did not even lead to a
// voice.
TEST_F(AnnouncerQueue, DisabledQueuesNothing) {
    announcer.Announce("Band - Song");
    EXPECT_TRUE(announcer.WaitIdle(5s));
    EXPECT_EQ(announcer.Pending(), 0u);
    std::lock_guard g(log.lock);
    EXPECT_EQ(log.created, 0);
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(AnnouncerQueue, SpeaksInQueueOrderOneAtATimeAndPurgesBeforeEach) {
    announcer.SetEnabled(true);
    log.gateOpen = false;
    announcer.Announce("First - One");
    // Makes sure the first text is inside Speak before the others are announced; without this the
    // count of 3 below would depend on timing.
    ASSERT_TRUE(log.WaitForSpeakerAtGate());
    announcer.Announce("Second - Two");
    announcer.Announce("Third");
    EXPECT_EQ(announcer.Pending(), 3u);  // the one being spoken included
    log.OpenGate();
    ASSERT_TRUE(announcer.WaitIdle(5s));

    EXPECT_EQ(announcer.Pending(), 0u);
    std::lock_guard g(log.lock);
    const std::vector<std::string> expected = {"purge", "speak:one -.-- by first",
                                               "purge", "speak:two -.-- by second",
                                               "purge", "speak:Third"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(log.created, 1);  // texts queued while speaking reuse the running thread
    EXPECT_EQ(log.maxSpeaking, 1);
    // The voice is already destroyed when WaitIdle returns, not merely silent.
    EXPECT_EQ(log.alive, 0);
}

struct VoiceFailureCase {
    const char* name;
    bool throwInsteadOfNull;
};

class AnnouncerVoiceFailure : public AnnouncerQueue,
                              public ::testing::WithParamInterface<VoiceFailureCase> {};

TEST_P(AnnouncerVoiceFailure, QueueKeepsItsTextsUntilAVoiceCanBeCreated) {
    throwInsteadOfNull = GetParam().throwInsteadOfNull;
    failuresLeft = 1;
    announcer.SetEnabled(true);
    announcer.Announce("Band - Kept");
    // Idle means that no speech is under way, not that the queue is empty: the wait succeeds here
    // with one text still pending.
    ASSERT_TRUE(announcer.WaitIdle(5s));
    EXPECT_EQ(announcer.Pending(), 1u);
    EXPECT_TRUE(Spoken().empty());
    EXPECT_EQ(Failures(), (std::vector<std::string>{GetParam().throwInsteadOfNull
                                                        ? "no voice"
                                                        : "Speech voice could not be created"}));

    // A new text prompts the next attempt to create a voice, which now succeeds, and the kept text
    // is spoken first.
    announcer.Announce("Band - Next");
    ASSERT_TRUE(announcer.WaitIdle(5s));
    EXPECT_EQ(announcer.Pending(), 0u);
    EXPECT_EQ(Spoken(), (std::vector<std::string>{"kept -.-- by band", "next -.-- by band"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnouncerVoiceFailure,
                         ::testing::Values(VoiceFailureCase{"factory_returns_null", false},
                                           VoiceFailureCase{"factory_throws", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnnouncerQueue, TextTheVoiceRefusesDoesNotBlockTheQueue) {
    // Compared with the text as the voice receives it, not with the clip name.
    failOn = "bad -.-- by band";
    announcer.SetEnabled(true);
    log.gateOpen = false;
    // The queue becomes bad, bad, good, bad. The first two refusals form one run and the last
    // another, so three refusals give two reports. The gate holds the first until the rest is
    // queued, so that they follow one another as planned.
    announcer.Announce("Band - Bad");
    ASSERT_TRUE(log.WaitForSpeakerAtGate());
    announcer.Announce("Band - Bad");
    announcer.Announce("Band - Good");
    announcer.Announce("Band - Bad");
    log.OpenGate();
    ASSERT_TRUE(announcer.WaitIdle(5s));
    EXPECT_EQ(announcer.Pending(), 0u);
    EXPECT_EQ(Spoken(), (std::vector<std::string>{"good -.-- by band"}));
    // Told once per run of failures, again after speech worked in between.
    EXPECT_EQ(Failures(), (std::vector<std::string>{"refused", "refused"}));
}

// Producers race with the speech thread deciding to end: every text must be
// spoken exactly once, each producer's texts in its order, and never two
// voices at once.
// The speech thread and its voice end with the announcer: the text being
// spoken is interrupted, the rest of the queue dropped, the thread joined.
TEST(AnnouncerLifetime, TheSpeechThreadEndsWithTheAnnouncer) {
    VoiceLog log;
    log.gateOpen = false;
    auto announcer = std::make_unique<Announcer>([&log] { return std::make_unique<FakeVoice>(log, ""); });
    announcer->SetEnabled(true);
    announcer->Announce("First");
    announcer->Announce("Second");
    ASSERT_TRUE(log.WaitForSpeakerAtGate());

    // Speak is held at the closed gate, so the thread can end here only if the announcer calls
    // Interrupt, which opens it.
    announcer.reset();
    int aliveAfter = 0;
    {
        std::lock_guard g(log.lock);
        // Read before the cleanup below opens the gate and waits, so that a voice ended by the
        // cleanup cannot pass for one ended by the announcer.
        aliveAfter = log.alive;
    }
    // Whatever happened, no thread may be left waiting on this log.
    log.OpenGate();
    {
        std::unique_lock g(log.lock);
        log.gateChanged.wait_for(g, 5s, [&log] { return log.alive == 0; });
    }
    EXPECT_EQ(aliveAfter, 0);
    std::lock_guard g(log.lock);
    // "Second" has neither a purge nor a speak entry: it was dropped before reaching the voice.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"purge", "speak:First", "interrupt"}));
}

TEST_F(AnnouncerQueue, TextsQueuedWhileTheThreadEndsAreNeverLost) {
    announcer.SetEnabled(true);
    constexpr int kProducers = 4;
    constexpr int kTexts = 200;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([this, p] {
            for (int i = 0; i < kTexts; ++i) {
                announcer.Announce("P" + std::to_string(p) + " " + std::to_string(i));
                // Giving up the processor now and then lets the queue run empty between texts,
                // which brings about the race with the ending thread.
                if (i % 7 == 0) std::this_thread::yield();
            }
        });
    }
    // Producers must be finished before the wait, or a short pause between two texts could count
    // as idle.
    for (auto& t : producers) t.join();
    ASSERT_TRUE(announcer.WaitIdle(10s));
    EXPECT_EQ(announcer.Pending(), 0u);

    const auto spoken = Spoken();
    ASSERT_EQ(spoken.size(), static_cast<std::size_t>(kProducers * kTexts));
    std::vector<int> next(kProducers, 0);
    for (const auto& text : spoken) {
        // The texts have no dash, so they arrive unchanged, and the character after P is the
        // producer. This reads one digit, so kProducers must not exceed 10.
        const int p = text[1] - '0';
        // Order is checked per producer; texts of different producers may mix freely.
        ASSERT_EQ(text, "P" + std::to_string(p) + " " + std::to_string(next[p])) << "out of order";
        ++next[p];
    }
    std::lock_guard g(log.lock);
    // Several voices may have come and gone, but no two existed at the same time.
    EXPECT_EQ(log.maxAlive, 1);
    EXPECT_EQ(log.maxSpeaking, 1);
}

}  // namespace
}  // namespace kaz
