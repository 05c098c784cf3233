#pragma once

#include <string>

namespace kaz {

// A text-to-speech voice as the speech thread of the announcer uses it.
//
// Thread rules: a voice is created, used and destroyed on one thread (the
// speech thread); implementations need not be thread-safe.
class IVoice {
public:
    virtual ~IVoice() = default;

    // Speaks `text` (plain UTF-8 text, not markup) and returns when the
    // speech is done. Throws std::runtime_error when the voice refuses it.
    virtual void Speak(const std::string& text) = 0;

    // Drops any speech that the voice itself still has pending, so that the
    // next `Speak` starts at once.
    virtual void Purge() = 0;
};

}  // namespace kaz
