// FingerprintEditor on real fingerprint files in a temporary folder: renaming
// (file and inner name), enabling, removing, deleting and the memory listing.
#include "app/fingerprint_editor.h"

#include <QtTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/fake_clip_view.h"
#include "loaded_fingerprints.h"

namespace kaz {
namespace {

namespace fs = std::filesystem;

// Compared whole with what the message sink recorded, so a reworded message in the editor has to
// be changed here too.
constexpr const char* kDuplicate = "Error: Duplicate fingerprint found.";
constexpr const char* kCannotRename = "Error: Could not rename fingerprint file.";
// Goes with the outcome Failed, where the file has already moved; the two messages above go with
// Refused, where nothing has changed.
constexpr const char* kCannotModify = "Error modifying fingerprint file.";

using Outcome = FingerprintEditor::RenameOutcome;

// The name a rename gave, "(none)" when it gave none.
std::string Shown(const FingerprintEditor::RenameResult& result) {
  // The name is read only for Renamed, so one comparison checks outcome and name together, and a
  // refusal shows up as "(none)" in the failure text.
  return result.outcome == Outcome::Renamed ? result.name : std::string("(none)");
}

// The order of the members matters: they are built in the order of declaration, and files needs
// clips while editor needs the library, settings and services in files. Destruction runs the other
// way, so the editor goes first.
struct Fixture {
  Fixture() : files(clips), editor(files.library, files.settings, files.EditorServices()) {}

  // Only builds the path; the file need not exist, so this also serves for names a rename is
  // expected to produce.
  std::string InFolder(const std::string& fileName) const { return (files.folder / fileName).string(); }

  test::FakeClipView clips;
  test::LoadedFingerprints files;
  FingerprintEditor editor;
};

}  // namespace

// Each slot builds its own Fixture, so no test depends on what another left behind. Qt Test calls
// a slot ending in _data first and then runs the test of the same name once per row.
class FingerprintEditorTest : public QObject {
  Q_OBJECT

 private slots:
  void renamingToTheOwnNameLeavesEverythingAsItWas() {
    Fixture f;
    const int slot = f.files.Add("Abba - Waterloo.kaf", "Abba - Waterloo");
    const std::vector<char> before = test::LoadedFingerprints::Bytes(f.InFolder("Abba - Waterloo.kaf"));

    QCOMPARE(f.editor.Rename(slot, "Abba - Waterloo").outcome, Outcome::Unchanged);

    QVERIFY(f.files.messages.shown.empty());
    QCOMPARE(f.files.activity.lines.size(), std::size_t{0});
    QCOMPARE(f.files.FolderFiles(), std::vector<std::string>{"Abba - Waterloo.kaf"});
    // The folder listing alone would miss a file rewritten under its old name; the bytes show that
    // it was not touched.
    QCOMPARE(test::LoadedFingerprints::Bytes(f.InFolder("Abba - Waterloo.kaf")), before);
    QCOMPARE(f.files.Entry(slot).Path(), f.InFolder("Abba - Waterloo.kaf"));
    QCOMPARE(f.files.Fingerprint(slot).Name(), std::string("Abba - Waterloo"));
    QVERIFY(f.files.engine.Balanced());
  }

  void renamingToTheOwnNameMovesAFileFromElsewhereIntoTheFolder() {
    Fixture f;
    // Outside the fingerprint folder and with a file name unlike the inner name, so both have to
    // change although the fingerprint's name does not.
    const fs::path elsewhere = f.files.temp.File("old file.kaf");
    test::LoadedFingerprints::Write(elsewhere, "Abba - Waterloo");
    const std::vector<char> before = test::LoadedFingerprints::Bytes(elsewhere);
    const int slot = f.files.library.LoadFingerprintFile(elsewhere);
    QVERIFY(slot >= 0);

    // Unchanged speaks of the name, not of the file: the path moves all the same, and no activity
    // line is written because nobody was renamed.
    QCOMPARE(f.editor.Rename(slot, "Abba - Waterloo").outcome, Outcome::Unchanged);

    QVERIFY(f.files.messages.shown.empty());
    QVERIFY(!fs::exists(elsewhere));
    // The same bytes as before the move: the file is moved as it is, with no rewriting of its
    // header.
    QCOMPARE(test::LoadedFingerprints::Bytes(f.InFolder("Abba - Waterloo.kaf")), before);
    QCOMPARE(f.files.Entry(slot).Path(), f.InFolder("Abba - Waterloo.kaf"));
    QCOMPARE(f.files.activity.lines.size(), std::size_t{0});
  }

  void aBlankNameIsRefusedAndNothingMoves() {
    for (const std::string blank : {"", "   ", "\t"}) {
      // A new fixture for each blank name, so that exactly one message is expected every time.
      Fixture f;
      const int slot = f.files.Add("Abba - Waterloo.kaf", "Abba - Waterloo");
      QCOMPARE(f.editor.Rename(slot, blank).outcome, Outcome::Refused);
      QCOMPARE(f.files.messages.shown, std::vector<std::string>{"Please enter a fingerprint name."});
      QCOMPARE(f.files.FolderFiles(), std::vector<std::string>{"Abba - Waterloo.kaf"});
      QCOMPARE(f.files.Fingerprint(slot).Name(), std::string("Abba - Waterloo"));
    }
  }

  void renamingWritesTheNewNameIntoFileAndMemory() {
    Fixture f;
    const int slot = f.files.Add("old.kaf", "Old Name");
    // The first and the last of the 300 keys; if both survive, the rewritten header has neither
    // shifted nor cut the data after it.
    const std::vector<std::uint32_t> keysBefore = {f.files.Fingerprint(slot).Key(0), f.files.Fingerprint(slot).Key(299)};
    const std::int64_t serial = f.files.Fingerprint(slot).Serial();
    // Taken after Add, so that only pauses made by the rename count below.
    const int pausesBefore = f.files.engine.pauses;

    QCOMPARE(Shown(f.editor.Rename(slot, "Who: What?")), std::string("Who: What?"));
    QVERIFY(f.files.messages.shown.empty());
    // The file name has "_" for the characters a file name may not hold;
    // the inner name keeps them.
    QCOMPARE(f.files.FolderFiles(), std::vector<std::string>{"Who_ What_.kaf"});
    // Read afresh from disk, so the check does not lean on the copy in memory.
    const auto onDisk = ReadFingerprintFile(f.InFolder("Who_ What_.kaf"));
    QCOMPARE(onDisk->Name(), std::string("Who: What?"));
    QCOMPARE(onDisk->KeyCount(), 300);
    QCOMPARE(onDisk->Key(0), keysBefore[0]);
    QCOMPARE(onDisk->Key(299), keysBefore[1]);

    // The slot and the serial stay as they were: the loaded fingerprint is renamed in place, not
    // unloaded and loaded again.
    IFingerprint& inMemory = f.files.Fingerprint(slot);
    QCOMPARE(inMemory.Name(), std::string("Who: What?"));
    QCOMPARE(inMemory.Serial(), serial);
    QCOMPARE(inMemory.Key(299), keysBefore[1]);
    QCOMPARE(f.files.Entry(slot).Path(), f.InFolder("Who_ What_.kaf"));
    QCOMPARE(f.files.library.SongList().FindByName("Who: What?"), slot);

    // The activity line quotes the inner names, with ":" and "?", and not the file name with its
    // "_".
    const test::FakeActivitySink::Line* line = f.files.activity.Find("\"Old Name\" renamed to \"Who: What?\"");
    QVERIFY(line != nullptr);
    QCOMPARE(line->kind, ActivityKind::Information);
    // The name in memory changes while the engine may be using it, so a rename has to pause the
    // engine, and every pause must be matched again. Enabling, further down, must do without.
    QVERIFY(f.files.engine.pauses > pausesBefore);
    QVERIFY(f.files.engine.Balanced());
  }

  void renamingClearsTheFlagOfValueTwo() {
    Fixture f;
    // Flag byte 3: a named fingerprint (only exactly 2 means unnamed) with
    // the bit of value 2 set.
    const int slot = f.files.Add("old.kaf", "Old Name", 300, 3);
    QCOMPARE(f.files.Fingerprint(slot).Flags(), std::uint8_t{3});

    QCOMPARE(f.editor.Rename(slot, "New Name").outcome, Outcome::Renamed);

    // 3 is 1 + 2; clearing the bit of value 2 leaves 1, so the other bit survives. File and memory
    // must agree on it.
    QCOMPARE(ReadFingerprintFile(f.InFolder("New Name.kaf"))->Flags(), std::uint8_t{1});
    QCOMPARE(f.files.Fingerprint(slot).Flags(), std::uint8_t{1});
  }

  void aLongNameIsCutToWhatTheHeaderHolds() {
    Fixture f;
    const int slot = f.files.Add("old.kaf", "Old Name");
    // One byte per character, so 130 characters are 130 bytes, 22 more than the 108 that are kept.
    const std::string longName(130, 'x');

    QCOMPARE(Shown(f.editor.Rename(slot, longName)), std::string(108, 'x'));
    // Only the inner name is cut: the file name keeps all 130 characters.
    QCOMPARE(ReadFingerprintFile(f.InFolder(longName + ".kaf"))->Name(), std::string(108, 'x'));
  }

  void aNameWindows1252LacksKeepsEveryCharacter() {
    Fixture f;
    const int slot = f.files.Add("old.kaf", "Old Name");
    // The guitar (4 bytes) and the fraction slash (3 bytes) are not in Windows-1252. The name has
    // 20 characters in 27 UTF-8 bytes. The literal is split before "DC" because D and C are hex
    // digits and would otherwise be read as part of the escape \x84.
    const std::string name = "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC";

    QCOMPARE(Shown(f.editor.Rename(slot, name)), name);

    const auto onDisk = ReadFingerprintFile(f.InFolder(name + ".kaf"));
    QCOMPARE(onDisk->Name(), name);
    // Stored as UTF-8: the length byte counts its bytes.
    QCOMPARE(std::size_t{onDisk->Header()[kNameLengthOffset]}, name.size());
    QCOMPARE(f.files.Fingerprint(slot).Name(), name);
    QCOMPARE(f.files.library.SongList().FindByName(name), slot);
    QVERIFY(f.files.activity.Find("\"Old Name\" renamed to \"" + name + "\"") != nullptr);

    const std::string listing = f.files.temp.File("memory.csv").string();
    // The listing must carry the UTF-8 name unchanged. The length is text from the caller, written
    // after "00:", so "0:03" becomes "00:0:03".
    QVERIFY(f.editor.SaveListing(listing, {{slot, "0:03"}}));
    const std::vector<char> bytes = test::LoadedFingerprints::Bytes(listing);
    QCOMPARE(std::string(bytes.begin(), bytes.end()),
             "Sound clips (1)\r\n[ENABLED];" + name + ";" + f.InFolder(name + ".kaf") + ";00:0:03\r\n");
  }

  void aWindows1252NameReplacesALongerUtf8OneWithoutTrace() {
    Fixture f;
    const int slot = f.files.Add("old.kaf", "Old Name");
    // Six characters of 3 bytes and " - " make 21 bytes, stored as UTF-8. The next name needs 5
    // bytes, so 16 old ones would remain if the rest of the field were not cleared.
    const std::string cjk = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C - \xE6\xBC\xA2\xE5\xAD\x97";
    QCOMPARE(f.editor.Rename(slot, cjk).outcome, Outcome::Renamed);

    // Given as 6 bytes of UTF-8, but every character is in Windows-1252, so it is stored in that
    // form with 5 bytes.
    QCOMPARE(Shown(f.editor.Rename(slot, "Bj\xC3\xB6rk")), std::string("Bj\xC3\xB6rk"));

    // The bytes older versions wrote for the name, and zeros after them.
    std::string field(kMaxNameLength + 1, '\0');
    // The length 5 and then five characters, with F6 for the o with dots. Replacing six bytes by
    // six keeps the size of the field. "\x05" stands apart because the B after it is a hex digit.
    field.replace(0, 6, "\x05" "Bj\xF6rk");
    const auto onDisk = ReadFingerprintFile(f.InFolder("Bj\xC3\xB6rk.kaf"));
    QCOMPARE(std::string(reinterpret_cast<const char*>(onDisk->Header().data()), field.size()), field);
    const auto inMemory = f.files.Fingerprint(slot).Header();
    QCOMPARE(std::string(reinterpret_cast<const char*>(inMemory.data()), field.size()), field);
  }

  void aNameAnotherFingerprintHasIsRefused() {
    Fixture f;
    const int first = f.files.Add("first.kaf", "Song One");
    // The file is called second.kaf, so no "Song Two.kaf" is in the way: only the name of the
    // loaded fingerprint can cause the refusal.
    f.files.Add("second.kaf", "Song Two");
    const std::vector<char> firstBytes = test::LoadedFingerprints::Bytes(f.InFolder("first.kaf"));
    const std::vector<char> secondBytes = test::LoadedFingerprints::Bytes(f.InFolder("second.kaf"));

    QCOMPARE(f.editor.Rename(first, "Song Two").outcome, Outcome::Refused);

    QCOMPARE(f.files.messages.shown, std::vector<std::string>{kDuplicate});
    QCOMPARE(f.files.FolderFiles(), (std::vector<std::string>{"first.kaf", "second.kaf"}));
    QCOMPARE(test::LoadedFingerprints::Bytes(f.InFolder("first.kaf")), firstBytes);
    QCOMPARE(test::LoadedFingerprints::Bytes(f.InFolder("second.kaf")), secondBytes);
    QCOMPARE(f.files.Entry(first).Path(), f.InFolder("first.kaf"));
    QCOMPARE(f.files.Fingerprint(first).Name(), std::string("Song One"));
    QCOMPARE(f.files.activity.lines.size(), std::size_t{0});
  }

  void namesThatDifferOnlyInCaseAreNoDuplicates() {
    Fixture f;
    const int first = f.files.Add("Song One.kaf", "Song One");
    f.files.Add("Song Two.kaf", "Song Two");
    const std::vector<char> secondBytes = test::LoadedFingerprints::Bytes(f.InFolder("Song Two.kaf"));

    QCOMPARE(f.editor.Rename(first, "SONG TWO").outcome, Outcome::Renamed);

    QVERIFY(f.files.messages.shown.empty());
    // Both files side by side need a file system that tells upper from lower case. Capitals sort
    // first.
    QCOMPARE(f.files.FolderFiles(), (std::vector<std::string>{"SONG TWO.kaf", "Song Two.kaf"}));
    QCOMPARE(test::LoadedFingerprints::Bytes(f.InFolder("Song Two.kaf")), secondBytes);
    QCOMPARE(ReadFingerprintFile(f.InFolder("SONG TWO.kaf"))->Name(), std::string("SONG TWO"));
  }

  void anotherFileOfTheNewNameIsNeverOverwritten_data() {
    QTest::addColumn<bool>("targetIsFingerprint");
    QTest::newRow("a fingerprint file not in memory") << true;
    QTest::newRow("any other file") << false;
  }
  void anotherFileOfTheNewNameIsNeverOverwritten() {
    QFETCH(bool, targetIsFingerprint);
    Fixture f;
    const int slot = f.files.Add("mine.kaf", "Mine");
    // This file is never loaded, so the check against names in memory cannot find it; the rename
    // has to notice the file itself.
    const fs::path target = f.files.folder / "Target.kaf";
    if (targetIsFingerprint) {
      // 500 keys instead of the usual 300, so an overwritten target could not pass for the old
      // one.
      test::LoadedFingerprints::Write(target, "Target", 500);
    } else {
      test::LoadedFingerprints::WriteBytes(target, "not a fingerprint");
    }
    const std::vector<char> targetBytes = test::LoadedFingerprints::Bytes(target);
    const std::vector<char> mineBytes = test::LoadedFingerprints::Bytes(f.InFolder("mine.kaf"));

    QCOMPARE(f.editor.Rename(slot, "Target").outcome, Outcome::Refused);

    QCOMPARE(f.files.messages.shown, std::vector<std::string>{kCannotRename});
    QCOMPARE(test::LoadedFingerprints::Bytes(target), targetBytes);
    QCOMPARE(test::LoadedFingerprints::Bytes(f.InFolder("mine.kaf")), mineBytes);
    QCOMPARE(f.files.Entry(slot).Path(), f.InFolder("mine.kaf"));
    QCOMPARE(f.files.Fingerprint(slot).Name(), std::string("Mine"));
  }

  void aVanishedFileCannotBeRenamed() {
    Fixture f;
    const int slot = f.files.Add("mine.kaf", "Mine");
    // Removed after loading, so entry and fingerprint are still in memory and the rename fails
    // only when it comes to move the file.
    fs::remove(f.InFolder("mine.kaf"));

    QCOMPARE(f.editor.Rename(slot, "Other").outcome, Outcome::Refused);

    QCOMPARE(f.files.messages.shown, std::vector<std::string>{kCannotRename});
    QCOMPARE(f.files.Entry(slot).Path(), f.InFolder("mine.kaf"));
    QVERIFY(f.files.FolderFiles().empty());
  }

  void aDamagedFileIsMovedButKeepsItsBytesAndTheOldName() {
    Fixture f;
    const int slot = f.files.Add("mine.kaf", "Mine");
    // The file is still there to be moved, but no longer has a header that could be rewritten. The
    // move comes first, so this stops the rename halfway.
    test::LoadedFingerprints::WriteBytes(f.InFolder("mine.kaf"), "damaged since loading");

    QCOMPARE(f.editor.Rename(slot, "Other").outcome, Outcome::Failed);

    QCOMPARE(f.files.messages.shown, std::vector<std::string>{kCannotModify});
    // The file moved (the entry follows it) and still holds what it held.
    QCOMPARE(f.files.FolderFiles(), std::vector<std::string>{"Other.kaf"});
    QCOMPARE(f.files.Entry(slot).Path(), f.InFolder("Other.kaf"));
    const std::vector<char> bytes = test::LoadedFingerprints::Bytes(f.InFolder("Other.kaf"));
    QCOMPARE(std::string(bytes.begin(), bytes.end()), std::string("damaged since loading"));
    // The name in memory changes only once the file has been written, so a failed write leaves the
    // old one.
    QCOMPARE(f.files.Fingerprint(slot).Name(), std::string("Mine"));
    QCOMPARE(f.files.activity.lines.size(), std::size_t{0});
  }

  void enablingChangesOnlyTheFlagTheRecognitionReads() {
    Fixture f;
    const int slot = f.files.Add("a.kaf", "A");
    const int pauses = f.files.engine.pauses;

    QVERIFY(f.editor.SetEnabled(slot, false));
    QVERIFY(!f.files.Fingerprint(slot).Enabled());
    QVERIFY(f.editor.SetEnabled(slot, true));
    QVERIFY(f.files.Fingerprint(slot).Enabled());
    // Neither switching off nor switching on paused the engine, unlike a rename.
    QCOMPARE(f.files.engine.pauses, pauses);
    // One fingerprint is loaded, so two slots further on there is none; the call reports false.
    QVERIFY(!f.editor.SetEnabled(slot + 2, false));
  }

  void removingFromMemoryKeepsTheFile() {
    Fixture f;
    const int slot = f.files.Add("a.kaf", "A");
    // A second clip shows that only the given slot is emptied.
    f.files.Add("b.kaf", "B");

    f.editor.RemoveFromMemory(slot);

    QVERIFY(f.files.library.SongList().Entry(slot) == nullptr);
    QCOMPARE(f.clips.items.size(), std::size_t{1});
    QCOMPARE(f.clips.items[0].name, std::string("B"));
    QCOMPARE(f.files.FolderFiles(), (std::vector<std::string>{"a.kaf", "b.kaf"}));
    QVERIFY(f.files.engine.Balanced());
  }

  void deletingRemovesTheFileAndItsRecording_data() {
    QTest::addColumn<bool>("withRecording");
    QTest::newRow("made by capture") << true;
    QTest::newRow("made from a file") << false;
  }
  void deletingRemovesTheFileAndItsRecording() {
    QFETCH(bool, withRecording);
    Fixture f;
    const int slot = f.files.Add("clip.kaf", "Clip");
    f.files.Add("other.kaf", "Other");
    // The recording is found by its name, clip.wav beside clip.kaf; its content plays no part, so
    // four bytes will do.
    if (withRecording) test::LoadedFingerprints::WriteBytes(f.InFolder("clip.wav"), "RIFF");
    // Present in both rows: the recording of another clip must survive.
    test::LoadedFingerprints::WriteBytes(f.InFolder("other.wav"), "RIFF");

    QVERIFY(f.editor.DeletePermanently(slot));

    QVERIFY(f.files.messages.shown.empty());
    QVERIFY(f.files.library.SongList().Entry(slot) == nullptr);
    QCOMPARE(f.clips.items.size(), std::size_t{1});
    QCOMPARE(f.files.FolderFiles(), (std::vector<std::string>{"other.kaf", "other.wav"}));
    // The line names the clip and every file that went.
    std::string line = "\"Clip\" deleted permanently: \"" + f.InFolder("clip.kaf") + "\"";
    if (withRecording) line += " and \"" + f.InFolder("clip.wav") + "\"";
    const test::FakeActivitySink::Line* posted = f.files.activity.Find(line);
    // On failure this prints the last line posted; the check for empty comes first because back()
    // needs at least one element.
    QVERIFY2(posted != nullptr, f.files.activity.lines.empty() ? "no line" : f.files.activity.lines.back().text.c_str());
    QCOMPARE(posted->kind, ActivityKind::Information);
  }

  void aFileThatCannotBeDeletedStaysInMemory_data() {
    QTest::addColumn<bool>("folderInstead");
    QTest::newRow("file gone") << false;
    QTest::newRow("a folder at the path") << true;
  }
  void aFileThatCannotBeDeletedStaysInMemory() {
    QFETCH(bool, folderInstead);
    Fixture f;
    const int slot = f.files.Add("clip.kaf", "Clip");
    test::LoadedFingerprints::WriteBytes(f.InFolder("clip.wav"), "RIFF");
    fs::remove(f.InFolder("clip.kaf"));
    // std::filesystem::remove would also delete an empty folder, so this row passes only if a
    // folder is not accepted as the clip's file.
    if (folderInstead) fs::create_directory(f.InFolder("clip.kaf"));

    QVERIFY(!f.editor.DeletePermanently(slot));
    QVERIFY(f.files.activity.lines.empty());

    QCOMPARE(f.files.messages.shown, std::vector<std::string>{"Could not delete \"" + f.InFolder("clip.kaf") + "\""});
    QVERIFY(f.files.library.SongList().Entry(slot) != nullptr);
    QCOMPARE(f.clips.items.size(), std::size_t{1});
    // The recording may go only once the fingerprint file has gone; otherwise a clip that stays in
    // memory would lose its sound.
    QVERIFY(fs::exists(f.InFolder("clip.wav")));
  }

  void theListingHasOneLinePerClipInListOrder() {
    Fixture f;
    // 1000 keys are 11.6 s, 5000 keys 58.04 s.
    const int beta = f.files.Add("beta.kaf", "Beta", 1000);
    // Added after Beta but passed first below, so the expected order can come only from the list
    // given to SaveListing.
    const int alpha = f.files.Add("alpha.kaf", "Alpha", 5000);
    f.editor.SetEnabled(beta, false);
    const std::string file = f.files.temp.File("memory.csv").string();

    // The lengths are rounded by the test, 58.04 s to "0:58" and 11.6 s to "0:12"; the listing
    // takes the text as it comes.
    QVERIFY(f.editor.SaveListing(file, {{alpha, "0:58"}, {beta, "0:12"}}));

    // Compared as raw bytes, so that the \r\n line ends and the lack of anything before the
    // heading are checked too.
    const std::vector<char> bytes = test::LoadedFingerprints::Bytes(file);
    QCOMPARE(std::string(bytes.begin(), bytes.end()),
             "Sound clips (2)\r\n[ENABLED];Alpha;" + f.InFolder("alpha.kaf") + ";00:0:58\r\n[DISABLED];Beta;" +
                 f.InFolder("beta.kaf") + ";00:0:12\r\n");
  }

  void aListingThatCannotBeCreatedIsReported() {
    Fixture f;
    const int slot = f.files.Add("a.kaf", "A");
    // The parent folder does not exist, and saving must not create it.
    const std::string file = f.files.temp.File("missing folder/memory.csv").string();

    QVERIFY(!f.editor.SaveListing(file, {{slot, "0:03"}}));

    const test::FakeActivitySink::Line* line = f.files.activity.Find("Error accessing \"" + file + "\": Path not found");
    QVERIFY(line != nullptr);
    QCOMPARE(line->kind, ActivityKind::Error);
    QVERIFY(!fs::exists(file));
  }
};

}  // namespace kaz

// Runs without a GUI application, so the tests need no display; the clip list is a fake.
QTEST_GUILESS_MAIN(kaz::FingerprintEditorTest)
#include "fingerprint_editor_test.moc"
