/*
 * Prints measurements of clip discovery on generated streams and asserts nothing, so the output is
 * meant to be read by a person. One test lists the true clip times beside the discovered plays,
 * the other shows how many key bits differ around the start of a repeated clip.
 */
#include <gtest/gtest.h>
#include <cstdio>
#include "discovery_stream.h"
using namespace kaz;
using namespace kaz::test_support;
TEST(Calibration, Print) {
  DiscoveryStream stream(30);
  stream.AddMusic(101, 40); stream.AddClip(7, 10, "clip"); stream.AddMusic(102, 40); stream.AddClip(7, 10, "clip");
  stream.AddMusic(103, 40); stream.AddClip(7, 10, "clip"); stream.AddMusic(104, 200);
  for (int s = 200; s < 210; ++s) stream.AddMusic(s, 30);
  const auto keys = stream.Keys();
  ClipDiscoverer d(DiscoverySettings{});
  const auto events = DiscoverAll(d, keys);
  for (auto& p : stream.Parts()) if (p.label == "clip") std::printf("clip %.2f-%.2f\n", p.begin, p.end);
  for (auto& e : events) {
    auto* c = d.FindClip(e.clipId);
    if (!c) continue;
    auto& pl = c->plays[e.playIndex];
    std::printf("%s id %d play %d %.2f-%.2f\n", e.kind == DiscoveryEvent::Kind::Found ? "found" : "again", e.clipId, e.playIndex,
                DiscoveryStream::Seconds(pl.beginSample), DiscoveryStream::Seconds(pl.endSample));
    if (e.kind == DiscoveryEvent::Kind::Found) std::printf("   first %.2f-%.2f\n", DiscoveryStream::Seconds(c->plays[0].beginSample), DiscoveryStream::Seconds(c->plays[0].endSample));
  }
}
TEST(Calibration, Edges) {
  DiscoveryStream stream(30);
  stream.AddMusic(101, 40); stream.AddClip(7, 10, "clip"); stream.AddMusic(102, 40); stream.AddClip(7, 10, "clip");
  const auto keys = stream.Keys();
  // Turns a time into a key index: keys are 128 samples apart and the first is centred on sample
  // 6272, which is 4224 + 4096 / 2.
  auto key = [](double t) { return (long)((t * 11025 - 6272) / 128); };
  long lag = key(90) - key(40);
  for (long k = key(39); k < key(42.5); k += 4) {
    // Sums differing bits over four neighbouring keys; the printed value is the mean per key, from
    // 0 for equal keys to 32.
    int e = 0; for (int j = 0; j < 4; ++j) e += __builtin_popcount(keys[k + j + lag] ^ keys[k + j]);
    std::printf("%.2f %.1f\n", (6272 + 128.0 * k) / 11025, e / 4.0);
  }
}
