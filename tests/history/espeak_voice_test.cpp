#include "history/espeak_voice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "history/announcer.h"

namespace kaz {
namespace {

struct EscapeCase {
    const char* name;
    const char* text;
    const char* escaped;
};

TEST(EspeakVoiceEscape, MarkupCharactersBecomeEntities) {
    const std::vector<EscapeCase> cases = {
        {"plain", "great tune -.-- by band", "great tune -.-- by band"},
        {"ampersand", "simon & garfunkel", "simon &amp; garfunkel"},
        {"entity_escaped_again", "a &amp; b", "a &amp;amp; b"},
        {"element", "<break time=\"9s\"/>", "&lt;break time=\"9s\"/&gt;"},
        {"utf8_untouched", "die \xC3\x84rzte", "die \xC3\x84rzte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EspeakVoice::EscapeMarkup(c.text), c.escaped);
    }
}

// Synthesises into memory and reports the samples.
std::vector<std::int16_t> Synthesise(const std::string& text, int* sampleRate) {
    std::vector<std::int16_t> samples;
    EspeakVoice voice([&samples](std::span<const std::int16_t> block) {
        samples.insert(samples.end(), block.begin(), block.end());
    });
    *sampleRate = voice.SampleRate();
    voice.Purge();
    voice.Speak(text);
    return samples;
}

// Seconds of the audio whose amplitude is clearly above silence.
double VoicedSeconds(const std::vector<std::int16_t>& samples, int sampleRate) {
    std::size_t loud = 0;
    for (std::int16_t s : samples) {
        if (std::abs(static_cast<int>(s)) > 500) ++loud;
    }
    return static_cast<double>(loud) / sampleRate;
}

TEST(EspeakVoiceSynthesis, SpeaksAnAnnouncementIntoMemory) {
    int rate = 0;
    const auto samples =
        Synthesise(Announcer::SpokenText("Simon & Garfunkel - The Boxer"), &rate);
    ASSERT_GT(rate, 0);
    const double seconds = static_cast<double>(samples.size()) / rate;
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 10.0);
    EXPECT_GT(VoicedSeconds(samples, rate), 0.2);
}

// Unescaped, "<b>" would be a tag and say nothing, and a "&" would break
// the markup; escaped, both are read out, so their audio is longer than
// the words alone.
TEST(EspeakVoiceSynthesis, MarkupCharactersInANameAreSpokenNotObeyed) {
    int rate = 0;
    const auto words = Synthesise("simon garfunkel", &rate);
    const auto withAmpersand = Synthesise("simon & garfunkel", &rate);
    const auto withTag = Synthesise("simon <b> garfunkel", &rate);
    ASSERT_FALSE(words.empty());
    EXPECT_GT(withAmpersand.size(), words.size() + static_cast<std::size_t>(rate) / 10);
    EXPECT_GT(withTag.size(), words.size() + static_cast<std::size_t>(rate) / 10);
}

}  // namespace
}  // namespace kaz
