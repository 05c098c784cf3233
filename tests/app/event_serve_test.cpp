/*
 * Exercises an event table that keeps its entries in an INI store and starts those whose trigger
 * fires. Tests fill the store through Add and Save or by writing raw strings, then call FillList
 * and compare the table with the display list. Slots and list positions are different numbers:
 * Event and Delete take a slot, MoveUp and MoveDown take a list position, and List gives slots in
 * priority order. The fixture owns the store file, the recording starter and the enabled flag, so
 * two serves made in one test share all three.
 */
#include "app/event_serve.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "app/event_reg.h"

namespace kaz {
namespace {

// Records what Fire starts instead of starting it.
class RecordingStarter : public IEventStarter {
 public:
  struct Started {
    std::string name;
    PlaceholderList placeholders;
  };
  void Start(const NamedEvent& event, const PlaceholderList& placeholders) override {
    // Name and placeholders are copied, so the record stays valid after the serve's table changes.
    started.push_back({event.Name, placeholders});
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Started& s : started) names.push_back(s.name);
    return names;
  }
  std::vector<Started> started;
};

class EventServeTest : public ::testing::Test {
 protected:
  QString StoreFile() const { return dir_.filePath("KaZiderOD.conf"); }

  // Stores events directly, bypassing the table, in the store's own layout.
  void StoreRaw(const std::string& name, const QString& event, const QString& hidden, const QString& priority) {
    // The store object dies at the end of the call, which writes its pending changes to the file
    // before a serve reads them.
    QSettings store(StoreFile(), QSettings::IniFormat);
    const QString group = "Events/" + QString::fromStdString(name) + "/";
    // A null QString leaves the key out altogether, while an empty one would be written. The
    // "Missing" cases rely on this difference.
    if (!event.isNull()) store.setValue(group + "Event", event);
    if (!hidden.isNull()) store.setValue(group + "Hidden", hidden);
    if (!priority.isNull()) store.setValue(group + "Priority", priority);
    store.setValue(group + "Command", "cmd " + QString::fromStdString(name));
  }

  std::vector<std::string> ListedNames(const EventServe& serve) const {
    std::vector<std::string> names;
    for (int index : serve.List()) names.push_back(serve.Event(index).Name);
    return names;
  }

  // The lambda reads enabled_ at each call, so a test can flip the flag after the serve is made.
  // It holds the fixture's this pointer, so a serve must not outlive its test.
  EventServe MakeServe() { return EventServe(StoreFile(), starter_, [this] { return enabled_; }); }

  QTemporaryDir dir_;
  RecordingStarter starter_;
  bool enabled_ = true;
};

TEST_F(EventServeTest, SaveThenFillListRestoresEventsOrderedByPriority) {
  EventServe serve = MakeServe();
  // The last field is the priority, and Add sets it itself: these three events get 0, 1 and 2
  // although each passes 0.
  ASSERT_EQ(serve.Add("Log song", {0, "logger %title", false, 0}), EventChange::Done);
  ASSERT_EQ(serve.Add("Web hook", {1, "https://example.org/h?s=%title", true, 0}), EventChange::Done);
  ASSERT_EQ(serve.Add("Idle rec", {2, "recwav -start", true, 0}), EventChange::Done);
  // New events go to the end of the list; move the last one to the top.
  ASSERT_TRUE(serve.MoveUp(2));
  // Both arguments are list positions. The first move gives Log song, Idle rec, Web hook; Idle rec
  // is then at position 1, and this move puts it first. Its slot stays 2 throughout.
  ASSERT_TRUE(serve.MoveUp(1));
  ASSERT_EQ(ListedNames(serve), (std::vector<std::string>{"Idle rec", "Log song", "Web hook"}));
  serve.Save();

  EventServe loaded = MakeServe();
  loaded.FillList();
  ASSERT_EQ(loaded.Count(), 3);
  EXPECT_EQ(ListedNames(loaded), (std::vector<std::string>{"Idle rec", "Log song", "Web hook"}));
  // Slots are matched by name because they differ after loading: Idle rec is in slot 2 here but in
  // slot 0 of the loaded table, which follows the store's alphabetical order.
  for (int i = 0; i < serve.Count(); ++i) {
    const NamedEvent& saved = serve.Event(i);
    bool found = false;
    for (int j = 0; j < loaded.Count(); ++j) {
      if (loaded.Event(j).Name == saved.Name) {
        EXPECT_EQ(loaded.Event(j), saved) << saved.Name;
        found = true;
      }
    }
    EXPECT_TRUE(found) << saved.Name;
  }
}

TEST_F(EventServeTest, SaveRemovesEventsDeletedFromTheTable) {
  EventServe serve = MakeServe();
  ASSERT_EQ(serve.Add("One", {}), EventChange::Done);
  ASSERT_EQ(serve.Add("Two", {}), EventChange::Done);
  serve.Save();
  // This removes "One" from the table only. The second Save has to drop its stored group as well,
  // not just write the events that remain.
  serve.Delete(0);
  serve.Save();
  // A separate EventReg reads the names, so the check sees the store and not the serve's own
  // table.
  EXPECT_EQ(EventReg(StoreFile()).ListNames(), (std::vector<std::string>{"Two"}));
}

TEST_F(EventServeTest, FillListSortsByPriorityAndSkipsOutOfRange) {
  // Stored names enumerate alphabetically: A, B, C, D, E is the table order.
  StoreRaw("A", "0", "0", "2");
  // B and D share priority 0, so the sort has to keep table order among equals.
  StoreRaw("B", "0", "0", "0");
  StoreRaw("C", "0", "0", "7");  // not smaller than Count: loaded, not listed
  StoreRaw("D", "0", "0", "0");  // equal priority: after B, table order
  StoreRaw("E", "0", "0", "-1");
  EventServe serve = MakeServe();
  serve.FillList();
  // With five events the listed priorities run from 0 to 4. C with 7 and E with -1 still take up
  // slots but have no list item.
  EXPECT_EQ(serve.Count(), 5);
  EXPECT_EQ(ListedNames(serve), (std::vector<std::string>{"B", "D", "A"}));
}

TEST_F(EventServeTest, FillListDropsUnsavedChanges) {
  EventServe serve = MakeServe();
  ASSERT_EQ(serve.Add("Kept", {}), EventChange::Done);
  serve.Save();
  ASSERT_EQ(serve.Add("Unsaved", {}), EventChange::Done);
  // Slot 0 is "Kept", so the table now holds just "Unsaved". FillList has to restore the one and
  // drop the other.
  serve.Delete(0);
  serve.FillList();
  EXPECT_EQ(ListedNames(serve), (std::vector<std::string>{"Kept"}));
}

struct BadValueCase {
  const char* name;
  // A null string stands for a key that is absent from the store.
  QString event, hidden, priority;
};

class EventServeBadValueTest : public EventServeTest, public ::testing::WithParamInterface<BadValueCase> {};

TEST_P(EventServeBadValueTest, LoadStopsAtTheBadEventWithTheEntriesReadSoFar) {
  const BadValueCase& c = GetParam();
  StoreRaw("A good", "1", "1", "0");
  // The name sorts between the two good ones, so the load meets it after one good event and before
  // another.
  StoreRaw("B bad", c.event, c.hidden, c.priority);
  StoreRaw("C good", "0", "0", "1");
  EventServe serve = MakeServe();
  // The exception must not empty the table or skip the rebuilding of the list: "A good" stays in
  // both, and "C good" is not reached.
  EXPECT_THROW(serve.FillList(), RegistryError);
  ASSERT_EQ(serve.Count(), 1);
  EXPECT_EQ(serve.Event(0).Name, "A good");
  EXPECT_EQ(ListedNames(serve), (std::vector<std::string>{"A good"}));
}

// "1x" begins with a digit, so reading just the leading number would accept it; the whole text has
// to be a number. 4294967296 is 2^32, one more than 32 bits can hold.
const BadValueCase kBadValues[] = {
    {"EventNotANumber", "two", "0", "1"},   {"EventMissing", QString(), "0", "1"},
    {"HiddenNotANumber", "0", "yes", "1"},  {"HiddenMissing", "0", QString(), "1"},
    {"PriorityNotANumber", "0", "0", "1x"}, {"PriorityMissing", "0", "0", QString()},
    {"PriorityTooBig", "0", "0", "4294967296"},
};
// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Values, EventServeBadValueTest, ::testing::ValuesIn(kBadValues),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventServeTest, MissingCommandReadsAsEmpty) {
  {
    // The inner block ends the writer before the serve opens the same file. Command is the one key
    // left out, and unlike the other three its absence is no error.
    QSettings store(StoreFile(), QSettings::IniFormat);
    store.setValue("Events/Bare/Event", 3);
    store.setValue("Events/Bare/Hidden", 1);
    store.setValue("Events/Bare/Priority", 0);
  }
  EventServe serve = MakeServe();
  serve.FillList();
  ASSERT_EQ(serve.Count(), 1);
  EXPECT_EQ(serve.Event(0), (NamedEvent{"Bare", {3, "", true, 0}}));
}

TEST_F(EventServeTest, LoadAcceptsAtMostOneHundredEvents) {
  {
    EventReg reg(StoreFile());
    // Four-digit numbers make alphabetical and numeric order agree: the names run from E1000 to
    // E1104, and the hundredth is E1099.
    for (int i = 0; i < 105; ++i) reg.WriteEvent("E" + std::to_string(1000 + i), {0, "x", false, i});
  }
  EventServe serve = MakeServe();
  serve.FillList();
  // The surplus events are left out without an exception, unlike a bad value.
  EXPECT_EQ(serve.Count(), EventServe::kCapacity);
  EXPECT_EQ(serve.Event(99).Name, "E1099");
  EXPECT_EQ(serve.Add("More", {}), EventChange::TooManyEvents);
}

TEST_F(EventServeTest, AddRefusesTheTwentyFirstEvent) {
  EventServe serve = MakeServe();
  for (int i = 0; i < EventServe::kAddLimit; ++i) {
    ASSERT_EQ(serve.Add("Event " + std::to_string(i), {}), EventChange::Done) << i;
  }
  EXPECT_EQ(serve.Add("One more", {}), EventChange::TooManyEvents);
  EXPECT_EQ(serve.Count(), EventServe::kAddLimit);
  // Room again after a delete; the new event is listed last with the last priority.
  serve.Delete(3);
  // Deleting closes the gap in the priorities, so the next free one is again kAddLimit - 1.
  ASSERT_EQ(serve.Add("One more", {}), EventChange::Done);
  EXPECT_EQ(serve.Event(serve.List().back()).Name, "One more");
  EXPECT_EQ(serve.Event(serve.List().back()).Data.Priority, EventServe::kAddLimit - 1);
}

TEST_F(EventServeTest, AddAndRenameRefuseBadAndCaseDuplicateNames) {
  EventServe serve = MakeServe();
  ASSERT_EQ(serve.Add("Song Log", {}), EventChange::Done);
  ASSERT_EQ(serve.Add("Other", {}), EventChange::Done);
  const struct {
    const char* name;
    EventChange expected;
  } cases[] = {
      {"", EventChange::BadName},         {"a/b", EventChange::BadName},
      {"x#", EventChange::BadName},       {"song log", EventChange::NameInUse},
      {"SONG LOG", EventChange::NameInUse},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(serve.Add(c.name, {}), c.expected) << c.name;
    // Slot 1 is "Other", so "song log" collides with slot 0 and not with the event's own name.
    EXPECT_EQ(serve.Rename(1, c.name, {}), c.expected) << c.name;
  }
  EXPECT_EQ(serve.Count(), 2);
  EXPECT_EQ(serve.Event(1).Name, "Other");
  // Renaming an event to its own name in another case is allowed.
  EXPECT_EQ(serve.Rename(0, "SONG LOG", {2, "c", true, 9}), EventChange::Done);
  // Rename replaces trigger, command and hidden flag but keeps the priority: 9 was passed and 0
  // remains.
  EXPECT_EQ(serve.Event(0), (NamedEvent{"SONG LOG", {2, "c", true, 0}}));
}

TEST_F(EventServeTest, DeleteClosesPriorityGapAndListFollowsItsEntries) {
  // Table order P2, P0, P1 with those priorities.
  StoreRaw("A", "0", "0", "2");
  StoreRaw("B", "0", "0", "0");
  StoreRaw("C", "0", "0", "1");
  EventServe serve = MakeServe();
  serve.FillList();
  ASSERT_EQ(ListedNames(serve), (std::vector<std::string>{"B", "C", "A"}));

  serve.Delete(2);  // C, priority 1
  ASSERT_EQ(serve.Count(), 2);
  EXPECT_EQ(ListedNames(serve), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(serve.Event(0).Name, "A");
  // A had priority 2, above the deleted 1, and moves down to 1. B with 0 lies below the gap and
  // keeps its value.
  EXPECT_EQ(serve.Event(0).Data.Priority, 1);
  EXPECT_EQ(serve.Event(1).Name, "B");
  EXPECT_EQ(serve.Event(1).Data.Priority, 0);

  serve.Delete(0);  // A: B's list item must now point at slot 0
  EXPECT_EQ(ListedNames(serve), (std::vector<std::string>{"B"}));
  EXPECT_EQ(serve.List(), (std::vector<int>{0}));
}

TEST_F(EventServeTest, MovesExchangePrioritiesAndRefuseAtTheEnds) {
  EventServe serve = MakeServe();
  for (const char* name : {"A", "B", "C"}) ASSERT_EQ(serve.Add(name, {}), EventChange::Done);
  EXPECT_FALSE(serve.MoveUp(0));
  EXPECT_FALSE(serve.MoveDown(2));
  // Positions outside the list, here -1 and one past the end, are refused with false like the
  // moves at its ends.
  EXPECT_FALSE(serve.MoveDown(-1));
  EXPECT_FALSE(serve.MoveUp(3));
  ASSERT_TRUE(serve.MoveDown(0));
  EXPECT_EQ(ListedNames(serve), (std::vector<std::string>{"B", "A", "C"}));
  // A and B swap priorities while their slots stay as they were, which is why the new order
  // survives Save and FillList.
  EXPECT_EQ(serve.Event(0).Data.Priority, 1);
  EXPECT_EQ(serve.Event(1).Data.Priority, 0);
  serve.Save();
  serve.FillList();
  EXPECT_EQ(ListedNames(serve), (std::vector<std::string>{"B", "A", "C"}));
}

TEST_F(EventServeTest, FireStartsMatchingEventsInPriorityOrderWhenEnabled) {
  StoreRaw("A", "0", "0", "2");
  StoreRaw("B", "1", "0", "0");
  StoreRaw("C", "0", "0", "0");
  StoreRaw("D", "0", "0", "0");
  EventServe serve = MakeServe();
  serve.FillList();
  const PlaceholderList placeholders = {{"%title", "Song"}, {"%channel", "Ch 1"}};

  enabled_ = false;
  serve.Fire(kTriggerSongDetected, placeholders);
  EXPECT_TRUE(starter_.started.empty());

  enabled_ = true;
  serve.Fire(kTriggerSongDetected, placeholders);
  // C and D tie at priority 0 and start in table order, then A with 2. B also has priority 0 but
  // waits for another trigger.
  EXPECT_EQ(starter_.Names(), (std::vector<std::string>{"C", "D", "A"}));
  EXPECT_EQ(starter_.started.front().placeholders, placeholders);

  starter_.started.clear();
  serve.Fire(kTriggerIdleStart, placeholders);
  EXPECT_TRUE(starter_.started.empty());
}

}  // namespace
}  // namespace kaz
