/*
 * Runs a FingerprintLibrary on real files in a temporary folder, with fakes in place of the clock,
 * dialogs, clip list, memory figures and engine pause. Tests write fingerprints with
 * WriteFingerprint or WriteFolder, which remember the keys in `written`, then load, remove or
 * clear, and use ExpectFindable to look every remembered key up in the index. Callbacks on the
 * fakes look at the library in the middle of an operation, mainly to check that the engine is
 * paused. TearDown checks after each test that pauses and resumes match.
 */
#include "app/fingerprint_library.h"
#include "app/qt_application.h"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/counting_engine_pause.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_hit_records.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_wait_dialog.h"
#include "store/fingerprint_file.h"
#include "store/huffman_container.h"
#include "store/index_value.h"
#include "store/lookup_result.h"
#include "store/store_errors.h"

namespace kaz {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kReading = "Reading fingerprints from hard disk...";
constexpr const char* kOptimizing = "Optimizing database...";

// "007" for 7: the numbers in the names of the test files.
std::string Number(int i) {
  // The size is compared before the subtraction because it is unsigned: a four-digit number would
  // otherwise wrap around to a huge count of zeros.
  std::string text = std::to_string(i);
  return std::string(text.size() < 3 ? 3 - text.size() : 0, '0') + text;
}

std::string LoadedText(int k) {
  return k == 1 ? "1 fingerprint was loaded into memory" : std::to_string(k) + " fingerprints were loaded into memory";
}

class FingerprintLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sorting reports back through the event loop.
    test::EnsureQtApplication();
    ASSERT_TRUE(temp.isValid());
    folder = fs::path(temp.path().toStdString()) / "My Fingerprints";
    fs::create_directory(folder);
    // The folder setting is a string that ends in a slash, and the missing-folder message shows it
    // in that form.
    settings.fingerprintFolder = QString::fromStdString(folder.string()) + "/";
    library = std::make_unique<FingerprintLibrary>(
        FingerprintLibrary::Services{activity, clock, wait, messages, clips, engine, memory}, settings);
    library->SetHitRecords(&hits);
    // Everything that reaches the clip list happens in the middle of a
    // change of the memory: the engine must be paused by then.
    clips.onAdd = [this](const test::FakeClipView::Item&) { EXPECT_TRUE(engine.Paused()); };
  }

  void TearDown() override {
    // The library goes first, so that a pause or resume made by its destructor is counted as well.
    library.reset();
    EXPECT_TRUE(engine.Balanced()) << engine.pauses << " pauses, " << engine.resumes << " resumes";
  }

  // Random keys from the fixture's fixed-seed generator; zeros (silence)
  // where `zeroEvery` says so.
  std::vector<std::uint32_t> RandomKeys(int count, int zeroEvery = 0) {
    std::vector<std::uint32_t> keys(count);
    for (int i = 0; i < count; ++i) {
      // Setting the lowest bit keeps a random key from being zero by chance, so the tests can work
      // out exactly how many keys get indexed. With zeroEvery = 10 and 500 keys, positions 0, 10,
      // ... 490 are silent, which leaves 450.
      keys[i] = (zeroEvery > 0 && i % zeroEvery == 0) ? 0 : (rng() | 1u);
    }
    return keys;
  }

  // Writes a fingerprint file into the fingerprint folder and remembers its keys.
  void WriteFingerprint(const std::string& fileName, const std::string& name, std::vector<std::uint32_t> keys,
                        bool unnamed = false) {
    FingerprintData fingerprint;
    fingerprint.AddKeys(keys);
    if (unnamed) fingerprint.SetFlags(kUnnamedFlags);
    WriteFingerprintFile(fingerprint, name, folder / fileName);
    // The map is keyed by fingerprint name, not file name, so a second file with the same name
    // replaces the keys of the first. The keys are moved only here, after the fingerprint has been
    // filled from them.
    written[name] = std::move(keys);
  }

  // n files "Song NNN.kaf" holding "Artist - Song NNN", written in reverse
  // order so that the order of writing tells nothing about the order of loading.
  void WriteFolder(int n, int keysEach = 300) {
    for (int i = n - 1; i >= 0; --i) {
      // The numbers are padded to three digits so that name order and number order agree; without
      // that, "Song 10" would sort before "Song 2".
      WriteFingerprint("Song " + Number(i) + ".kaf", "Artist - Song " + Number(i), RandomKeys(keysEach));
    }
  }

  static void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Checks that every non-zero key of the named fingerprint is found in the
  // index under its slot and position.
  void ExpectFindable(const std::string& name) {
    // The fatal assertions below leave only this helper, not the calling test, so the trace is
    // what ties a failure to a fingerprint.
    SCOPED_TRACE(name);
    const int slot = library->SongList().FindByName(name);
    ASSERT_GE(slot, 0);
    const std::vector<std::uint32_t>& keys = written.at(name);
    const KeyIndexTable& index = library->KeyIndex();
    ASSERT_TRUE(index.Sorted());
    auto result = std::make_unique<LookupResult>();
    for (int p = 0; p < static_cast<int>(keys.size()); ++p) {
      if (keys[p] == 0) continue;
      index.Lookup(keys[p], *result);
      // The result object is reused for every key, so only its first `count` values belong to this
      // lookup. The check asks for containment rather than equality because other positions or
      // fingerprints may hold the same key.
      const std::vector<std::uint32_t> values(result->values.begin(), result->values.begin() + result->count);
      ASSERT_THAT(values, ::testing::Contains(PackIndexValue(slot, p))) << "position " << p;
    }
  }

  // Number of values in the index that belong to `slot`.
  int PairsOf(int slot) const {
    // Goes through the whole index instead of looking keys up, so it also finds pairs left behind
    // for a slot that has been emptied.
    const KeyIndexTable& index = library->KeyIndex();
    int n = 0;
    for (int i = 0; i < index.Count(); ++i) n += UnpackFingerprint(index.Get(i).value) == slot ? 1 : 0;
    return n;
  }

  std::mt19937 rng{20240607};
  QTemporaryDir temp;
  fs::path folder;
  SettingsModel settings{QStringLiteral("/nonexistent-home")};
  test::FakeActivitySink activity;
  test::FakeClock clock;
  test::FakeWaitDialog wait;
  test::FakeMessageBox messages;
  test::FakeClipView clips;
  test::CountingEnginePause engine;
  test::FakeMemoryStatus memory;
  test::FakeHitRecords hits;
  // The library is handed the fakes and settings above it, so it must not outlive them. TearDown
  // resets it explicitly, while they all still exist.
  std::unique_ptr<FingerprintLibrary> library;
  std::map<std::string, std::vector<std::uint32_t>> written;
};

// --- Reloading the folder ----------------------------------------------------------

struct FolderSizeCase {
  std::string name;
  int files;
  bool sortedOnce;  // appended unsorted and sorted at the end, else merged file by file
};
// GoogleTest calls this to print a parameter, which keeps failure messages down to the case name.
void PrintTo(const FolderSizeCase& c, std::ostream* out) { *out << c.name; }


class FolderSizeTest : public FingerprintLibraryTest, public ::testing::WithParamInterface<FolderSizeCase> {};

// The cases sit on both sides of the switch in strategy. Up to 48 files, each one is merged into a
// sorted index; from 49 on, pairs are appended unsorted and sorted once at the end, under a second
// wait dialog.
TEST_P(FolderSizeTest, LoadsEveryFileAndEndsWithASortedIndex) {
  const FolderSizeCase& c = GetParam();
  WriteFolder(c.files);
  std::vector<bool> sortedWhenListed;
  // This replaces the fixture's callback, so the pause check has to be repeated here.
  clips.onAdd = [&](const test::FakeClipView::Item&) {
    EXPECT_TRUE(engine.Paused());
    sortedWhenListed.push_back(library->KeyIndex().Sorted());
  };
  wait.onShow = [&](const std::string&) { EXPECT_TRUE(engine.Paused()); };
  int statusCleared = 0;
  library->SetUiHooks({.clearStatusText = [&] { ++statusCleared; }});

  library->LoadAllFingerprints();

  EXPECT_THAT(messages.shown, IsEmpty());
  EXPECT_EQ(library->SongList().NamedCount(), c.files);
  EXPECT_EQ(clips.ItemCount(), c.files);
  EXPECT_EQ(clips.caption, "Sound clips (" + std::to_string(c.files) + ")");
  // Merging keeps the index sorted each time a clip is listed, while appending leaves it unsorted
  // at every listing, including the first.
  EXPECT_EQ(sortedWhenListed, std::vector<bool>(c.files, !c.sortedOnce));
  if (c.sortedOnce) {
    EXPECT_THAT(wait.shownTexts, ElementsAre(kReading, kOptimizing));
    // Cancel is switched off for the sort and on again afterwards, so a user can stop the reading
    // but not the sorting.
    EXPECT_THAT(wait.cancelEnabledHistory, ElementsAre(false, true));
    EXPECT_EQ(statusCleared, 1);
  } else {
    EXPECT_THAT(wait.shownTexts, ElementsAre(kReading));
    EXPECT_EQ(statusCleared, 0);
  }
  EXPECT_FALSE(wait.showing);
  // Every dialog that was opened is closed exactly once.
  EXPECT_EQ(wait.doneCount, static_cast<int>(wait.shownTexts.size()));
  EXPECT_THAT(activity.Texts(), ElementsAre(LoadedText(c.files)));
  EXPECT_EQ(activity.lines.back().kind, ActivityKind::Information);

  // Progress after every 7th file (and the full bar of the sort dialog).
  std::vector<double> progress;
  // With 48 files the values run 7/48, 14/48, ... 42/48, and the last six files add none. With 49
  // files the seventh value is already 1.0, and the sort dialog adds a second 1.0.
  for (int done = 7; done <= c.files; done += 7) progress.push_back(static_cast<double>(done) / c.files);
  if (c.sortedOnce) progress.push_back(1.0);
  EXPECT_EQ(wait.progressValues, progress);

  // Files are taken in name order, so slots follow the names.
  for (int i = 0; i < c.files; ++i) {
    // Named fingerprints take the even slots, so file i lands in slot 2 * i: "Song 003.kaf" is in
    // slot 6.
    const FingerprintSlot* entry = library->SongList().Entry(2 * i);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Fingerprint()->Name(), "Artist - Song " + Number(i));
    EXPECT_EQ(fs::path(entry->Path()), folder / ("Song " + Number(i) + ".kaf"));
  }
  for (const auto& [name, keys] : written) ExpectFindable(name);
  // WriteFolder makes 300 keys per file, none of them zero, so each key gives one pair: 49 files
  // give 14700.
  EXPECT_EQ(library->KeyIndex().Count(), c.files * 300);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderSizeTest,
                         ::testing::Values(FolderSizeCase{"OneFile", 1, false},
                                           FolderSizeCase{"FortyEightFilesMerged", 48, false},
                                           FolderSizeCase{"FortyNineFilesSortedOnce", 49, true}),
                         [](const auto& info) { return info.param.name; });

// Named fingerprints count up through slots 0, 2, ... and unnamed ones through 1, 3, ..., each in
// file order. Zero keys stay in the fingerprint but get no index pair, so the positions of the
// keys after them do not shift.
TEST_F(FingerprintLibraryTest, UnnamedGoToOddSlotsAndSilenceIsNotIndexed) {
  WriteFingerprint("a.kaf", "Named A", RandomKeys(500, 10));
  WriteFingerprint("b.kaf", "Named B", RandomKeys(9000));  // more than one block
  WriteFingerprint("c.kaf", "Jingle 1", RandomKeys(200, 3), true);
  WriteFingerprint("d.kaf", "Jingle 2", RandomKeys(200), true);

  library->LoadAllFingerprints();

  const FingerprintSlots& list = library->SongList();
  EXPECT_EQ(list.FindByName("Named A"), 0);
  EXPECT_EQ(list.FindByName("Named B"), 2);
  EXPECT_EQ(list.FindByName("Jingle 1"), 1);
  EXPECT_EQ(list.FindByName("Jingle 2"), 3);
  EXPECT_EQ(list.NamedCount(), 2);
  EXPECT_EQ(list.UnnamedCount(), 2);
  // Unnamed fingerprints are neither listed as clips nor counted in the loaded line, so four files
  // give two of each.
  EXPECT_EQ(clips.ItemCount(), 2);
  EXPECT_EQ(activity.Texts().back(), LoadedText(2));
  for (const auto& [name, keys] : written) ExpectFindable(name);
  EXPECT_EQ(PairsOf(0), 450);
  // Of 200 keys, positions 0, 3, ... 198 are zero. That is 67 silent keys, which leaves 133 pairs.
  EXPECT_EQ(PairsOf(1), 133);
  EXPECT_EQ(library->KeyIndex().Count(), 450 + 9000 + 133 + 200);

  // Every entry's serial is in its fingerprint's header, all different.
  std::set<std::int64_t> serials;
  for (int slot = 0; slot < 4; ++slot) {
    const FingerprintSlot* entry = list.Entry(slot);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->Fingerprint()->Serial(), entry->Serial());
    serials.insert(entry->Serial());
  }
  EXPECT_EQ(serials.size(), 4u);
}

TEST_F(FingerprintLibraryTest, FileNamesMatchWithoutRegardToCase) {
  WriteFingerprint("LOUD.KAF", "Loud", RandomKeys(100));
  WriteFingerprint("Mixed.Kaf", "Mixed", RandomKeys(100));
  WriteFingerprint("lower.kaf", "Lower", RandomKeys(100));
  WriteFingerprint("other.kafx", "Not a fingerprint file 1", RandomKeys(100));
  WriteFingerprint("kaf", "Not a fingerprint file 2", RandomKeys(100));
  // A directory with a matching name has to be passed over silently; an attempt to load it would
  // show up as an extra activity line.
  fs::create_directory(folder / "folder.kaf");

  library->LoadAllFingerprints();

  EXPECT_THAT(activity.Texts(), ElementsAre(LoadedText(3)));
  for (const char* name : {"Loud", "Mixed", "Lower"}) ExpectFindable(name);
  EXPECT_EQ(library->SongList().FindByName("Not a fingerprint file 1"), -1);
  EXPECT_EQ(library->SongList().FindByName("Not a fingerprint file 2"), -1);
}

// The bad files b to e sort between two good ones, so finding "Good F" proves that loading went on
// after each failure. They cover a file that is no container, an empty one, one cut in half, and a
// container that unpacks but whose record does not fit its key count.
TEST_F(FingerprintLibraryTest, DamagedFilesAreReportedAndLoadingGoesOn) {
  WriteFingerprint("a.kaf", "Good A", RandomKeys(400));
  WriteFingerprint("f.kaf", "Good F", RandomKeys(400));
  WriteBytes(folder / "b.kaf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'i', 'l', 'e'});
  WriteBytes(folder / "c.kaf", {});
  std::ifstream in(folder / "a.kaf", std::ios::binary);
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  WriteBytes(folder / "d.kaf", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));
  // A sound container whose record claims 10 keys but holds 171 bytes.
  std::vector<std::uint8_t> record(171, 0);
  record[kKeyCountOffset] = 10;
  CompressToFile(record, folder / "e.kaf");

  library->LoadAllFingerprints();

  const std::vector<std::string> expected = {
      "\"b.kaf\" does not have the right file format", "\"c.kaf\" does not have the right file format",
      "\"d.kaf\" does not have the right file format", "Wrong header in fingerprint.", LoadedText(2)};
  ASSERT_EQ(activity.Texts(), expected);
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Attention);
  EXPECT_EQ(activity.lines[3].kind, ActivityKind::Information);
  ExpectFindable("Good A");
  ExpectFindable("Good F");
  EXPECT_EQ(library->SongList().NamedCount(), 2);
}

// The same damage that a folder load reports as a line comes out as a StoreError when a single
// file is loaded, so callers of LoadFingerprintFile have to catch it. A file that is missing is
// not raised: it gives -1 and a line.
TEST_F(FingerprintLibraryTest, AWrongHeaderIsRaisedWhenLoadingOneFile) {
  std::vector<std::uint8_t> record(171, 0);
  record[kKeyCountOffset] = 10;
  CompressToFile(record, folder / "e.kaf");
  try {
    library->LoadFingerprintFile(folder / "e.kaf");
    FAIL() << "no exception";
  } catch (const StoreError& e) {
    EXPECT_STREQ(e.what(), "Wrong header in fingerprint.");
  }
  // The failed load must leave no slot taken and no pause open.
  EXPECT_EQ(library->SongList().SlotCount(), 0);
  EXPECT_TRUE(engine.Balanced());

  EXPECT_EQ(library->LoadFingerprintFile(folder / "missing.kaf"), -1);
  EXPECT_THAT(activity.Texts(), ElementsAre("\"missing.kaf\" does not have the right file format"));
}

TEST_F(FingerprintLibraryTest, MissingFolderShowsAMessageBox) {
  // The setting is changed after the library was built and still takes effect, because the folder
  // is read from the settings at load time.
  settings.fingerprintFolder = QString::fromStdString((folder / "gone").string()) + "/";
  library->LoadAllFingerprints();
  EXPECT_THAT(messages.shown, ElementsAre("Error: Could not find folder \"" + (folder / "gone").string() + "/\"."));
  EXPECT_THAT(activity.lines, IsEmpty());
  EXPECT_THAT(wait.shownTexts, IsEmpty());
  // The folder is checked before the engine is paused, so a refusal does not disturb it.
  EXPECT_EQ(engine.pauses, 0);
}

TEST_F(FingerprintLibraryTest, FolderWithoutFingerprintsIsReported) {
  WriteBytes(folder / "notes.txt", {'x'});
  library->LoadAllFingerprints();
  ASSERT_EQ(activity.lines.size(), 1u);
  EXPECT_EQ(activity.lines[0].text, "The fingerprinting folder does not contain any fingerprints");
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Attention);
  EXPECT_THAT(wait.shownTexts, IsEmpty());
  EXPECT_THAT(messages.shown, IsEmpty());
}

TEST_F(FingerprintLibraryTest, RefusesWhileOtherWorkShowsTheWaitDialog) {
  WriteFolder(2);
  // Stands for another task that owns the dialog. The library must refuse before it changes
  // anything, and must leave the dialog open, since closing it is up to that task.
  wait.ShowWait("Extracting...");
  library->LoadAllFingerprints();
  EXPECT_THAT(messages.shown, ElementsAre("There are currently other tasks running"));
  EXPECT_EQ(library->SongList().SlotCount(), 0);
  EXPECT_EQ(engine.pauses, 0);
  EXPECT_TRUE(wait.showing);
}

struct CancelCase {
  std::string name;
  int files;
  int cancelAtProgressCall;
  int loaded;
};
void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.name; }


class CancelTest : public FingerprintLibraryTest, public ::testing::WithParamInterface<CancelCase> {};

// Cancel is noticed only when progress is reported, which happens after every 7th file. A press
// during the first update therefore leaves 7 files loaded, and one during the second leaves 14.
// What was loaded stays usable, with a sorted index even when the files were being appended.
TEST_P(CancelTest, StopsAfterTheFileWhereCancelWasNoticed) {
  const CancelCase& c = GetParam();
  WriteFolder(c.files, 100);
  wait.cancelAfterProgressCalls = c.cancelAtProgressCall;

  library->LoadAllFingerprints();

  EXPECT_EQ(library->SongList().NamedCount(), c.loaded);
  EXPECT_EQ(activity.Texts().front(), LoadedText(c.loaded));
  EXPECT_TRUE(library->KeyIndex().Sorted());
  for (const auto& [name, keys] : written) {
    // Files after the cancel were written to disk but never loaded, so they are left out of the
    // check.
    if (library->SongList().FindByName(name) >= 0) ExpectFindable(name);
  }
  EXPECT_FALSE(wait.showing);
}

INSTANTIATE_TEST_SUITE_P(Cases, CancelTest,
                         ::testing::Values(CancelCase{"MergingAtFirstProgress", 30, 1, 7},
                                           CancelCase{"AppendingAtSecondProgress", 60, 2, 14}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FingerprintLibraryTest, ReloadingClearsTheNamedFingerprintsFirst) {
  WriteFolder(3);
  library->LoadAllFingerprints();
  const std::int64_t firstSerial = library->SongList().Entry(0)->Serial();
  activity.lines.clear();

  library->LoadAllFingerprints();

  // The first load found no named fingerprints and cleared nothing, so the single clear of the
  // hits belongs to the second. Without the clear, all three files would be skipped as duplicates.
  EXPECT_THAT(activity.Texts(), ElementsAre("Memory cleared", LoadedText(3)));
  EXPECT_EQ(library->SongList().NamedCount(), 3);
  EXPECT_EQ(library->KeyIndex().Count(), 3 * 300);
  // Slot 0 is filled again by the same file, but serials go on counting across a clear, so the new
  // entry can be told from the old one.
  EXPECT_GT(library->SongList().Entry(0)->Serial(), firstSerial);
  EXPECT_EQ(hits.clearAllCount, 1);
  for (const auto& [name, keys] : written) ExpectFindable(name);
}

TEST_F(FingerprintLibraryTest, DuplicateNamesAreSkippedWithTheRightMessage) {
  const std::vector<std::uint32_t> keys = RandomKeys(100);
  WriteFingerprint("a.kaf", "Same Name", keys);
  WriteFingerprint("b.kaf", "Same Name", RandomKeys(100));
  // Writing b.kaf replaced the remembered keys, but a.kaf comes first in name order and is the one
  // loaded, so its keys are put back.
  written["Same Name"] = keys;  // the one that stays

  library->LoadAllFingerprints();
  EXPECT_THAT(activity.Texts(),
              ElementsAre("Skipping \"b.kaf\": \"Same Name\" already in memory (loaded from file \"a.kaf\")",
                          LoadedText(1)));
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Attention);
  ExpectFindable("Same Name");

  activity.lines.clear();
  EXPECT_EQ(library->LoadFingerprintFile(folder / "a.kaf"), -1);
  // The file the name was loaded from is mentioned only when it differs from the one being
  // skipped.
  EXPECT_THAT(activity.Texts(), ElementsAre("Skipping \"a.kaf\": \"Same Name\" already in memory"));
}

// --- Single files, removing and clearing ---------------------------------------

TEST_F(FingerprintLibraryTest, SingleFilesAreMergedIntoASortedIndex) {
  WriteFolder(3);
  for (const char* file : {"Song 000.kaf", "Song 001.kaf", "Song 002.kaf"}) {
    EXPECT_GE(library->LoadFingerprintFile(folder / file), 0);
    EXPECT_TRUE(library->KeyIndex().Sorted());
  }
  for (const auto& [name, keys] : written) ExpectFindable(name);
  EXPECT_THAT(wait.shownTexts, IsEmpty());
}

TEST_F(FingerprintLibraryTest, RemovedSlotIsReusedWithANewSerial) {
  WriteFolder(3);
  library->LoadAllFingerprints();
  // Kept only to compare addresses. The removal may destroy the fingerprint, so the pointer must
  // not be dereferenced afterwards.
  const IFingerprint* removed = library->SongList().Entry(2)->Fingerprint().get();
  const std::int64_t nextSerial = library->SongList().NextSerial();
  hits.onClear = [&] { EXPECT_TRUE(engine.Paused()); };

  // Slot 2 holds "Song 001". Its hits, clip and index pairs all have to go, while the neighbours
  // in slots 0 and 4 keep their slots and pairs.
  library->RemoveFingerprint(2);

  EXPECT_THAT(hits.cleared, ElementsAre(removed));
  EXPECT_EQ(library->SongList().Entry(2), nullptr);
  EXPECT_EQ(PairsOf(2), 0);
  EXPECT_EQ(PairsOf(0), 300);
  EXPECT_EQ(clips.caption, "Sound clips (2)");
  ExpectFindable("Artist - Song 000");
  ExpectFindable("Artist - Song 002");

  WriteFingerprint("new.kaf", "Newcomer", RandomKeys(250));
  // The lowest free even slot is filled before the list grows. The entry still gets the next
  // unused serial, so a reused slot does not pass for the old fingerprint.
  EXPECT_EQ(library->LoadFingerprintFile(folder / "new.kaf"), 2);
  EXPECT_EQ(library->SongList().Entry(2)->Serial(), nextSerial);
  EXPECT_EQ(clips.caption, "Sound clips (3)");
  ExpectFindable("Newcomer");
  EXPECT_EQ(PairsOf(2), 250);

  library->RemoveFingerprint(7);  // a free slot: nothing happens
  EXPECT_EQ(library->SongList().NamedCount(), 3);
}

TEST_F(FingerprintLibraryTest, ClearingKeepsUnnamedFingerprintsOutOfTheIndex) {
  WriteFingerprint("u1.kaf", "Unnamed 1", RandomKeys(100), true);
  WriteFingerprint("u2.kaf", "Unnamed 2", RandomKeys(100), true);
  EXPECT_EQ(library->LoadFingerprintFile(folder / "u1.kaf"), 1);
  EXPECT_EQ(library->LoadFingerprintFile(folder / "u2.kaf"), 3);
  // A wrong caption is planted so that the check shows clearing writes it anew, even with no named
  // clip to remove.
  clips.caption = "stale";

  library->ClearFingerprintMemory();

  EXPECT_THAT(activity.Texts(), ElementsAre("Memory cleared"));
  EXPECT_EQ(activity.lines[0].kind, ActivityKind::Information);
  EXPECT_EQ(clips.caption, "Sound clips (0)");
  EXPECT_EQ(library->SongList().UnnamedCount(), 2);
  // Clearing keeps unnamed fingerprints in slots 1 and 3, so the slot count stays at 4, but their
  // pairs leave the index with all the others.
  EXPECT_EQ(library->SongList().SlotCount(), 4);
  EXPECT_EQ(library->KeyIndex().Count(), 0);
  EXPECT_TRUE(library->KeyIndex().Sorted());

  // Reloading the folder does not clear them again: no named fingerprints.
  activity.lines.clear();
  library->LoadAllFingerprints();
  EXPECT_EQ(activity.Count("Memory cleared"), 0);
  EXPECT_EQ(activity.Count("Skipping \"u1.kaf\": \"Unnamed 1\" already in memory"), 1);
}

// --- Sorting -------------------------------------------------------------------------

TEST_F(FingerprintLibraryTest, AFailedSortIsReportedAndTheDialogCloses) {
  // More than one sort page of pairs, so that the sort yields.
  WriteFolder(49, 1400);
  std::atomic<int> calls{0};
  library->SetUiHooks({.clearStatusText = [] {},
                       .sortYield =
                           [&] {
                             // The first call returns and the second throws, so the sort fails
                             // after it has started. The zero interval below removes the wait
                             // between yields.
                             if (++calls > 1) throw std::runtime_error("sort abandoned");
                           },
                       .sortYieldInterval = std::chrono::milliseconds(0)});

  library->LoadAllFingerprints();

  EXPECT_GE(calls, 2);
  EXPECT_THAT(activity.Texts(), ElementsAre(LoadedText(49), "Error optimizing. Some fingerprints might not work"));
  EXPECT_EQ(activity.lines.back().kind, ActivityKind::Error);
  // A failed sort loses nothing: all 49 * 1400 = 68600 pairs are still there, just not in order,
  // which is why a later sort can succeed. The dialog must close and Cancel be enabled again on
  // this path too.
  EXPECT_FALSE(library->KeyIndex().Sorted());
  EXPECT_EQ(library->KeyIndex().Count(), 49 * 1400);
  EXPECT_FALSE(wait.showing);
  EXPECT_TRUE(wait.cancelEnabled);

  // Optimizing again without the failing hook puts things right.
  library->SetUiHooks({});
  library->OptimizeIndex(false);
  EXPECT_TRUE(library->KeyIndex().Sorted());
  ExpectFindable("Artist - Song 048");
}

// --- Memory guard ----------------------------------------------------------------------

TEST_F(FingerprintLibraryTest, GuardPassesAboveSixteenMegabytes) {
  // The limit is 16 * 1048576 = 16777216 bytes, and the guard passes only when strictly more is
  // free. Only the refusal posts a line.
  memory.freeBytes = 16777217;
  EXPECT_TRUE(library->MemoryGuard(4));
  memory.freeBytes = 16777216;
  EXPECT_FALSE(library->MemoryGuard(4));
  EXPECT_THAT(activity.lines, ::testing::SizeIs(1));
}

TEST_F(FingerprintLibraryTest, GuardSpeaksAtMostOnceInFiveSeconds) {
  memory.freeBytes = 1000;
  memory.heapBytes = 100 * 1048576 + 1048575;  // truncated to 100
  struct Step {
    double atSeconds;
    int id;
    bool speaks;
  };
  // The times count from the start. At 5 s exactly five seconds have passed since the last
  // message, which is not yet enough; at 6 s the guard speaks again. The silent refusals at 3 s
  // and 5 s do not restart the wait, or 6 s would be silent too. The next message is due after 11
  // s, so 9 s is silent and 11.5 s speaks.
  const std::vector<Step> steps = {{0, 7, true}, {3, 8, false}, {5, 9, false},
                                   {6, 10, true}, {9, 2, false}, {11.5, 3, true}};
  double now = 0;
  for (const Step& step : steps) {
    // The steps hold absolute times but the clock moves by differences, so `now` tracks the
    // seconds already passed.
    clock.AdvanceSeconds(step.atSeconds - now);
    now = step.atSeconds;
    const std::size_t before = activity.lines.size();
    EXPECT_FALSE(library->MemoryGuard(step.id));
    EXPECT_EQ(activity.lines.size() - before, step.speaks ? 1u : 0u) << "at " << step.atSeconds << " s";
    if (step.speaks && activity.lines.size() > before) {
      EXPECT_EQ(activity.lines.back().text, "Action cancelled or ignored because you are running out of memory (id:" +
                                                std::to_string(step.id) + ";100mb used)");
      EXPECT_EQ(activity.lines.back().kind, ActivityKind::Error);
      EXPECT_DOUBLE_EQ(activity.lines.back().time, clock.now);
    }
  }
}

TEST_F(FingerprintLibraryTest, LowMemoryRefusesReloadingBeforeAnythingChanges) {
  WriteFolder(2);
  memory.freeBytes = 1 << 20;
  // 3 << 30 bytes are 3072 * 1048576, hence the 3072mb in the message.
  memory.heapBytes = std::uint64_t{3} << 30;
  library->LoadAllFingerprints();
  EXPECT_THAT(activity.Texts(),
              ElementsAre("Action cancelled or ignored because you are running out of memory (id:7;3072mb used)"));
  EXPECT_EQ(engine.pauses, 0);
  EXPECT_THAT(wait.shownTexts, IsEmpty());
}

TEST_F(FingerprintLibraryTest, LoadingStopsWhenMemoryRunsShort) {
  WriteFolder(20, 100);
  clips.onAdd = [&](const test::FakeClipView::Item&) {
    // Memory drops to exactly the limit while the fifth clip is being listed. That file is still
    // finished, and the check before the sixth one stops the loading.
    if (clips.ItemCount() == 5) memory.freeBytes = 16777216;
  };
  memory.heapBytes = 0;

  library->LoadAllFingerprints();

  EXPECT_EQ(library->SongList().NamedCount(), 5);
  // The refusal comes first and the count of what did get loaded still follows, so stopping early
  // ends in the same way as a full load.
  EXPECT_THAT(activity.Texts(),
              ElementsAre("Action cancelled or ignored because you are running out of memory (id:8;0mb used)",
                          LoadedText(5)));
  EXPECT_FALSE(wait.showing);
}

}  // namespace
}  // namespace kaz
