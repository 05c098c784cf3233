#pragma once

#include <string>

namespace kaz {

// A text-to-speech voice as the speech thread of the announcer uses it.
//
// Thread rules: a voice is created, used and destroyed on one thread (the
// speech thread); implementations need not be thread-safe, except for
// `Interrupt`.
class IVoice {
public:
    virtual ~IVoice() = default;

    // Speaks `text` (plain UTF-8 text, not markup) and returns when the
    // speech is done. Throws std::runtime_error when the voice refuses it.
    virtual void Speak(const std::string& text) = 0;

    // Drops any speech that the voice itself still has pending, so that the
    // next `Speak` starts at once.
    virtual void Purge() = 0;

    // Called from another thread while `Speak` may run: makes a running
    // `Speak` return as soon as the voice can. The caller guarantees that
    // the voice is not destroyed during the call. By default the text being
    // spoken is finished.
    virtual void Interrupt() {}
};

}  // namespace kaz
