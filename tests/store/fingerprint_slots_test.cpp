/*
 * Checks the table of fingerprints held in memory, in which named ones take even slots and unnamed
 * ones odd slots. A complete entry is made in steps: NewEntry() reserves the slot, SetPath() and
 * StoreFingerprint() fill it, and AddToList() shows a named one in the clip list. The fixture
 * connects the table to fakes for messages, time, clip list, hits and engine pause, and the tests
 * read the effects from them. Further groups cover the limits, name lookup, removal and clearing,
 * and the rule that the table changes only while the engine is paused.
 */
#include "store/fingerprint_slots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_hit_records.h"
#include "store/fingerprint_data.h"

namespace kaz {
namespace {

using ::testing::ElementsAre;

std::shared_ptr<FingerprintData> MakeFingerprint(const std::string& name, int keyCount = 10, std::uint8_t flags = 0) {
  auto fingerprint = std::make_shared<FingerprintData>();
  fingerprint->SetName(name);
  fingerprint->SetFlags(flags);
  std::vector<std::uint32_t> keys(keyCount);
  // Multiples of an odd constant stay distinct modulo 2^32 and are nonzero here, so no key is
  // taken for silence. The unsigned product wraps in a defined way.
  for (int i = 0; i < keyCount; ++i) keys[i] = 0x9E3779B9u * static_cast<std::uint32_t>(i + 1);
  fingerprint->AddKeys(keys);
  return fingerprint;
}

class FingerprintSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list = std::make_unique<FingerprintSlots>(activity, clock, clips, engine);
    list->SetHitRecords(&hits);
  }
  void TearDown() override {
    // The table is destroyed before the count is checked, so the pause taken by its destructor is
    // included. A pause without its resume fails whichever test caused it.
    list.reset();
    EXPECT_TRUE(engine.Balanced()) << engine.pauses << " pauses, " << engine.resumes << " resumes";
  }

  // A complete named or unnamed entry as loading makes it; returns the slot.
  int Load(const std::string& name, const std::string& path, bool unnamed = false, int keyCount = 10) {
    const int slot = list->NewEntry(unnamed);
    // A refused entry returns -1, which is passed on before any other call could use it as a slot.
    if (slot < 0) return slot;
    list->SetPath(slot, path);
    list->StoreFingerprint(slot, MakeFingerprint(name, keyCount, unnamed ? kUnnamedFlags : 0));
    // This has to come after StoreFingerprint(), as an entry without a fingerprint can't be
    // listed. Unnamed entries stay out of the list.
    if (!unnamed) list->AddToList(slot);
    return slot;
  }

  test::FakeActivitySink activity;
  test::FakeClock clock;
  test::FakeClipView clips;
  test::CountingEnginePause engine;
  test::FakeHitRecords hits;
  // Declared last and therefore destroyed first, while the fakes it works with still exist.
  std::unique_ptr<FingerprintSlots> list;
};

// --- Slot allocation -----------------------------------------------------------

struct AllocationCase {
  std::string name;
  // "N": NewEntry(named), "U": NewEntry(unnamed), "R<slot>": Remove(slot).
  std::vector<std::string> steps;
  std::vector<int> slots;  // result of every NewEntry, in order
  int slotCount;
};
void PrintTo(const AllocationCase& c, std::ostream* out) { *out << c.name; }


// The fixture already derives from Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class SlotAllocationTest : public FingerprintSlotsTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(SlotAllocationTest, GivesSlotsOfTheKindsParity) {
  const AllocationCase& c = GetParam();
  std::vector<int> slots;
  for (const std::string& step : c.steps) {
    if (step == "N" || step == "U") {
      slots.push_back(list->NewEntry(step == "U"));
    } else {
      // The number may also be negative or beyond the end, as in "R-1" and "R99"; removing such a
      // slot has to do nothing.
      list->Remove(std::stoi(step.substr(1)), true);
    }
  }
  EXPECT_EQ(slots, c.slots);
  EXPECT_EQ(list->SlotCount(), c.slotCount);
  EXPECT_EQ(list->SlotCount() % 2, 0);
  EXPECT_TRUE(activity.lines.empty());
}

// Slots grow in pairs, so SlotCount() stays even. In "UnnamedFirstGrowsPair" the unnamed entry
// creates slots 0 and 1 and takes 1, the first named one fills 0, and the second adds the pair 2
// and 3. A free slot of the right parity is used before the table grows, the lowest first.
INSTANTIATE_TEST_SUITE_P(
    Cases, SlotAllocationTest,
    ::testing::Values(
        AllocationCase{"NamedThenUnnamedSharePair", {"N", "U"}, {0, 1}, 2},
        AllocationCase{"UnnamedFirstGrowsPair", {"U", "N", "N"}, {1, 0, 2}, 4},
        AllocationCase{"NamedFillEvenSlots", {"N", "N", "N"}, {0, 2, 4}, 6},
        AllocationCase{"UnnamedUseOddSlotsNamedGrew", {"N", "N", "N", "U", "U", "U", "U"}, {0, 2, 4, 1, 3, 5, 7}, 8},
        AllocationCase{"FreedSlotsReusedLowestFirst", {"N", "N", "N", "R2", "R0", "N", "N", "N"}, {0, 2, 4, 0, 2, 6}, 8},
        AllocationCase{"FreedOddSlotReused", {"U", "U", "R1", "U"}, {1, 3, 1}, 4},
        AllocationCase{"RemovingFreeSlotChangesNothing", {"N", "R2", "R-1", "R99", "N"}, {0, 2}, 4}),
    [](const auto& info) { return info.param.name; });

TEST_F(FingerprintSlotsTest, The16384thNamedIsRefusedAndAFreedEvenSlotIsReused) {
  int last = -1;
  // The 16383 named entries take the even slots from 0 to 2 · 16382 = 32764. Their odd partners
  // bring the slot count to 32766.
  for (int i = 0; i < FingerprintSlots::kMaxNamed; ++i) last = list->NewEntry(false);
  EXPECT_EQ(last, 32764);
  EXPECT_EQ(list->NamedCount(), 16383);
  EXPECT_TRUE(activity.lines.empty());

  // Moving the clock on gives the message a time different from the start, so the check below
  // shows that the current time is used.
  clock.AdvanceSeconds(7);
  EXPECT_EQ(list->NewEntry(false), -1);
  ASSERT_EQ(activity.lines.size(), 1u);
  EXPECT_EQ(activity.lines[0].text, "Too many fingerprints");
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Error);
  EXPECT_DOUBLE_EQ(activity.lines[0].time, clock.now);
  EXPECT_EQ(list->SlotCount(), 32766);

  // Unnamed fingerprints have their own limit and are still accepted.
  EXPECT_EQ(list->NewEntry(true), 1);

  list->Remove(100, false);
  EXPECT_EQ(list->NamedCount(), 16382);
  // Reading the next serial doesn't use it up: the entry made on the following line receives
  // exactly this number.
  const std::int64_t serial = list->NextSerial();
  EXPECT_EQ(list->NewEntry(false), 100);
  EXPECT_EQ(list->Entry(100)->Serial(), serial);
  EXPECT_EQ(list->NamedCount(), 16383);
  // The refill has reached the limit again, so the freed slot allowed just one more entry.
  EXPECT_EQ(list->NewEntry(false), -1);
}

class UnnamedLimitTest : public FingerprintSlotsTest, public ::testing::WithParamInterface<int> {};

// The odd slots above 1023 that named fingerprints bring with them are never
// handed to unnamed ones: their index values would hold the wrong number.
TEST_P(UnnamedLimitTest, The513thUnnamedIsRefused) {
  const int namedFirst = GetParam();
  // 600 named entries create 1200 slots, so free odd slots up to 1199 exist. The unnamed ones
  // still have to stop at 2 · 511 + 1 = 1023.
  for (int i = 0; i < namedFirst; ++i) ASSERT_GE(list->NewEntry(false), 0);
  std::vector<int> slots;
  for (int i = 0; i < 512; ++i) slots.push_back(list->NewEntry(true));
  for (int i = 0; i < 512; ++i) ASSERT_EQ(slots[i], 2 * i + 1);
  EXPECT_EQ(list->UnnamedCount(), 512);

  EXPECT_EQ(list->NewEntry(true), -1);
  EXPECT_THAT(activity.Texts(), ElementsAre("Too many fingerprints"));

  // Removing an entry makes room below the limit, and 777 is then the one free odd slot within the
  // permitted range.
  list->Remove(777, false);
  EXPECT_EQ(list->NewEntry(true), 777);
}

// With 0 the unnamed entries have to grow the table themselves; with 600 they find their slots
// ready made.
INSTANTIATE_TEST_SUITE_P(NamedBefore, UnnamedLimitTest, ::testing::Values(0, 600));

TEST_F(FingerprintSlotsTest, SerialsCountFrom1024AndAreNeverReused) {
  EXPECT_EQ(Load("A", "/f/a.kaf"), 0);
  EXPECT_EQ(Load("B", "/f/b.kaf"), 2);
  EXPECT_EQ(Load("C", "/f/c.kaf"), 4);
  EXPECT_EQ(list->Entry(0)->Serial(), 1024);
  EXPECT_EQ(list->Entry(4)->Serial(), 1026);

  // Frees the slot with the highest serial, 1026. The next entry gets slot 4 again but serial
  // 1027, so a serial tells apart successive occupants of one slot.
  list->Remove(4, true);
  EXPECT_EQ(Load("D", "/f/d.kaf"), 4);
  const FingerprintSlot* entry = list->Entry(4);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Serial(), 1027);
  EXPECT_EQ(entry->Slot(), 4);
  // The serial goes into the fingerprint's header as well.
  EXPECT_EQ(entry->Fingerprint()->Serial(), 1027);
  EXPECT_EQ(entry->Fingerprint()->Name(), "D");
  EXPECT_EQ(entry->Path(), "/f/d.kaf");
}

TEST_F(FingerprintSlotsTest, ChangingAFreeSlotIsAnError) {
  // No entry has been made yet, so both slots are out of range. Below, the slot is in use but has
  // no fingerprint to list, which is a logic error instead.
  EXPECT_THROW(list->SetPath(0, "x"), std::out_of_range);
  EXPECT_THROW(list->StoreFingerprint(2, MakeFingerprint("x")), std::out_of_range);
  const int slot = list->NewEntry(false);
  EXPECT_THROW(list->AddToList(slot), std::logic_error);
}

// --- Names -------------------------------------------------------------------

TEST_F(FingerprintSlotsTest, FindByNameIsExactCaseSensitiveAndFirstInSlotOrder) {
  Load("Abc", "/f/1.kaf");                // 0
  Load("abc", "/f/2.kaf");                // 2
  Load("Abc", "/f/3.kaf");                // 4: a duplicate put there directly
  Load("Hidden", "/f/4.kaf", true);       // 1
  Load("Café – Noël", "/f/5.kaf");        // 6: Windows-1252 in the header
  Load("日本", "/f/6.kaf");               // 8: UTF-8 in the header

  // Slots 0 and 4 both hold this name, and the lower slot wins.
  EXPECT_EQ(list->FindByName("Abc"), 0);
  EXPECT_EQ(list->FindByName("abc"), 2);
  EXPECT_EQ(list->FindByName("ABC"), -1);
  EXPECT_EQ(list->FindByName("Ab"), -1);
  EXPECT_EQ(list->FindByName("Abcd"), -1);
  // Lookup covers unnamed entries too, although they don't appear in the clip list.
  EXPECT_EQ(list->FindByName("Hidden"), 1);
  EXPECT_EQ(list->FindByName("Café – Noël"), 6);
  EXPECT_EQ(list->FindByName("café – noël"), -1);
  EXPECT_EQ(list->FindByName("日本"), 8);
  EXPECT_EQ(list->FindByName("日"), -1);
  // The two characters don't exist in Windows-1252. A lookup that replaced them by question marks
  // would find slot 8 here.
  EXPECT_EQ(list->FindByName("??"), -1);

  list->Remove(0, false);
  EXPECT_EQ(list->FindByName("Abc"), 4);
}

TEST_F(FingerprintSlotsTest, FindByNameFindsEveryStoredFormOfAName) {
  // Written elsewhere: "Café" as UTF-8, though Windows-1252 would hold it.
  const int foreign = Load("", "/f/1.kaf");
  const std::string utf8 = "Caf\xC3\xA9";
  // SetName() would store this name as Windows-1252, so the UTF-8 form is written straight into
  // the header: the length in bytes first, then the bytes.
  auto header = list->Entry(foreign)->Fingerprint()->Header();
  header[kNameLengthOffset] = static_cast<std::uint8_t>(utf8.size());
  std::memcpy(header.data() + kNameOffset, utf8.data(), utf8.size());
  ASSERT_EQ(list->Entry(foreign)->Fingerprint()->Name(), utf8);
  // Longer than the field: only the cut name is in memory, found by its
  // decoded form.
  const std::string longName = std::string(110, 'x') + "\xE6\x97\xA5";
  // The last character isn't in Windows-1252, so the name is stored as UTF-8 and cut to 108 bytes.
  // Only x's remain, and the full name can no longer be matched.
  const int cut = Load(longName, "/f/2.kaf");

  EXPECT_EQ(list->FindByName(utf8), foreign);
  EXPECT_EQ(list->FindByName("Caf\xE9"), -1);  // not UTF-8: "Caf?"
  EXPECT_EQ(list->FindByName(std::string(108, 'x')), cut);
  EXPECT_EQ(list->FindByName(longName), -1);
}

struct SkippingCase {
  std::string name;
  std::string loadedPath;
  std::string sourcePath;
  std::string message;
};
void PrintTo(const SkippingCase& c, std::ostream* out) { *out << c.name; }


class SkippingTest : public FingerprintSlotsTest, public ::testing::WithParamInterface<SkippingCase> {};

TEST_P(SkippingTest, NamesTheFilesWhenANameIsInMemory) {
  const SkippingCase& c = GetParam();
  Load("Artist - Title", c.loadedPath);
  clock.AdvanceSeconds(3);

  // A name that isn't in memory passes silently; the message belongs to the refusal alone.
  EXPECT_TRUE(list->CheckNotInMemory("Artist - Other", c.sourcePath));
  EXPECT_TRUE(activity.lines.empty());

  EXPECT_FALSE(list->CheckNotInMemory("Artist - Title", c.sourcePath));
  ASSERT_EQ(activity.lines.size(), 1u);
  EXPECT_EQ(activity.lines[0].text, c.message);
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Attention);
  EXPECT_DOUBLE_EQ(activity.lines[0].time, clock.now);
}

// The message names the loaded file only if its name differs from the source's. Folders are
// ignored, and so is case, also for letters such as Ä. The whole name has to agree: "song.kaf" and
// "song.kaf.kaf" are different files.
INSTANTIATE_TEST_SUITE_P(
    Cases, SkippingTest,
    ::testing::Values(
        SkippingCase{"SameFile", "/fp/song.kaf", "/fp/song.kaf",
                     "Skipping \"song.kaf\": \"Artist - Title\" already in memory"},
        SkippingCase{"SameFileNameOtherFolderOtherCase", "/fp/Song.kaf", "/drop/sONG.KAF",
                     "Skipping \"sONG.KAF\": \"Artist - Title\" already in memory"},
        SkippingCase{"SameFileNameNonAsciiCase", "/fp/Ärger.kaf", "/x/äRGER.kaf",
                     "Skipping \"äRGER.kaf\": \"Artist - Title\" already in memory"},
        SkippingCase{"OtherFile", "/fp/Song.kaf", "/fp/copy of song.kaf",
                     "Skipping \"copy of song.kaf\": \"Artist - Title\" already in memory "
                     "(loaded from file \"Song.kaf\")"},
        SkippingCase{"PrefixIsNotTheSameFile", "/fp/song.kaf", "/fp/song.kaf.kaf",
                     "Skipping \"song.kaf.kaf\": \"Artist - Title\" already in memory "
                     "(loaded from file \"song.kaf\")"}),
    [](const auto& info) { return info.param.name; });

TEST_F(FingerprintSlotsTest, PathKeepsAt255Characters) {
  const int slot = list->NewEntry(false);
  list->SetPath(slot, std::string(300, 'a'));
  EXPECT_EQ(list->Entry(slot)->Path(), std::string(255, 'a'));

  std::string accented;
  // Each é is two bytes in UTF-8. The limit counts characters, so 255 of them, or 510 bytes, have
  // to remain.
  for (int i = 0; i < 300; ++i) accented += "é";
  list->SetPath(slot, accented);
  std::string expected;
  for (int i = 0; i < 255; ++i) expected += "é";
  EXPECT_EQ(list->Entry(slot)->Path(), expected);

  // A path of exactly the permitted length has to come through whole.
  list->SetPath(slot, std::string(255, 'b'));
  EXPECT_EQ(list->Entry(slot)->Path(), std::string(255, 'b'));
}

// --- The "Sound clips" list, removing and clearing ------------------------------

TEST_F(FingerprintSlotsTest, ListedWithNameAndPlayTimeAndCounted) {
  // 16107 keys are 186.99 seconds.
  const int first = Load("Artist - Title", "/f/a.kaf", false, 16107);
  EXPECT_THAT(clips.items, ::testing::SizeIs(1));
  EXPECT_EQ(clips.items[0].slot, first);
  EXPECT_EQ(clips.items[0].name, "Artist - Title");
  // The time is rounded to whole seconds: 186.99 becomes 187, which is 3 · 60 + 7. Cutting off the
  // fraction would show 3:06.
  EXPECT_EQ(clips.items[0].duration, "3:07");
  EXPECT_EQ(clips.caption, "Sound clips (1)");

  const int second = Load("Other", "/f/b.kaf", false, 0);
  EXPECT_EQ(clips.items[1].duration, "0:00");
  EXPECT_EQ(clips.caption, "Sound clips (2)");

  Load("Unnamed", "/f/c.kaf", true);
  EXPECT_EQ(clips.ItemCount(), 2);

  list->Remove(first, false);
  EXPECT_EQ(clips.caption, "Sound clips (1)");
  ASSERT_EQ(clips.ItemCount(), 1);
  // Removing the first item moves the other up in the view, but its slot number stays as it was.
  EXPECT_EQ(clips.items[0].slot, second);
  EXPECT_EQ(list->NamedCount(), 1);
  EXPECT_EQ(list->Entry(first), nullptr);
}

TEST_F(FingerprintSlotsTest, RemoveDropsTheHitsOnlyWhenAsked) {
  const int a = Load("A", "/f/a.kaf");
  const int b = Load("B", "/f/b.kaf");
  // Kept as a bare address for the comparison after the removal; it must not be dereferenced then,
  // as the object may be gone.
  const IFingerprint* fingerprintB = list->Entry(b)->Fingerprint().get();
  // A weak pointer lets the test see the release without keeping the fingerprint alive itself.
  std::weak_ptr<IFingerprint> weakA = list->Entry(a)->Fingerprint();
  // Runs inside the call that clears the hits, so it sees whether the engine is paused at that
  // very moment. A check after Remove() would come too late.
  hits.onClear = [&] { EXPECT_TRUE(engine.Paused()); };

  list->Remove(a, false);
  EXPECT_TRUE(hits.cleared.empty());
  EXPECT_TRUE(weakA.expired()) << "the list held the last reference";

  list->Remove(b, true);
  EXPECT_THAT(hits.cleared, ElementsAre(fingerprintB));
  EXPECT_EQ(list->NamedCount(), 0);
}

struct ClearCase {
  std::string name;
  std::vector<std::string> steps;  // as in AllocationCase
  // Clearing cuts the table behind the pair of the highest unnamed entry. In "UnnamedFurtherUp"
  // slots 1 and 5 remain in use; 5 belongs to the pair 4 and 5, so six slots stay.
  int slotCountAfter;
  std::vector<int> unnamedLeft;
};
void PrintTo(const ClearCase& c, std::ostream* out) { *out << c.name; }


class ClearNamedTest : public FingerprintSlotsTest, public ::testing::WithParamInterface<ClearCase> {};

TEST_P(ClearNamedTest, KeepsUnnamedAndShortensTheSlots) {
  const ClearCase& c = GetParam();
  int n = 0;
  for (const std::string& step : c.steps) {
    if (step == "N" || step == "U") {
      // The running number gives each entry a name and path of its own.
      ASSERT_GE(Load("fp" + std::to_string(n), "/f/" + std::to_string(n) + ".kaf", step == "U"), 0);
      ++n;
    } else {
      list->Remove(std::stoi(step.substr(1)), true);
    }
  }
  hits.onClear = [&] { EXPECT_TRUE(engine.Paused()); };
  // Loading has already paused the engine several times, so only an increase over this count
  // belongs to ClearNamed().
  const int pausesBefore = engine.pauses;

  list->ClearNamed();

  EXPECT_GT(engine.pauses, pausesBefore);
  // The hits are cleared in one call, once, even if the table was empty.
  EXPECT_EQ(hits.clearAllCount, 1);
  EXPECT_EQ(list->SlotCount(), c.slotCountAfter);
  EXPECT_EQ(list->NamedCount(), 0);
  EXPECT_EQ(clips.ItemCount(), 0);
  EXPECT_EQ(clips.caption, "Sound clips (0)");
  std::vector<int> unnamed;
  for (int slot = 0; slot < list->SlotCount(); ++slot) {
    if (list->Entry(slot) == nullptr) continue;
    EXPECT_EQ(slot % 2, 1) << "named entry left in slot " << slot;
    unnamed.push_back(slot);
  }
  EXPECT_EQ(unnamed, c.unnamedLeft);
  // The memory goes on working: the first even slot is free again.
  EXPECT_EQ(list->NewEntry(false), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearNamedTest,
    ::testing::Values(ClearCase{"OnlyNamed", {"N", "N", "N"}, 0, {}},
                      ClearCase{"UnnamedInFirstPair", {"N", "N", "N", "U"}, 2, {1}},
                      ClearCase{"UnnamedFurtherUp", {"N", "N", "N", "U", "U", "U", "R3"}, 6, {1, 5}},
                      ClearCase{"OnlyUnnamed", {"U", "U"}, 4, {1, 3}},
                      ClearCase{"Empty", {}, 0, {}}),
    [](const auto& info) { return info.param.name; });

// --- Engine pause ----------------------------------------------------------------

TEST_F(FingerprintSlotsTest, EveryChangeHappensWithTheEnginePaused) {
  // The order matters: SetPath and StoreFingerprint need the slot 0 made by NewEntry, and Remove
  // empties it again. The destructor comes last, because the lambdas share the fixture's list and
  // there is none afterwards.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"NewEntry", [&] { list->NewEntry(false); }},
      {"SetPath", [&] { list->SetPath(0, "/f/a.kaf"); }},
      {"StoreFingerprint", [&] { list->StoreFingerprint(0, MakeFingerprint("A")); }},
      {"Remove", [&] { list->Remove(0, true); }},
      {"ClearNamed", [&] { list->ClearNamed(); }},
      {"Destructor", [&] { list.reset(); }},
  };
  for (const auto& [name, change] : changes) {
    const int before = engine.pauses;
    change();
    EXPECT_GT(engine.pauses, before) << name;
    // The depth shows that each pause has ended by the time the call returns; the counter of
    // pauses alone wouldn't reveal an engine left standing.
    EXPECT_EQ(engine.depth, 0) << name;
  }
}

}  // namespace
}  // namespace kaz
