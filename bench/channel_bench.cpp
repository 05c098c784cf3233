// The channel's work on the window thread: converting one capture buffer into
// a slot (once every 0.37 s of audio) and the noise fill of a reset.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/bench_fakes.h"
#include "engine/audio_channel.h"

namespace {

using kaz::bench::IdleEngine;
using kaz::bench::NoActivity;
using kaz::bench::SourcelessChannel;

// Args: compatibility mode (0/1), split mode (0 … 2).
void BM_ChannelStore(benchmark::State& state) {
  IdleEngine engine;
  NoActivity activity;
  kaz::SystemClock clock;
  const bool compatibility = state.range(0) != 0;
  const int split = static_cast<int>(state.range(1));
  auto channel = std::make_unique<SourcelessChannel>(
      0, split, "Bench", kaz::ChannelServices{engine, activity, clock, [=] { return compatibility; }});
  channel->Reset();
  const std::size_t bytes = static_cast<std::size_t>(8192) * (compatibility ? 2 : 1) * (split != 0 ? 2 : 1);
  std::vector<std::uint8_t> buffer(bytes);
  for (std::size_t i = 0; i < bytes; ++i) buffer[i] = static_cast<std::uint8_t>(i * 37);
  for (auto _ : state) {
    // The reader keeps pace so that the ring never fills.
    if (!channel->Store(buffer.data(), buffer.size())) {
      channel->SetReadSlot((channel->WriteSlot() + 41) % kaz::AudioChannel::kSlots);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ChannelStore)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 2});

void BM_ChannelReset(benchmark::State& state) {
  IdleEngine engine;
  NoActivity activity;
  kaz::SystemClock clock;
  auto channel = std::make_unique<SourcelessChannel>(0, 0, "Bench", kaz::ChannelServices{engine, activity, clock, {}});
  for (auto _ : state) {
    channel->Reset();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ChannelReset);

}  // namespace
