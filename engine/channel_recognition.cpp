#include "engine/channel_recognition.h"

#include "engine/speed_copy_set.h"

namespace kaz {

// Out of line, where SpeedCopySet is complete.
ChannelRecognition::ChannelRecognition() = default;
ChannelRecognition::~ChannelRecognition() = default;

}  // namespace kaz
