#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "common/condition_variable.h"
#include "common/mutex.h"
#include "common/thread_annotations.h"
#include "history/voice.h"

namespace kaz {

// Speaks the names of newly recognised clips.
//
// `Announce` turns a clip's name into the text to speak and appends it to the
// speech queue; a speech thread, started when none runs, creates a voice and
// speaks the queued texts strictly in order, one at a time, and ends when the
// queue is empty. At most one speech thread runs at any time, and none
// outlives the announcer: its destructor stops and joins it.
//
// Thread rules: `Announce`, `SetEnabled`, `Pending`, `WaitIdle` may be called
// from any thread. The voice factory and the voice run on the speech thread
// (only `IVoice::Interrupt` is called from the destroying thread).
class Announcer {
public:
    // Makes the voice on the speech thread. Returning nullptr or throwing
    // means the voice cannot be created: the thread then ends without
    // speaking, the queue keeps its texts and the next `Announce` starts a
    // thread that tries again.
    using VoiceFactory = std::function<std::unique_ptr<IVoice>()>;
    // Told, on the speech thread and under the queue's lock (so it must not
    // call back into the announcer), why a voice could not be created or a
    // text not be spoken; the same reason is told once until speech works
    // again. Never called once the destructor has begun.
    using FailureSink = std::function<void(const std::string&)>;

    explicit Announcer(VoiceFactory factory, FailureSink onFailure = {});

    // Stops the speech: the queued texts are dropped, a text being spoken is
    // interrupted (IVoice::Interrupt), and the speech thread is joined, so
    // that neither it nor its voice outlives the announcer. A voice without
    // Interrupt finishes the text it speaks first.
    ~Announcer();

    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // The "announce songs via speaker" option; off at construction.
    void SetEnabled(bool enabled);
    bool Enabled() const;

    // The speak request's handler: while enabled, queues the spoken form of
    // the clip's name (see SpokenText) and starts a speech thread if none
    // runs. Does nothing while disabled.
    void Announce(std::string_view clipName);

    // The text spoken for a clip's name: asterisks removed; a name without
    // "-" is otherwise kept as it is. Otherwise the name is lower-cased
    // (A to Z only), underscores become blanks, and it is split at the first
    // "-" into artist and title; the artist part is normalised (dots removed,
    // " feat " and " ft " spelled out, a few artists' names respelled for the
    // voice) and the result is "<title> -.-- by <artist>", each part trimmed
    // of blanks.
    static std::string SpokenText(std::string_view clipName);

    // Texts queued and not yet spoken to the end (the one being spoken
    // included).
    std::size_t Pending() const;

    // Waits until no speech thread runs; false on timeout.
    bool WaitIdle(std::chrono::milliseconds timeout) const;

private:
    struct Shared {
        Shared(VoiceFactory f, FailureSink s) : factory(std::move(f)), onFailure(std::move(s)) {}
        const VoiceFactory factory;
        const FailureSink onFailure;
        mutable Mutex lock;
        mutable ConditionVariable idle;
        std::string lastFailure GUARDED_BY(lock);
        std::deque<std::string> queue GUARDED_BY(lock);
        bool running GUARDED_BY(lock) = false;
        bool stopping GUARDED_BY(lock) = false;
        // The voice while its Speak runs, for the destructor's Interrupt.
        IVoice* speaking GUARDED_BY(lock) = nullptr;
    };

    static void SpeechThread(std::shared_ptr<Shared> shared);
    // Speech thread, with the lock held: tells onFailure of a new reason
    // (an empty one marks success), unless the announcer is being destroyed.
    static void NoteOutcome(Shared& shared, const std::string& failure) REQUIRES(shared.lock);

    std::shared_ptr<Shared> shared_;
    std::atomic<bool> enabled_{false};
    // The last speech thread started; guarded by shared_->lock. An ended one
    // is joined before the next starts and at destruction.
    std::thread thread_;
};

}  // namespace kaz
