#include "engine/channel_recognition.h"

#include "engine/speed_copies.h"

namespace kaz {

// Out of line, where TSpeedCopies is complete.
ChannelRecognition::ChannelRecognition() = default;
ChannelRecognition::~ChannelRecognition() = default;

}  // namespace kaz
