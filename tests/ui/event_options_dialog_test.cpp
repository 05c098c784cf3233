// The "Event Options" dialog on its own, and the event list of the
// preferences that runs it, on a real settings file.
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>

#include "preferences_fixture.h"

using kaz::NamedEvent;
using kaz::EventData;
using kaz::test::FakeMessageBox;
using kaz::test::PreferencesFixture;
using kaz::ui::EventOptionsDialog;

namespace {

using Names = std::vector<std::string>;

// Types one character as a key press, also characters beyond ASCII.
void TypeCharacter(QWidget& field, QChar c) {
  // A line edit inserts the text that the key event carries, so the key code can stay unknown.
  // sendEvent delivers at once: the field has changed when it returns, and the event can live on
  // the stack.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
  QApplication::sendEvent(&field, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
  QApplication::sendEvent(&field, &release);
}

// Fills the shown dialog as a user would and presses "&Save".
std::function<void(EventOptionsDialog&)> TypeAndSave(const QString& name, int trigger, const QString& command, bool hidden) {
  // The arguments are captured by copy because the function runs later, when a button opens the
  // dialog and the temporaries passed here are gone.
  return [=](EventOptionsDialog& dialog) {
    // With the old name selected, the first key replaces it; otherwise the new name would be typed
    // into the old one.
    dialog.NameField().selectAll();
    QTest::keyClicks(&dialog.NameField(), name);
    dialog.TriggerList().setCurrentIndex(trigger);
    dialog.CommandField().setText(command);
    dialog.HiddenBox().setChecked(hidden);
    // A refused name leaves the dialog open. A test that passes a taken name has to close the
    // dialog itself.
    dialog.SaveButton().click();
  };
}

// The preferences shown with "Ena&ble events" checked, so the list and its
// buttons take clicks.
void ShowWithEvents(PreferencesFixture& f) {
  f.Shown();
  f.Find<QCheckBox>("CheckBox5").setChecked(true);
}

void SelectRow(PreferencesFixture& f, int row) { f.Find<QListWidget>("EvList").setCurrentRow(row); }

std::vector<int> Priorities(const PreferencesFixture& f) {
  std::vector<int> priorities;
  // List() gives indexes to be used with Event(), in the order shown. They are neither rows nor
  // priorities.
  for (int index : f.events->List()) priorities.push_back(f.events->Event(index).Data.Priority);
  return priorities;
}

}  // namespace

// The first group of slots runs the dialog alone; the second clicks through the preferences. There
// a test puts its part as the user into runEventDialog before it clicks the button that opens the
// dialog, and reads the outcome after the click. Two states have to be kept apart: f.events is the
// list being edited, while StoredEvents() is what the settings file holds, which changes only on
// saving.
class EventOptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // --- The dialog ------------------------------------------------------------

  void NameFieldDropsOtherCharactersAtOnce_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("number sign") << "Log#1" << "Log1";
    QTest::newRow("colon") << "a:b" << "ab";
    QTest::newRow("exclamation mark") << "Go!" << "Go";
    QTest::newRow("blank and digits kept") << "My Event 20" << "My Event 20";
    // The umlaut is dropped although it is a letter.
    QTest::newRow("umlaut and slash") << QString::fromUtf8("S\xc3\xbc/d") << "Sd";
  }
  void NameFieldDropsOtherCharactersAtOnce() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    EventOptionsDialog dialog;
    for (const QChar c : typed) {
      TypeCharacter(dialog.NameField(), c);
      // Every key leaves a clean text with the caret at its end.
      QCOMPARE(dialog.NameField().text(), EventOptionsDialog::CleanName(dialog.NameField().text()));
      QCOMPARE(dialog.NameField().cursorPosition(), static_cast<int>(dialog.NameField().text().size()));
    }
    // The checks in the loop would also pass for a field that dropped everything, since an empty
    // text is clean. This one shows that the permitted characters stay.
    QCOMPARE(dialog.NameField().text(), kept);
  }

  void RemovedCharacterInTheMiddleMovesTheCaretToTheEnd() {
    EventOptionsDialog dialog;
    QTest::keyClicks(&dialog.NameField(), QStringLiteral("abcd"));
    dialog.NameField().setCursorPosition(1);
    QTest::keyClicks(&dialog.NameField(), QStringLiteral("x"));
    // A permitted character moves the caret by one as usual: x typed at 1 gives axbcd with the
    // caret at 2.
    QCOMPARE(dialog.NameField().cursorPosition(), 2);
    QTest::keyClicks(&dialog.NameField(), QStringLiteral("#"));
    QCOMPARE(dialog.NameField().text(), QStringLiteral("axbcd"));
    // The number sign was typed at 2 and removed again, but the caret does not go back to 2: it
    // lands behind the last of the five characters.
    QCOMPARE(dialog.NameField().cursorPosition(), 5);
  }

  void SaveRefusesTakenAndEmptyNames_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    const int add = static_cast<int>(EventOptionsDialog::Mode::Add);
    const int edit = static_cast<int>(EventOptionsDialog::Mode::Edit);
    // Names are compared without regard to case, so alpha and ALPHA both clash with the taken
    // Alpha.
    QTest::newRow("add, taken") << add << "alpha" << "Please choose a different Event name.";
    QTest::newRow("edit, another's name") << edit << "ALPHA" << "Please choose a different Event name.";
    QTest::newRow("add, empty") << add << "" << "Please enter an Event name.";
    QTest::newRow("edit, blanks only") << edit << "   " << "Please enter an Event name.";
    // An empty message marks a name that must be accepted.
    QTest::newRow("add, new") << add << "Gamma" << QString();
    // This passes even though it equals Beta apart from case, because the list of taken names
    // given to the dialog leaves out the event being edited.
    QTest::newRow("edit, own name") << edit << "beta" << QString();
  }
  void SaveRefusesTakenAndEmptyNames() {
    QFETCH(int, mode);
    QFETCH(QString, name);
    QFETCH(QString, message);
    FakeMessageBox messages;
    EventOptionsDialog dialog(nullptr, &messages);
    // Editing "Beta": the taken names are the other events'.
    dialog.ShowInDialog(static_cast<EventOptionsDialog::Mode>(mode), NamedEvent{"Beta", {}}, Names{"Alpha", "Delta"});
    dialog.show();
    dialog.NameField().setText(name);
    dialog.SaveButton().click();
    if (message.isEmpty()) {
      QVERIFY(messages.shown.empty());
      QCOMPARE(dialog.result(), int{QDialog::Accepted});
      QVERIFY(!dialog.isVisible());
    } else {
      QCOMPARE(messages.shown, Names{message.toStdString()});
      // Rejected is 0, which is also the result before a dialog is closed. The window still being
      // visible is what shows that the save was refused.
      QVERIFY(dialog.isVisible());
      QCOMPARE(dialog.result(), int{QDialog::Rejected});
    }
  }

  void ShowInDialogAndReadDialogCarryTheEvent() {
    EventOptionsDialog dialog;
    // EventData takes the trigger's index, the command, the hidden flag and the priority, in this
    // order.
    dialog.ShowInDialog(EventOptionsDialog::Mode::Edit, NamedEvent{"Night", EventData{2, "logger idle", true, 5}}, {});
    QCOMPARE(dialog.DialogMode(), EventOptionsDialog::Mode::Edit);
    QCOMPARE(dialog.NameField().text(), QStringLiteral("Night"));
    QCOMPARE(dialog.TriggerList().currentText(), QStringLiteral("Start of Idle Time"));
    QCOMPARE(dialog.CommandField().text(), QStringLiteral("logger idle"));
    QVERIFY(dialog.HiddenBox().isChecked());
    // The table keeps the priority; the dialog reads it as 0.
    QCOMPARE(dialog.ReadDialog(), (EventData{2, "logger idle", true, 0}));
    // The same dialog is filled a second time: nothing of the first event may remain in its
    // fields.
    dialog.ShowInDialog(EventOptionsDialog::Mode::Add, NamedEvent{}, {});
    QCOMPARE(dialog.NameField().text(), QString());
    QCOMPARE(dialog.ReadDialog(), EventData{});
  }

  void TriggerChoiceRefreshesTheExamples_data() {
    QTest::addColumn<int>("trigger");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("symbols");
    QTest::newRow("0") << 0 << "Example Commands for Trigger \"Song Detected\""
                       << "Following symbols are available: %date, %time, %channel, %title, %position";
    QTest::newRow("1") << 1 << "Example Commands for Trigger \"Song Logged in History (Delayed)\""
                       << "Following symbols are available: %date, %time, %channel, %title, %begin, %end, %duration";
    QTest::newRow("2") << 2 << "Example Commands for Trigger \"Start of Idle Time\""
                       << "Following symbols are available: %date, %time, %channel";
    QTest::newRow("3") << 3 << "Example Commands for Trigger \"End of Idle Time\""
                       << "Following symbols are available: %date, %time, %channel";
  }
  void TriggerChoiceRefreshesTheExamples() {
    QFETCH(int, trigger);
    QFETCH(QString, title);
    QFETCH(QString, symbols);
    EventOptionsDialog dialog;
    // A list reports a change only when its index really changes, so another trigger is chosen
    // first: 1 before 0, and 0 before the others.
    dialog.TriggerList().setCurrentIndex(trigger == 0 ? 1 : 0);
    dialog.TriggerList().setCurrentIndex(trigger);
    QCOMPARE(dialog.ExamplesGroup().title(), title);
    QCOMPARE(dialog.SymbolsLine().text(), symbols);
    // The field shows one example per line, so splitting at the line breaks gives the list back.
    QCOMPARE(dialog.ExamplesText().toPlainText().split(QLatin1Char('\n')), EventOptionsDialog::Examples(trigger));
    QVERIFY(dialog.ExamplesText().isReadOnly());
  }

  void ExamplesUseOnlyTheirTriggersSymbolsAndSplitAsEventsDo() {
    const QStringList all = {"%date", "%time", "%channel", "%title", "%position", "%begin", "%end", "%duration"};
    for (int trigger = 0; trigger < 4; ++trigger) {
      // Split into whole symbols, because on a list contains() looks for an equal entry, whereas
      // on the example's text it looks for a part.
      const QStringList offered = EventOptionsDialog::Symbols(trigger).split(QStringLiteral(", "));
      QVERIFY(!EventOptionsDialog::Examples(trigger).isEmpty());
      for (const QString& example : EventOptionsDialog::Examples(trigger)) {
        for (const QString& symbol : all) {
          // An example for trigger 2 that used %title would fail here, as only %date, %time and
          // %channel are offered for it.
          if (example.contains(symbol)) QVERIFY2(offered.contains(symbol), qPrintable(example));
        }
      }
    }
    // Events start programs without a shell: quoted groups become single
    // arguments with their placeholders intact.
    QCOMPARE(QProcess::splitCommand(EventOptionsDialog::Examples(0).at(0)),
             QStringList({"notify-send", "KaZiderOD", "%channel: %title [%position]"}));
    QCOMPARE(QProcess::splitCommand(EventOptionsDialog::Examples(1).at(0)),
             QStringList({"logger", "-t", "KaZiderOD", "%date %time/%channel: %title [%begin - %end] (%duration)"}));
    QVERIFY(EventOptionsDialog::Examples(2).at(1).startsWith(QStringLiteral("https://")));
    QVERIFY(EventOptionsDialog::Examples(2).at(1).endsWith(QStringLiteral("idlestart.php?datetime=%date%time")));
    QVERIFY(EventOptionsDialog::Examples(3).at(1).endsWith(QStringLiteral("idlestop.php")));
  }

  // The "Hidden" option says what it changes on this system: no browser for
  // a web address, no output for a program. It still reads and writes the
  // event's Hidden value.
  void TheHiddenOptionSaysWhatItDoesHere() {
    EventOptionsDialog dialog;
    QCheckBox& hidden = dialog.HiddenBox();
    QCOMPARE(hidden.text(), QStringLiteral("&Hidden: fetch web addresses in the background, discard program output"));
    QVERIFY(!hidden.text().contains(QStringLiteral("Window")));
    const QString tip = hidden.toolTip();
    QVERIFY2(tip.contains(QStringLiteral("web browser")) && tip.contains(QStringLiteral("null device")) &&
                 tip.contains(QStringLiteral("without a terminal either way")),
             qPrintable(tip));
    // A tool tip needs the mouse pointer; the accessible description brings the same text to a
    // screen reader.
    QCOMPARE(hidden.accessibleDescription(), tip);
    dialog.ShowInDialog(EventOptionsDialog::Mode::Edit, NamedEvent{"Quiet", {0, "logger x", true, 0}}, {});
    QVERIFY(hidden.isChecked());
    hidden.setChecked(false);
    // ReadDialog takes the value from the box as it is now, not from the event that was handed in.
    QVERIFY(!dialog.ReadDialog().Hidden);
  }

  void ShowingFocusesAndSelectsTheName() {
    EventOptionsDialog dialog;
    dialog.ShowInDialog(EventOptionsDialog::Mode::Edit, NamedEvent{"Morning", {}}, {});
    dialog.show();
    // Until the window is active the application has no focus widget, and the next check would
    // compare with null.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), &dialog.NameField());
    QCOMPARE(dialog.NameField().selectedText(), QStringLiteral("Morning"));
    QVERIFY(dialog.SaveButton().isDefault());
  }

  // --- The event list of the preferences ------------------------------------

  void ShowingListsTheStoredEventsByPriority() {
    PreferencesFixture f;
    f.StoreEvents({"Alpha", "Beta", "Gamma"});
    // Stored order differs from priority order.
    {
      // StoreEvents numbers the events by their position, so Beta keeps priority 1. With Alpha at
      // 2 and Gamma at 0 the expected order is the reverse of the stored one.
      kaz::EventReg reg(f.store->StoreFile());
      reg.WriteEvent("Alpha", EventData{0, "a", false, 2});
      reg.WriteEvent("Gamma", EventData{0, "g", false, 0});
      // The changes have to be in the file before the preferences are shown, because showing them
      // reads it.
      reg.Flush();
    }
    ShowWithEvents(f);
    auto& list = f.Find<QListWidget>("EvList");
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.item(0)->text(), QStringLiteral("Gamma"));
    QCOMPARE(list.item(1)->text(), QStringLiteral("Beta"));
    QCOMPARE(list.item(2)->text(), QStringLiteral("Alpha"));
  }

  void AddEventAppendsWhatTheDialogConfirms() {
    PreferencesFixture f;
    f.StoreEvents({"Alpha"});
    ShowWithEvents(f);
    f.runEventDialog = TypeAndSave(QStringLiteral("New One"), 3, QStringLiteral("logger back"), true);
    f.Click("Button5");
    QCOMPARE(f.ListedNames(), (Names{"Alpha", "New One"}));
    const NamedEvent& added = f.events->Event(f.events->List().back());
    // The dialog reports priority 0 for what it reads; the list puts the new event behind Alpha,
    // which has 0, and so gives it 1.
    QCOMPARE(added.Data, (EventData{3, "logger back", true, 1}));
    QCOMPARE(f.Find<QListWidget>("EvList").currentItem()->text(), QStringLiteral("New One"));
    QCOMPARE(f.eventDialogMode, std::optional(EventOptionsDialog::Mode::Add));
    // The store sees it only at "&Ok".
    QCOMPARE(f.StoredEvents().size(), std::size_t{1});
  }

  void AddingATakenNameKeepsTheDialogOpen() {
    PreferencesFixture f;
    f.StoreEvents({"Alpha"});
    ShowWithEvents(f);
    bool stayedOpen = false;
    f.runEventDialog = [&](EventOptionsDialog& dialog) {
      TypeAndSave(QStringLiteral("ALPHA"), 0, QStringLiteral("x"), false)(dialog);
      // Read between the refused save and the cancel, as the dialog is closed by the time the
      // click on the button returns.
      stayedOpen = dialog.isVisible();
      dialog.CancelButton().click();
    };
    f.Click("Button5");
    QVERIFY(stayedOpen);
    QCOMPARE(f.messages.shown, Names{"Please choose a different Event name."});
    QCOMPARE(f.ListedNames(), Names{"Alpha"});
  }

  void TwentyEventsRefuseAnotherWithoutTheDialog() {
    PreferencesFixture f;
    Names names;
    // Twenty events are the most the list takes.
    for (int i = 0; i < 20; ++i) names.push_back("Event " + std::to_string(i));
    f.StoreEvents(names);
    ShowWithEvents(f);
    // Set although the dialog must not open at first: it serves the second click below, and the
    // count of runs shows that the first click did not use it.
    f.runEventDialog = TypeAndSave(QStringLiteral("One more"), 0, QStringLiteral("x"), false);
    f.Click("Button5");
    QCOMPARE(f.messages.shown, Names{"Too Many Events"});
    QCOMPARE(f.eventDialogRuns, 0);
    QCOMPARE(f.events->List().size(), std::size_t{20});

    // One fewer, and the dialog opens again.
    SelectRow(f, 0);
    f.Click("DelButton");
    f.Click("Button5");
    QCOMPARE(f.eventDialogRuns, 1);
    // One deleted leaves 19, and the name typed by the dialog function makes it 20 again.
    QCOMPARE(f.events->List().size(), std::size_t{20});
  }

  void DeletingTheMiddlePriorityKeepsTheOthersInOrder() {
    PreferencesFixture f;
    f.StoreEvents({"Alpha", "Beta", "Gamma"});
    ShowWithEvents(f);
    SelectRow(f, 1);
    f.Click("DelButton");
    QCOMPARE(f.ListedNames(), (Names{"Alpha", "Gamma"}));
    // Gamma moves up from 2 to 1, so the priorities still run from 0 without a gap.
    QCOMPARE(Priorities(f), (std::vector<int>{0, 1}));

    // Each remaining item still edits its own event.
    for (const auto& [row, name] : std::vector<std::pair<int, std::string>>{{0, "Alpha"}, {1, "Gamma"}}) {
      // After a deletion the rows move up: row 1 was Beta and is now Gamma. Editing by row has to
      // find the event that the row shows.
      SelectRow(f, row);
      std::string shownName;
      QString shownCommand;
      f.runEventDialog = [&](EventOptionsDialog& dialog) {
        shownName = dialog.Name();
        shownCommand = dialog.CommandField().text();
        dialog.CancelButton().click();
      };
      f.Click("Button8");
      QCOMPARE(shownName, name);
      // The command is compared too, because it is not in the list's text and can only come from
      // the event itself.
      QCOMPARE(shownCommand, QString::fromStdString("cmd " + name));
      QCOMPARE(f.eventDialogMode, std::optional(EventOptionsDialog::Mode::Edit));
    }
  }

  void EditingRenamesTheSelectedEvent() {
    PreferencesFixture f;
    f.StoreEvents({"Alpha", "Beta", "Gamma"});
    ShowWithEvents(f);
    SelectRow(f, 2);
    f.runEventDialog = TypeAndSave(QStringLiteral("Omega"), 1, QStringLiteral("logger done"), false);
    // A double click edits like "Edit Event".
    auto& list = f.Find<QListWidget>("EvList");
    // The signal is emitted directly, so the test does not depend on where the row is drawn.
    emit list.itemDoubleClicked(list.item(2));
    QCOMPARE(f.ListedNames(), (Names{"Alpha", "Beta", "Omega"}));
    // The dialog reads the priority as 0, yet the event keeps its 2 and with it the third place.
    QCOMPARE(f.events->Event(f.events->List()[2]).Data, (EventData{1, "logger done", false, 2}));

    // Another event's name is refused, its own (in another case) is not.
    SelectRow(f, 0);
    bool stayedOpen = false;
    // Two saves in one run of the dialog: beta belongs to the second event and is refused, then
    // ALPHA, the event's own name in capitals, goes through and closes the dialog.
    f.runEventDialog = [&](EventOptionsDialog& dialog) {
      dialog.NameField().setText(QStringLiteral("beta"));
      dialog.SaveButton().click();
      stayedOpen = dialog.isVisible();
      dialog.NameField().setText(QStringLiteral("ALPHA"));
      dialog.SaveButton().click();
    };
    f.Click("Button8");
    QVERIFY(stayedOpen);
    // A single message, so the second save raised none.
    QCOMPARE(f.messages.shown, Names{"Please choose a different Event name."});
    QCOMPARE(f.ListedNames(), (Names{"ALPHA", "Beta", "Omega"}));
  }

  void UpAndDownSwapNeighbours_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("selected");
    // C in row 2 changes places with B, and the selection goes with it to row 1.
    QTest::newRow("up") << 2 << QByteArray("UpButton") << QStringList{"A", "C", "B"} << 1;
    QTest::newRow("down") << 0 << QByteArray("DownButton") << QStringList{"B", "A", "C"} << 1;
    // At either end there is no neighbour to swap with, so both order and selection stay.
    QTest::newRow("first up") << 0 << QByteArray("UpButton") << QStringList{"A", "B", "C"} << 0;
    QTest::newRow("last down") << 2 << QByteArray("DownButton") << QStringList{"A", "B", "C"} << 2;
  }
  void UpAndDownSwapNeighbours() {
    QFETCH(int, row);
    QFETCH(QByteArray, button);
    QFETCH(QStringList, order);
    QFETCH(int, selected);
    PreferencesFixture f;
    f.StoreEvents({"A", "B", "C"});
    ShowWithEvents(f);
    SelectRow(f, row);
    f.Click(button.constData());
    QStringList shown;
    auto& list = f.Find<QListWidget>("EvList");
    for (int i = 0; i < list.count(); ++i) shown.append(list.item(i)->text());
    QCOMPARE(shown, order);
    QCOMPARE(list.currentRow(), selected);
    // The events are listed by priority, so a swap must still read 0, 1, 2. A repeated or missing
    // number would show here.
    QCOMPARE(Priorities(f), (std::vector<int>{0, 1, 2}));
    // The new order survives a reload once saved.
    f.events->Save();
    // Filling the list again replaces what is in memory with what was just saved.
    f.events->FillList();
    QCOMPARE(f.ListedNames().size(), std::size_t{3});
    QCOMPARE(QString::fromStdString(f.ListedNames()[0]), order[0]);
    // With three names, the first and the last settle the one between them.
    QCOMPARE(QString::fromStdString(f.ListedNames()[2]), order[2]);
  }

  void CancelRestoresTheStoredEventsAndOkReplacesThem_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancel") << false;
    QTest::newRow("ok") << true;
  }
  void CancelRestoresTheStoredEventsAndOkReplacesThem() {
    QFETCH(bool, confirm);
    PreferencesFixture f;
    f.StoreEvents({"A", "B", "C"});
    ShowWithEvents(f);
    // The steps lead from A, B, C to B, C by deleting the first row, then to C, B by moving row 1
    // up, and at last to C, B, D by adding.
    SelectRow(f, 0);
    f.Click("DelButton");
    SelectRow(f, 1);
    f.Click("UpButton");
    f.runEventDialog = TypeAndSave(QStringLiteral("D"), 0, QStringLiteral("x"), false);
    f.Click("Button5");
    QCOMPARE(f.ListedNames(), (Names{"C", "B", "D"}));

    f.Click(confirm ? "Button1" : "Button2");

    using Stored = std::vector<std::pair<std::string, int>>;
    Stored stored = f.StoredEvents();
    // Sorted by name so that the comparison does not depend on the order in which the store
    // returns the events; the order of the list is in the priorities.
    std::sort(stored.begin(), stored.end());
    if (confirm) {
      // C has 0, B has 1 and D has 2, which is the order C, B, D. A is gone from the store as
      // well.
      QCOMPARE(stored, (Stored{{"B", 1}, {"C", 0}, {"D", 2}}));
      QCOMPARE(f.ListedNames(), (Names{"C", "B", "D"}));
    } else {
      QCOMPARE(stored, (Stored{{"A", 0}, {"B", 1}, {"C", 2}}));
      // Cancelling also puts the list in memory back, not just the file, so the deleted A is there
      // again and D is not.
      QCOMPARE(f.ListedNames(), (Names{"A", "B", "C"}));
      QCOMPARE(f.Find<QListWidget>("EvList").count(), 3);
    }
    // Showing again reads the store.
    f.Dialog().show();
    // The first entry is enough to tell the two lists apart: C after confirming, A after
    // cancelling.
    QCOMPARE(f.Find<QListWidget>("EvList").item(0)->text(), QString::fromStdString(confirm ? "C" : "A"));
  }
};

QTEST_MAIN(EventOptionsDialogTest)
#include "event_options_dialog_test.moc"
