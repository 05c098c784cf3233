#include "history/espeak_voice.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <array>
#include <stdexcept>
#include <utility>

namespace kaz {

namespace {

std::string StatusText(espeak_ng_STATUS status) {
    std::array<char, 512> buffer{};
    espeak_ng_GetStatusCodeMessage(status, buffer.data(), buffer.size());
    buffer.back() = '\0';
    return buffer.data();
}

// The library calls this during a synchronous `espeak_ng_Synthesize`; the
// sink travels as the text's user data, so no global pointer is needed.
int DeliverSamples(short* wav, int count, espeak_EVENT* events) {
    if (wav == nullptr || count <= 0 || events == nullptr || events->user_data == nullptr) return 0;
    const auto& sink = *static_cast<const EspeakVoice::SampleSink*>(events->user_data);
    sink(std::span<const std::int16_t>(reinterpret_cast<const std::int16_t*>(wav),
                                       static_cast<std::size_t>(count)));
    return 0;
}

}  // namespace

EspeakVoice::EspeakVoice() { Initialise(true); }

EspeakVoice::EspeakVoice(SampleSink sink) : sink_(std::move(sink)) {
    if (!sink_) throw std::invalid_argument("Speech voice could not be created: no sample sink");
    Initialise(false);
}

// The library holds one synthesiser for the whole process, and it cannot be
// set up twice: initialising it again restarts its command thread over the
// old one's locks, and terminating a second initialisation blocks for good.
// So the library is initialised once, on first use, and stays so; each voice
// only chooses its output and voice.
static espeak_ng_STATUS InitialiseLibraryOnce() {
    static const espeak_ng_STATUS status = [] {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS result = espeak_ng_Initialize(&context);
        espeak_ng_ClearErrorContext(&context);
        return result;
    }();
    return status;
}

void EspeakVoice::Initialise(bool playback) {
    espeak_ng_STATUS status = InitialiseLibraryOnce();
    if (status != ENS_OK) {
        throw std::runtime_error("Speech voice could not be created: " + StatusText(status));
    }
    const auto mode = playback
        ? static_cast<espeak_ng_OUTPUT_MODE>(ENOUTPUT_MODE_SYNCHRONOUS | ENOUTPUT_MODE_SPEAK_AUDIO)
        : ENOUTPUT_MODE_SYNCHRONOUS;
    status = espeak_ng_InitializeOutput(mode, 0, nullptr);
    if (status == ENS_OK) status = espeak_ng_SetVoiceByName(ESPEAKNG_DEFAULT_VOICE);
    if (status != ENS_OK) {
        throw std::runtime_error("Speech voice could not be created: " + StatusText(status));
    }
    espeak_SetSynthCallback(playback ? nullptr : &DeliverSamples);
    sampleRate_ = espeak_ng_GetSampleRate();
}

// The library stays initialised for the next voice (see InitialiseLibraryOnce).
EspeakVoice::~EspeakVoice() = default;

std::string EspeakVoice::EscapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c); break;
        }
    }
    return out;
}

void EspeakVoice::Speak(const std::string& text) {
    const std::string markup = EscapeMarkup(text);
    // The size counts the terminating zero, as the library expects.
    void* userData = sink_ ? static_cast<void*>(&sink_) : nullptr;
    const espeak_ng_STATUS status =
        espeak_ng_Synthesize(markup.c_str(), markup.size() + 1, 0, POS_CHARACTER, 0,
                             espeakCHARS_UTF8 | espeakSSML, nullptr, userData);
    if (status != ENS_OK) {
        throw std::runtime_error("Speech failed: " + StatusText(status));
    }
}

// Synthesis is synchronous: when Speak returns, the library holds no pending
// speech, so there is nothing to drop. espeak_ng_Cancel is not called on
// purpose: it waits for the library's asynchronous command thread, which
// does not serve a synchronous synthesiser and can block for good after the
// library has been initialised a second time in the process.
void EspeakVoice::Purge() {}

}  // namespace kaz
