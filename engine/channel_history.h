#pragma once
// IChannelHistory: what a channel tells the song history when it is switched
// on or off. The history takes the engine lock itself; the channel may call it
// while holding the lock (the lock is re-entrant).
namespace kaz {

class IChannelHistory {
 public:
  virtual ~IChannelHistory() = default;
  // Let the history inspect the channel's detection record now.
  virtual void Step(int channel) = 0;
  // Write the pending history entry of the channel.
  virtual void Flush(int channel) = 0;
};

}  // namespace kaz
