// The "Sound clips" list's commands on real fingerprint files: menu, keys,
// double click, properties with renaming, quick search and the listing.
#include "ui/sound_clips_actions.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <filesystem>

#include "loaded_fingerprints.h"
#include "ui/fingerprint_properties.h"
#include "ui/jump_to_fingerprint.h"
#include "ui/sound_clips_list.h"

namespace kaz::ui {
namespace {

namespace fs = std::filesystem;

// What the properties dialog showed when it ran.
struct PropertiesShown {
  QString file;
  QString name;
  QString duration;
};

// The actions with a real list, library and folder, where the hooks play the user. Member order
// matters: the actions are built last from the list and the files, and destroyed first. A test
// sets the answers after construction, because the hooks capture the fixture and read its fields
// only when they are called.
struct Fixture {
  Fixture()
      : list(icons, &window),
        files(list),
        actions(list, files.library, files.settings, files.EditorServices(), [this] { ++clears; }, &window,
                Hooks()) {
    // The window owns the layout. The list is a member and not a heap object, so it must be
    // destroyed before the window, which would otherwise delete it as its child.
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(&list);
  }

  // Called while the actions member is being constructed, so it may only capture this; the fields
  // it refers to are declared earlier and already exist.
  SoundClipsActions::Hooks Hooks() {
    SoundClipsActions::Hooks hooks;
    hooks.ask = [this](const QString& question) {
      asked << question;
      return answer;
    };
    hooks.runProperties = [this](FingerprintProperties& dialog) {
      // Recorded before the user's part is played, so the entry holds what the dialog showed on
      // opening and not what was typed.
      shown.push_back({dialog.FileField()->text(), dialog.NameField()->text(), dialog.DurationText()->text()});
      // A set playProperties takes over completely; newName and confirm are then ignored.
      if (playProperties) {
        playProperties(dialog);
        return;
      }
      // Only a null newName leaves the field alone. An empty but non-null string would be typed
      // and clear the name.
      if (!newName.isNull()) dialog.NameField()->setText(newName);
      // Without confirm the hook returns with the dialog unanswered, which the actions treat as a
      // cancel.
      if (confirm) dialog.OkButton()->click();
    };
    hooks.runSearch = [this](JumpToFingerprint& search) {
      // Text and caret are read before Return is pressed, while they still show how the search was
      // opened.
      searchText = search.TextField()->text();
      searchCaret = search.TextField()->cursorPosition();
      if (chooseFirst) {
        search.show();
        QTest::keyClick(search.TextField(), Qt::Key_Return);
      }
    };
    // A null path stands for a cancelled file dialog.
    hooks.chooseListingFile = [this] { return listingFile; };
    return hooks;
  }

  // Needed by tests that use mouse positions or the keyboard focus. A failure here returns from
  // this helper only, and the calling test goes on.
  void Show() {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  // Takes the slot number that Add returned, not a row, since rows change with the order of the
  // list.
  void Select(int slot) { list.setCurrentItem(list.FindSlot(slot)); }
  // The captions in row order, so a comparison also checks the order of the list.
  QStringList Names() const {
    QStringList names;
    for (int row = 0; row < list.topLevelItemCount(); ++row) names << list.topLevelItem(row)->text(0);
    return names;
  }
  QString InFolder(const std::string& name) const { return QString::fromStdString((files.folder / name).string()); }

  // Hook answers and records, declared before the actions that use them.
  QStringList asked;
  // Questions are answered Yes unless a test says otherwise.
  bool answer = true;
  std::vector<PropertiesShown> shown;
  QString newName;
  bool confirm = false;
  // Plays the user in the properties dialog instead of newName and confirm.
  std::function<void(FingerprintProperties&)> playProperties;
  QString searchText;
  // Stays at -1 until a search runs, which sets it apart from a caret at position 0.
  int searchCaret = -1;
  bool chooseFirst = false;
  QString listingFile;
  int clears = 0;

  // Declared before the list, so it is destroyed after it; the list then leaves its parent in time
  // and is not deleted twice.
  QWidget window;
  KindIcons icons;
  SoundClipsList list;
  test::LoadedFingerprints files;
  SoundClipsActions actions;
};

}  // namespace

class SoundClipsActionsTest : public QObject {
  Q_OBJECT

 private slots:
  void theMenuFollowsTheSelection() {
    Fixture f;
    const int enabled = f.files.Add("a.kaf", "A");
    const int disabled = f.files.Add("b.kaf", "B");
    // Set on the fingerprint itself, past the actions, so the menu can learn of it only through
    // UpdateMenu.
    f.files.Fingerprint(disabled).SetEnabled(false);

    QStringList texts;
    // Separators have no caption, so they are written as "-" to keep their place in the
    // comparison.
    for (const QAction* action : f.actions.ContextMenu().actions()) texts << (action->isSeparator() ? "-" : action->text());
    QCOMPARE(texts, (QStringList{"&Properties...", "Enabled", "&Remove fingerprint from memory",
                                 "&Delete fingerprint permanently", "-", "&Save memory listing as...", "&Clear memory"}));

    // With nothing selected, the four items that act on one clip must be disabled, while saving
    // the listing and clearing the memory stay available.
    f.actions.UpdateMenu();
    for (QAction* action : {&f.actions.PropertiesAction(), &f.actions.EnabledAction(), &f.actions.RemoveAction(),
                            &f.actions.DeleteAction()}) {
      QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }
    QVERIFY(f.actions.SaveListingAction().isEnabled());
    QVERIFY(f.actions.ClearMemoryAction().isEnabled());

    f.Select(disabled);
    // The item states are refreshed by this call, so it follows each change of selection before
    // the checks.
    f.actions.UpdateMenu();
    QVERIFY(f.actions.PropertiesAction().isEnabled());
    QVERIFY(f.actions.DeleteAction().isEnabled());
    QVERIFY(!f.actions.EnabledAction().isChecked());

    f.Select(enabled);
    f.actions.UpdateMenu();
    QVERIFY(f.actions.EnabledAction().isChecked());
  }

  void enabledTogglesTheFingerprintAndItsIcon() {
    Fixture f;
    const int slot = f.files.Add("a.kaf", "A");
    f.Select(slot);
    f.actions.UpdateMenu();

    f.actions.EnabledAction().trigger();
    QVERIFY(!f.files.Fingerprint(slot).Enabled());
    QVERIFY(SoundClipsList::ShowsDisabled(*f.list.FindSlot(slot)));
    // UpdateMenu is not called after the trigger: the check mark has to be right at once, together
    // with the fingerprint and its icon.
    QVERIFY(!f.actions.EnabledAction().isChecked());

    f.actions.EnabledAction().trigger();
    QVERIFY(f.files.Fingerprint(slot).Enabled());
    QVERIFY(!SoundClipsList::ShowsDisabled(*f.list.FindSlot(slot)));
    QVERIFY(f.actions.EnabledAction().isChecked());
  }

  // The four rows combine both keys with both answers, since the question depends on the key and
  // the outcome on both.
  void deleteKeysAskFirst_data() {
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Delete, Yes") << false << true;
    QTest::newRow("Delete, No") << false << false;
    QTest::newRow("Shift+Delete, Yes") << true << true;
    QTest::newRow("Shift+Delete, No") << true << false;
  }
  void deleteKeysAskFirst() {
    QFETCH(bool, shift);
    QFETCH(bool, answer);
    Fixture f;
    const int slot = f.files.Add("a.kaf", "A");
    f.files.Add("b.kaf", "B");
    f.answer = answer;
    f.Select(slot);

    QTest::keyClick(&f.list, Qt::Key_Delete, shift ? Qt::ShiftModifier : Qt::NoModifier);

    // The comparison covers the whole list of questions, so a second question would fail as well.
    // Only the Shift variant names the clip.
    QCOMPARE(f.asked, QStringList{shift ? SoundClipsActions::DeleteQuestion("A") : SoundClipsActions::kRemoveQuestion});
    // An empty slot in the library means the clip was removed, which must happen exactly when the
    // answer was Yes.
    QCOMPARE(f.files.library.SongList().Entry(slot) == nullptr, answer);
    QCOMPARE(f.Names(), answer ? QStringList{"B"} : (QStringList{"A", "B"}));
    // The file goes only with Shift and Yes: plain Delete with Yes gives !(false && true), so the
    // file must still exist.
    QCOMPARE(fs::exists(f.files.folder / "a.kaf"), !(shift && answer));
  }

  void theQuestionsReadAsTheProgramAsks() {
    // The texts are written out in full because other tests compare with these same constants and
    // would not notice a changed wording.
    QCOMPARE(SoundClipsActions::kRemoveQuestion,
             QStringLiteral("Remove this fingerprint from memory?\n"
                            "To delete a fingerprint from harddisk, use shift+del instead."));
    QCOMPARE(SoundClipsActions::kDeleteQuestion, QStringLiteral("Permanently remove this fingerprint?"));
    QCOMPARE(SoundClipsActions::kEnableQuestion, QStringLiteral("This fingerprint is disabled. Enable?"));
    QCOMPARE(SoundClipsActions::DeleteQuestion("Abba - Waterloo"),
             QStringLiteral("Permanently remove this fingerprint?\n\"Abba - Waterloo\""));
  }

  void theMenuRemovesFromMemoryWithoutAsking() {
    Fixture f;
    const int removed = f.files.Add("a.kaf", "A");
    f.Select(removed);
    // The menu item removes without a question because the file stays in the folder, from where it
    // can be loaded again.
    f.actions.RemoveAction().trigger();

    QVERIFY(f.asked.isEmpty());
    QCOMPARE(f.list.ItemCount(), 0);
    QCOMPARE(f.files.FolderFiles(), std::vector<std::string>{"a.kaf"});
  }

  // A file deleted from disk cannot be brought back: the menu item and
  // Shift+Delete both ask, naming the clip, and a deletion leaves a line.
  void everyPermanentDeletionAsksFirst_data() {
    QTest::addColumn<bool>("fromMenu");
    QTest::addColumn<bool>("answer");
    QTest::newRow("menu, Yes") << true << true;
    QTest::newRow("menu, No") << true << false;
    QTest::newRow("Shift+Delete, Yes") << false << true;
    QTest::newRow("Shift+Delete, No") << false << false;
  }
  void everyPermanentDeletionAsksFirst() {
    QFETCH(bool, fromMenu);
    QFETCH(bool, answer);
    Fixture f;
    f.files.Add("a.kaf", "Alpha");
    const int deleted = f.files.Add("b.kaf", "Beta - Song");
    f.answer = answer;
    f.Select(deleted);

    if (fromMenu) {
      // A disabled QAction ignores trigger, so the menu is refreshed first, as it would be when
      // opened on the selected clip.
      f.actions.UpdateMenu();
      f.actions.DeleteAction().trigger();
    } else {
      QTest::keyClick(&f.list, Qt::Key_Delete, Qt::ShiftModifier);
    }

    QCOMPARE(f.asked, QStringList{QStringLiteral("Permanently remove this fingerprint?\n\"Beta - Song\"")});
    QCOMPARE(f.Names(), answer ? QStringList{"Alpha"} : (QStringList{"Alpha", "Beta - Song"}));
    // The extra parentheses around lists with commas are needed: the preprocessor would otherwise
    // split them into further macro arguments.
    QCOMPARE(f.files.FolderFiles(), answer ? std::vector<std::string>{"a.kaf"} : (std::vector<std::string>{"a.kaf", "b.kaf"}));
    const std::string line = "\"Beta - Song\" deleted permanently: \"" + f.InFolder("b.kaf").toStdString() + "\"";
    // The log must hold this exact line once after Yes and not at all after No.
    QCOMPARE(f.files.activity.Count(line), answer ? 1 : 0);
  }

  void withoutSelectionTheKeysDoNothing() {
    Fixture f;
    f.files.Add("a.kaf", "A");
    // Qt keeps the current item apart from the selection, so both are cleared; either one alone
    // could still give the keys a clip to act on.
    f.list.setCurrentItem(nullptr);
    f.list.clearSelection();
    QTest::keyClick(&f.list, Qt::Key_Delete);
    QTest::keyClick(&f.list, Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(&f.list, Qt::Key_Return);
    QVERIFY(f.asked.isEmpty());
    QVERIFY(f.shown.empty());
    QCOMPARE(f.list.ItemCount(), 1);
  }

  void propertiesOfADisabledFingerprintOfferToEnableIt_data() {
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << true;
    QTest::newRow("No") << false;
  }
  void propertiesOfADisabledFingerprintOfferToEnableIt() {
    QFETCH(bool, answer);
    Fixture f;
    const int slot = f.files.Add("a.kaf", "A");
    f.Select(slot);
    // Acts on the selection, so Select has to come first.
    f.actions.SetSelectedEnabled(false);
    f.answer = answer;

    f.actions.ShowProperties();

    QCOMPARE(f.asked, QStringList{SoundClipsActions::kEnableQuestion});
    QCOMPARE(f.files.Fingerprint(slot).Enabled(), answer);
    // The icon must agree with the fingerprint: No leaves both disabled, Yes enables both.
    QCOMPARE(SoundClipsList::ShowsDisabled(*f.list.FindSlot(slot)), !answer);
    // The dialog opens either way.
    QCOMPARE(f.shown.size(), std::size_t{1});
  }

  void enterOpensThePropertiesAndRenamingMovesTheItem() {
    Fixture f;
    // The length of 1000 given here is what the dialog shows as "0:12" below.
    const int alpha = f.files.Add("Alpha.kaf", "Alpha", 1000);
    f.files.Add("Beta.kaf", "Beta");
    f.files.Add("Gamma.kaf", "Gamma");
    f.Select(alpha);
    f.newName = "Zulu";
    f.confirm = true;

    QTest::keyClick(&f.list, Qt::Key_Return);

    QCOMPARE(f.shown.size(), std::size_t{1});
    QCOMPARE(f.shown[0].file, f.InFolder("Alpha.kaf"));
    QCOMPARE(f.shown[0].name, QStringLiteral("Alpha"));
    QCOMPARE(f.shown[0].duration, QStringLiteral("0:12"));
    QVERIFY(f.asked.isEmpty());
    // The new name sorts last, so the clip moves from the first row to the third.
    QCOMPARE(f.Names(), (QStringList{"Beta", "Gamma", "Zulu"}));
    // The slot number survives the move, and the current item and the selection follow the clip
    // and do not stay on the old row.
    QCOMPARE(f.list.currentItem(), f.list.FindSlot(alpha));
    QVERIFY(f.list.FindSlot(alpha)->isSelected());
    // Renaming the clip renames its file too, so Alpha.kaf is gone and Zulu.kaf takes its place.
    QCOMPARE(f.files.FolderFiles(), (std::vector<std::string>{"Beta.kaf", "Gamma.kaf", "Zulu.kaf"}));
    QCOMPARE(f.files.Fingerprint(alpha).Name(), std::string("Zulu"));
  }

  void aCancelledDialogChangesNothing() {
    Fixture f;
    const int slot = f.files.Add("Alpha.kaf", "Alpha");
    f.Select(slot);
    // The new name is typed but never confirmed, so neither the list nor the folder may change.
    f.newName = "Zulu";
    f.confirm = false;
    f.actions.PropertiesAction().trigger();
    QCOMPARE(f.shown.size(), std::size_t{1});
    QCOMPARE(f.Names(), QStringList{"Alpha"});
    QCOMPARE(f.files.FolderFiles(), std::vector<std::string>{"Alpha.kaf"});
  }

  // A refused name keeps the dialog open with the typed text, so the user
  // corrects it instead of starting over; the corrected name then applies.
  void aRefusedNameKeepsTheDialogOpenWithTheTypedText_data() {
    QTest::addColumn<QString>("taken");
    QTest::addColumn<QString>("message");
    QTest::newRow("loaded fingerprint") << "Beta" << "Error: Duplicate fingerprint found.";
    QTest::newRow("file of another clip") << "Gamma" << "Error: Could not rename fingerprint file.";
  }
  void aRefusedNameKeepsTheDialogOpenWithTheTypedText() {
    QFETCH(QString, taken);
    QFETCH(QString, message);
    Fixture f;
    const int slot = f.files.Add("Alpha.kaf", "Alpha");
    f.files.Add("Beta.kaf", "Beta");
    // Written to the folder but not loaded: no clip in memory has this name, so the attempt gets
    // as far as renaming the file and fails there. "Beta" is loaded and is refused as a duplicate.
    test::LoadedFingerprints::Write(f.files.folder / "Gamma.kaf", "Gamma");
    f.Select(slot);
    bool openAfterRefusal = false;
    QString textAfterRefusal;
    bool selectedAfterRefusal = false;
    int result = -1;
    // Capturing locals by reference is fine here because the hook runs inside ShowProperties,
    // before this function returns.
    f.playProperties = [&](FingerprintProperties& dialog) {
      // The dialog must be visible first, or isVisible after the refusal would say nothing about
      // whether it stayed open.
      dialog.show();
      dialog.NameField()->setText(taken);
      dialog.OkButton()->click();
      openAfterRefusal = dialog.isVisible();
      textAfterRefusal = dialog.NameField()->text();
      // The whole refused name is expected to be selected, so typing replaces it.
      selectedAfterRefusal = dialog.NameField()->selectedText() == taken;
      dialog.NameField()->setText(QStringLiteral("Delta"));
      dialog.OkButton()->click();
      // Read inside the hook, while the dialog still exists.
      result = dialog.result();
    };

    f.actions.ShowProperties();

    QVERIFY(openAfterRefusal);
    QCOMPARE(textAfterRefusal, taken);
    QVERIFY(selectedAfterRefusal);
    // One message in total: the refused name caused it and the corrected one added none.
    QCOMPARE(f.files.messages.shown, std::vector<std::string>{message.toStdString()});
    QCOMPARE(result, int{QDialog::Accepted});
    QCOMPARE(f.Names(), (QStringList{"Beta", "Delta"}));
    QCOMPARE(f.files.FolderFiles(), (std::vector<std::string>{"Beta.kaf", "Delta.kaf", "Gamma.kaf"}));
  }

  void aRefusedRenameKeepsTheCaption() {
    Fixture f;
    const int slot = f.files.Add("Alpha.kaf", "Alpha");
    f.files.Add("Beta.kaf", "Beta");
    f.Select(slot);
    // The hook clicks OK once and then leaves the dialog, so the refusal is the last thing that
    // happens and the old caption must remain.
    f.newName = "Beta";
    f.confirm = true;
    f.actions.ShowProperties();
    QCOMPARE(f.files.messages.shown, std::vector<std::string>{"Error: Duplicate fingerprint found."});
    QCOMPARE(f.Names(), (QStringList{"Alpha", "Beta"}));
  }

  void aDoubleClickOpensTheProperties() {
    Fixture f;
    f.files.Add("a.kaf", "A");
    const int b = f.files.Add("b.kaf", "B");
    f.Show();
    // Item rectangles are meaningful only once the list has been shown and laid out.
    const QPoint at = f.list.visualItemRect(f.list.FindSlot(b)).center();
    QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(f.list.viewport(), Qt::LeftButton, {}, at);
    // One entry proves both that the single click opened nothing and that the double click opened
    // the dialog only once.
    QCOMPARE(f.shown.size(), std::size_t{1});
    QCOMPARE(f.shown[0].name, QStringLiteral("B"));
  }

  void aTypedLetterOrDigitOpensTheSearch_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("lower-case letter") << "g" << "Gamma";
    QTest::newRow("upper-case letter") << "B" << "Beta";
    // "Seven 7" does not begin with the digit, so the search has to look beyond the first letter.
    // Each typed character occurs in just one of the four names, which makes the first hit
    // unambiguous.
    QTest::newRow("digit") << "7" << "Seven 7";
  }
  void aTypedLetterOrDigitOpensTheSearch() {
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    Fixture f;
    const int alpha = f.files.Add("Alpha.kaf", "Alpha");
    f.files.Add("Beta.kaf", "Beta");
    f.files.Add("Gamma.kaf", "Gamma");
    f.files.Add("Seven.kaf", "Seven 7");
    f.Show();
    f.Select(alpha);
    f.chooseFirst = true;

    QTest::keyClicks(&f.list, typed);

    QCOMPARE(f.searchText, typed);
    // The caret stands behind the typed character, so further typing appends to it and does not
    // replace it.
    QCOMPARE(f.searchCaret, 1);
    QCOMPARE(f.list.currentItem()->text(0), chosen);
    QVERIFY(f.list.currentItem()->isSelected());
    // The keyboard must return to the list, so the next key acts on the clip just found.
    QCOMPARE(QApplication::focusWidget(), &f.list);
  }

  void theTypedKeyDoesNotMoveTheList() {
    Fixture f;
    const int alpha = f.files.Add("Alpha.kaf", "Alpha");
    f.files.Add("Gamma.kaf", "Gamma");
    f.Show();
    f.Select(alpha);
    // The hook records the search but chooses nothing, so any move of the current item could come
    // only from the list itself.
    f.chooseFirst = false;
    QTest::keyClicks(&f.list, "g");
    QCOMPARE(f.searchText, QStringLiteral("g"));
    // Cancelled: the list's own type-ahead would have gone to "Gamma".
    QCOMPARE(f.list.currentItem(), f.list.FindSlot(alpha));
  }

  void otherKeysOpenNoSearch() {
    Fixture f;
    f.files.Add("Alpha.kaf", "Alpha");
    QTest::keyClick(&f.list, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&f.list, Qt::Key_Space);
    QTest::keyClicks(&f.list, "-");
    // The text is null only while no search has run; Ctrl+A, space and a hyphen must all leave it
    // so.
    QVERIFY(f.searchText.isNull());
  }

  void theListingFollowsTheListOrder() {
    Fixture f;
    // Added first but expected second in the file, so the order of loading cannot pass for the
    // order of the list.
    f.files.Add("z.kaf", "zebra", 86);
    const int apple = f.files.Add("a.kaf", "Apple", 172);
    f.Select(apple);
    f.actions.SetSelectedEnabled(false);
    f.listingFile = QString::fromStdString(f.files.temp.File("memory.csv").string());

    f.actions.SaveListingAction().trigger();

    // Compared as raw bytes, so the \r\n line ends are checked too; reading in text mode could
    // hide them.
    const std::vector<char> bytes = test::LoadedFingerprints::Bytes(f.listingFile.toStdString());
    // The first line gives the count, then each clip has state, name, path and length. The lengths
    // 86 and 172 given to Add appear as 00:0:01 and 00:0:02.
    QCOMPARE(QString::fromStdString(std::string(bytes.begin(), bytes.end())),
             "Sound clips (2)\r\n[DISABLED];Apple;" + f.InFolder("a.kaf") + ";00:0:02\r\n[ENABLED];zebra;" +
                 f.InFolder("z.kaf") + ";00:0:01\r\n");
  }

  void aCancelledSaveWritesNothing() {
    Fixture f;
    f.files.Add("a.kaf", "A");
    f.listingFile = QString();
    f.actions.SaveListingAction().trigger();
    // Counts everything in the temporary directory, so a listing written under an unexpected name
    // would be noticed as well.
    int files = 0;
    for ([[maybe_unused]] const auto& item : fs::directory_iterator(f.files.temp.Path())) ++files;
    QCOMPARE(files, 1);  // the fingerprint folder only
    QVERIFY(f.files.activity.lines.empty());
  }

  void clearMemoryIsTheOwnersCommand() {
    Fixture f;
    // The item only calls the function handed to the constructor; here that function counts, and
    // one trigger must give one call.
    f.actions.ClearMemoryAction().trigger();
    QCOMPARE(f.clears, 1);
  }
};

}  // namespace kaz::ui

// Supplies main with a QApplication, which the widgets need before the first fixture is built, and
// runs the slots.
QTEST_MAIN(kaz::ui::SoundClipsActionsTest)
#include "sound_clips_actions_test.moc"
