/*
 * Lets a test put matches into a channel's detection record, step the history by hand and read
 * back what it reported. The test calls Show, then steps the history, whose activity lines,
 * trigger calls and entries end up in the recorder.
 */
#pragma once
// A history over one scripted channel, with a fake clock and a recorder that
// keeps activity lines and trigger moments in one ordered list.
#include <memory>
#include <string>
#include <vector>

#include "app/fake_clock.h"
#include "common/activity_sink.h"
#include "engine/channel_fakes.h"
#include "history/event_fire.h"
#include "history/history_log.h"

namespace kaz::test {

class HistoryRecorder : public IActivitySink, public IEventFire {
 public:
  void PostActivity(const std::string& text, ActivityKind kind, DateTime time) override {
    lines.push_back({text, kind, time});
    // Every kind other than HistoryEntry is labelled "error" here; the true kind is kept in lines.
    events.push_back(Prefix() + (kind == ActivityKind::HistoryEntry ? "entry " : "error ") + text);
  }
  void Fire(int trigger, const PlaceholderList& placeholders) override {
    fired.push_back({trigger, placeholders});
    std::string text = Prefix() + "fire " + std::to_string(trigger);
    // These two triggers must carry the title as their first placeholder, giving for example "t4
    // fire 0 A"; at() throws if the list is empty.
    if (trigger == kTriggerSongDetected || trigger == kTriggerSongLogged) text += " " + placeholders.at(0).second;
    events.push_back(text);
  }
  std::string Prefix() const { return "t" + std::to_string(tick) + " "; }

  struct Line {
    std::string text;
    ActivityKind kind;
    DateTime time;
  };
  struct Fired {
    int trigger;
    PlaceholderList placeholders;
  };
  // Set by the test; left alone, all events read "t0".
  int tick = 0;
  std::vector<std::string> events;
  // Filled by the harness's callback, so entries have no place in the order of events.
  std::vector<HistoryEntry> entries;
  std::vector<Line> lines;
  std::vector<Fired> fired;
};

class HistoryHarness {
 public:
  explicit HistoryHarness(LogSettings settings = {})
      : channel(std::make_unique<ScriptedChannel>(0, 0, "Line In", ChannelServices{engine, recorder, clock, {}})),
        history({channel.get()}, HistoryLogServices{recorder, clock, &recorder,
                                           [this](const HistoryEntry& entry) { recorder.entries.push_back(entry); }},
                std::move(settings)) {}

  // Shows clip `serial` (0: silence) matched at `position` seconds, heard now.
  void Show(std::int64_t serial, float position) { Show(serial, position, clock.now); }
  // The same, heard at `heardAt`.
  void Show(std::int64_t serial, float position, DateTime heardAt) {
    DetectionRecord& d = channel->Recognition().Detection;
    d.Reset();
    if (serial == 0) return;
    d.Serial = serial;
    // Serial 1 gives "A", 2 gives "B".
    d.Title = std::string(1, static_cast<char>('A' + serial - 1));
    d.Position = position;
    d.DetectedAt = heardAt;
  }

  // Declaration order matters: the channel is built from the engine, recorder and clock, and the
  // history from the channel, so the history is also destroyed first.
  StubChannelEngine engine;
  FakeClock clock;
  HistoryRecorder recorder;
  std::unique_ptr<ScriptedChannel> channel;
  HistoryLog history;
};

}  // namespace kaz::test
