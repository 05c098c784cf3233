#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "history/voice.h"

namespace kaz {

// A voice on the espeak-ng library with its default voice, volume and rate.
//
// Texts are handed to the synthesiser as SSML markup, so `Speak` escapes the
// markup characters of the text first: a clip's name is always spoken as it
// reads and can never inject markup.
//
// The library keeps one synthesiser for the whole process: at most one
// EspeakVoice may exist at a time, and it must be created, used and destroyed
// on one thread.
class EspeakVoice final : public IVoice {
public:
    // Receives synthesised 16-bit mono samples at SampleRate(), in order.
    using SampleSink = std::function<void(std::span<const std::int16_t>)>;

    // Speaks through the default audio output; `Speak` returns when the
    // sound has been played. Throws std::runtime_error "Speech voice could
    // not be created: ..." when the library or its output cannot be set up.
    EspeakVoice();

    // Synthesises into `sink` instead of playing; `Speak` returns when all
    // samples of the text have been delivered. Same failures as above.
    explicit EspeakVoice(SampleSink sink);

    ~EspeakVoice() override;

    EspeakVoice(const EspeakVoice&) = delete;
    EspeakVoice& operator=(const EspeakVoice&) = delete;

    void Speak(const std::string& text) override;
    // Nothing is ever pending once Speak has returned, so this has nothing
    // to drop.
    void Purge() override;

    // Samples per second of the synthesised audio.
    int SampleRate() const { return sampleRate_; }

    // `text` with "&", "<" and ">" written as the markup entities.
    static std::string EscapeMarkup(std::string_view text);

private:
    void Initialise(bool playback);

    SampleSink sink_;
    int sampleRate_ = 0;
};

}  // namespace kaz
