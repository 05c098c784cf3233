#include "history/announcer.h"

#include <array>
#include <thread>
#include <utility>

#include "common/mutex_lock.h"
#include "history/replace.h"

namespace kaz {

namespace {

struct Respelling {
    std::string_view from;
    std::string_view to;
};

// Applied in this order to the artist part, which is already lower case and
// has no underscores left (so the first row never matches; it stays for
// names that reach this table by other ways). Dots go before the " feat "
// rows so that "feat." and "ft." match as well. The last three rows respell
// artists' names whose symbols the voice would read out.
constexpr std::array<Respelling, 7> kNormalisation{{
    {"_", ""},
    {".", ""},
    {" feat ", " featuring "},
    {" ft ", " featuring "},
    {"ac/dc", "a c d c"},
    {"ke$ha", "kesha"},
    {"p!nk", "pink"},
}};

std::string_view TrimBlanks(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

}  // namespace

Announcer::Announcer(VoiceFactory factory, FailureSink onFailure)
    : shared_(std::make_shared<Shared>(std::move(factory), std::move(onFailure))) {}

Announcer::~Announcer() {
    std::thread thread;
    {
        MutexLock guard(shared_->lock);
        shared_->stopping = true;
        shared_->queue.clear();
        // The speech thread clears `speaking` under this lock before its
        // voice goes, so the voice exists for the whole call.
        if (shared_->speaking != nullptr) shared_->speaking->Interrupt();
        thread = std::move(thread_);
    }
    if (thread.joinable()) thread.join();
}

void Announcer::SetEnabled(bool enabled) { enabled_.store(enabled); }

bool Announcer::Enabled() const { return enabled_.load(); }

std::string Announcer::SpokenText(std::string_view clipName) {
    std::string text;
    text.reserve(clipName.size());
    for (char c : clipName) {
        if (c != '*') text.push_back(c);
    }
    const auto dash = text.find('-');
    if (dash == std::string::npos) return text;

    for (char& c : text) {
        c = (c == '_') ? ' ' : LowerAscii(c);
    }
    std::string artist = text.substr(0, dash);
    for (const auto& row : kNormalisation) {
        ReplaceAllNoCase(artist, row.from, row.to);
    }
    const std::string_view title = std::string_view(text).substr(dash + 1);

    std::string spoken(TrimBlanks(title));
    spoken += " -.-- by ";
    spoken += TrimBlanks(artist);
    return spoken;
}

void Announcer::Announce(std::string_view clipName) {
    if (!enabled_.load()) return;
    std::string text = SpokenText(clipName);
    MutexLock guard(shared_->lock);
    shared_->queue.push_back(std::move(text));
    // Deciding under the same lock as the thread's decision to end means a
    // text appended while the thread finishes is either taken by it or
    // starts a new thread.
    if (!shared_->running && !shared_->stopping) {
        // The previous thread has counted itself out under this lock and
        // touches nothing after that, so joining it here is immediate.
        if (thread_.joinable()) thread_.join();
        shared_->running = true;
        try {
            thread_ = std::thread(SpeechThread, shared_);
        } catch (...) {
            // No thread could be started: the text stays queued for the next
            // announcement.
            shared_->running = false;
        }
    }
}

std::size_t Announcer::Pending() const {
    MutexLock guard(shared_->lock);
    return shared_->queue.size();
}

bool Announcer::WaitIdle(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    MutexLock guard(shared_->lock);
    while (shared_->running && shared_->idle.WaitUntil(shared_->lock, deadline)) {
    }
    return !shared_->running;
}

void Announcer::NoteOutcome(Shared& shared, const std::string& failure) {
    // Once the announcer is gone, so may be whoever listens.
    if (shared.stopping || failure == shared.lastFailure) return;
    shared.lastFailure = failure;
    if (!failure.empty() && shared.onFailure) shared.onFailure(failure);
}

void Announcer::SpeechThread(std::shared_ptr<Shared> shared) {
    auto finish = [&shared] {
        // Called with the lock held.
        shared->lock.AssertHeld();
        shared->running = false;
        shared->idle.NotifyAll();
    };

    MutexLock guard(shared->lock);
    for (;;) {
        if (shared->queue.empty() || shared->stopping) {
            finish();
            return;
        }
        guard.Unlock();
        std::unique_ptr<IVoice> voice;
        std::string failure = "Speech voice could not be created";
        try {
            voice = shared->factory();
        } catch (const std::exception& error) {
            failure = error.what();
            voice.reset();
        } catch (...) {
            voice.reset();
        }
        guard.Lock();
        if (!voice) {
            NoteOutcome(*shared, failure);
            finish();
            return;
        }
        while (!shared->queue.empty() && !shared->stopping) {
            // Only the window side appends and only this thread removes, so
            // the front stays the same text while the lock is released.
            const std::string text = shared->queue.front();
            shared->speaking = voice.get();
            guard.Unlock();
            std::string refusal;
            try {
                voice->Purge();
                voice->Speak(text);
            } catch (const std::exception& error) {
                // A text the voice refuses is dropped like a spoken one, so
                // that one bad name cannot block the queue.
                refusal = error.what();
            } catch (...) {
                refusal = "Speech failed";
            }
            guard.Lock();
            shared->speaking = nullptr;
            NoteOutcome(*shared, refusal);
            // The destructor may have emptied the queue meanwhile.
            if (!shared->queue.empty()) shared->queue.pop_front();
        }
        // The voice goes while this thread still counts as running, so that
        // a new thread never creates a second voice beside it. A text queued
        // meanwhile found the thread running; the outer loop takes it.
        guard.Unlock();
        voice.reset();
        guard.Lock();
    }
}

}  // namespace kaz
