// The preferences dialog on a real settings file: loading and storing the
// controls, "&Ok" and "&Cancel" through the file, and the rules between the
// controls.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>

#include "preferences_fixture.h"
#include "ui/hour_strip.h"

using kaz::test::PreferencesFixture;
using kaz::ui::PreferencesDialog;

namespace {

// Sends the focus-out event straight to the field, so what it does on being left runs without the
// window system really moving the focus. sendEvent returns after the event is handled, so a caller
// can check the field's text on the next line.
void LeaveField(QWidget& field) {
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&field, &leave);
}

// The "What's This?" popups that are open now.
int OpenHelpPopups() {
  int count = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // The popup is a class internal to Qt that its headers do not offer, so it can only be told by
    // its class name. The check for visibility matters because a popup that was just hidden can
    // still be among the top-level widgets until Qt deletes it.
    if (window->isVisible() && QLatin1String(window->metaObject()->className()) == QLatin1String("QWhatsThat")) {
      ++count;
    }
  }
  return count;
}

// Stored values ("from"), and what the user then chooses ("to"): the
// hours by clicking the strip's cells that differ.
void TolvaneEditCases() {
  // The order of the columns is the order of the values in the rows below. The tests fetch them by
  // these names, so a renamed column has to be renamed in both tests that use this table.
  QTest::addColumn<int>("fromShortest");
  QTest::addColumn<int>("fromLongest");
  QTest::addColumn<QString>("fromHours");
  QTest::addColumn<int>("toShortest");
  QTest::addColumn<int>("toLongest");
  QTest::addColumn<QString>("toHours");
  // The positions count from 0, so 8 is the last of the nine entries of "ChunkMin". Every hour
  // differs here, so the strip gets 24 clicks.
  QTest::newRow("defaults to the last entries and no hour")
      << 0 << 0 << "111111111111111111111111" << 8 << 4 << "000000000000000000000000";
  QTest::newRow("last entries to the first")
      << 8 << 4 << "000000000000000000000000" << 0 << 0 << "111111111111111111111111";
  // Clicks are needed in both directions: hours 1, 3, 5, 18 and 19 lose their mark, while 6, 8, 10
  // and 12 to 15 gain one. That makes 12 clicks, and the other 12 hours have to stay as they are.
  QTest::newRow("mixed hours")
      << 2 << 1 << "111111000000000000111111" << 4 << 3 << "101010101010111100001111";
  // Both lists keep their positions and just hours 0 and 23 are clicked, which would show an hour
  // string that is read shifted by one or back to front.
  QTest::newRow("the hours at the ends only")
      << 3 << 2 << "000000000000000000000001" << 3 << 2 << "100000000000000000000000";
}

// One set of values for the three controls, used alike for what is stored, what the user chooses
// and what has to be shown. The lengths are positions in the lists and not seconds; the hours are
// 24 characters, hour 0 first, with '1' for a marked hour.
struct TolvaneEdit {
  int shortest;
  int longest;
  QString hours;
};
// Expects the dialog to be shown already, since showing it loads the controls anew and would undo
// these edits. The check at the end can fail the test but leaves only this helper, so callers have
// to ask currentTestFailed() afterwards.
void EditTolvaneControls(PreferencesFixture& f, const TolvaneEdit& to) {
  f.Find<QComboBox>("ChunkMin").setCurrentIndex(to.shortest);
  f.Find<QComboBox>("ChunkMax").setCurrentIndex(to.longest);
  auto& strip = f.Find<kaz::ui::HourStrip>("HsB");
  for (int hour = 0; hour < kaz::ui::HourStrip::kHours; ++hour) {
    // A click toggles its cell, so an hour that is already right must be skipped or it would flip
    // to the wrong value. Going from "1" to "1" needs no click, from "1" to "0" one.
    if (strip.Hours()[hour] == to.hours[hour]) continue;
    const QRect cell = kaz::ui::HourStrip::CellRect(hour);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, cell.center());
  }
  QCOMPARE(strip.Hours(), to.hours);
}

// Looks at the controls alone, so that a test can tell what is shown from what is stored. Before
// an edit it proves the starting point, after "&Ok" or "&Cancel" the outcome.
void VerifyTolvaneControls(PreferencesFixture& f, const TolvaneEdit& shown) {
  QCOMPARE(f.Find<QComboBox>("ChunkMin").currentIndex(), shown.shortest);
  QCOMPARE(f.Find<QComboBox>("ChunkMax").currentIndex(), shown.longest);
  QCOMPARE(f.Find<kaz::ui::HourStrip>("HsB").Hours(), shown.hours);
}

// Checks the live model and the settings file side by side, because either could be right alone: a
// model that was changed but not written, or a file that was written from something else than the
// model.
void VerifyTolvaneModelAndStore(PreferencesFixture& f, const TolvaneEdit& values) {
  const kaz::SettingsModel& m = f.store->Model();
  QCOMPARE(m.tolvaneShortest, values.shortest);
  QCOMPARE(m.tolvaneLongest, values.longest);
  QCOMPARE(m.tolvaneHours, values.hours);
  QCOMPARE(f.Stored("TolvaneShortest").toInt(), values.shortest);
  QCOMPARE(f.Stored("TolvaneLongest").toInt(), values.longest);
  QCOMPARE(f.Stored("TolvaneHours").toString(), values.hours);
  // The switches of the main window's panel are no business of the dialog.
  QVERIFY(m.tolvane);
  QVERIFY(m.tolvaneScheduled);
  // Relies on SeedTolvane having stored both switches as 1. Without that seeding these checks
  // would not tell a switch left alone from one that the dialog reset.
  QCOMPARE(f.Stored("Tolvane").toInt(), 1);
  QCOMPARE(f.Stored("TolvaneScheduled").toInt(), 1);
}

// Writes the starting values to the file and then reads them into the model. Both steps are needed
// before the dialog is shown, because showing takes the values from the model and not from the
// file.
void SeedTolvane(PreferencesFixture& f, const TolvaneEdit& from) {
  f.Seed({{"Tolvane", 1},
          {"TolvaneScheduled", 1},
          {"TolvaneShortest", from.shortest},
          {"TolvaneLongest", from.longest},
          {"TolvaneHours", from.hours}});
  f.store->ReadSettings();
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot with the same name plus "_data"
// supplies its rows. The tests on the dialog build a new fixture inside the slot, so no stored
// value, message or recorded request passes from one test or row to the next.
class PreferencesDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Looks at the dialog before it is shown, so these are the captions and values that it is built
  // with. Later tests lean on them, for instance on the tray and balloon boxes starting checked
  // and on logging starting off.
  void LayoutHasTheCaptionsAndDefaults() {
    PreferencesFixture f;
    PreferencesDialog& dialog = f.Dialog();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Preferences"));
    QVERIFY(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
    QCOMPARE(f.Find<QPushButton>("Button1").text(), QStringLiteral("&Ok"));
    QCOMPARE(f.Find<QPushButton>("Button2").text(), QStringLiteral("&Cancel"));
    QCOMPARE(f.Find<QComboBox>("KeepLongest").currentText(), QStringLiteral("longest fingerprint"));
    QCOMPARE(f.Find<QComboBox>("TaskPri").currentText(), QStringLiteral("low"));
    QCOMPARE(f.Find<QComboBox>("ChunkMin").count(), 9);
    QCOMPARE(f.Find<QComboBox>("ChunkMin").currentText(), QStringLiteral("3 seconds"));
    QCOMPARE(f.Find<QComboBox>("ChunkMax").itemText(4), QStringLiteral("10 minutes"));
    QCOMPARE(f.Find<QComboBox>("ChunkMax").currentText(), QStringLiteral("1 minute"));
    QCOMPARE(f.Find<QLineEdit>("Edit3").text(), QStringLiteral("5"));
    QCOMPARE(f.Find<QLineEdit>("LogFileT").text(), QStringLiteral("soundclips_log.csv"));
    QCOMPARE(f.Find<QLineEdit>("FolderFilesEdit1").text(), f.folders.home + QStringLiteral("/My Fingerprints/"));
    QVERIFY(f.Find<QCheckBox>("CheckBox2").isChecked());
    QVERIFY(f.Find<QCheckBox>("CheckBoxTray").isChecked());
    QVERIFY(f.Find<QCheckBox>("CheckBoxBalloon").isChecked());
    QVERIFY(f.Find<QCheckBox>("CheckBoxBalloon").isEnabled());
    QVERIFY(!f.Find<QCheckBox>("LogCheck").isChecked());
    QCOMPARE(f.Find<QCheckBox>("SpeedTolerant").text(), QStringLiteral("Recognize songs played &faster or slower"));
    QVERIFY(!f.Find<QCheckBox>("SpeedTolerant").isChecked());
    // The start-up options, in the same group and all off: the program
    // starts as it always has.
    const std::vector<std::pair<const char*, QString>> startOptions = {
        {"LoadAtStart", QStringLiteral("&Load all fingerprints at start")},
        {"ListenAtStart", QStringLiteral("&Listen at start")},
        {"Autostart", QStringLiteral("&Start with the desktop session")}};
    for (const auto& [name, caption] : startOptions) {
      auto& box = f.Find<QCheckBox>(name);
      QCOMPARE(box.text(), caption);
      QVERIFY2(!box.isChecked(), name);
      // The title is read from the box's direct parent. A layout that puts another widget between
      // the box and its group has to change this line too.
      QCOMPARE(qobject_cast<QGroupBox*>(box.parentWidget())->title(), QStringLiteral("Miscellaneous Options"));
    }
    // Follows from "LogCheck" being off: the log file controls can be used only while logging is
    // on.
    QVERIFY(!f.Find<QLineEdit>("LogFileT").isEnabled());
    QCOMPARE(dialog.LogFormat(), QStringLiteral("%date %time;%title;%begin;%end;%duration"));
    // Screen readers reach the fields through their captions.
    QCOMPARE(f.Find<QLabel>("Label2").buddy(), &f.Find<QLineEdit>("Edit3"));
    QCOMPARE(f.Find<QLabel>("Label13").buddy(), &f.Find<QComboBox>("TaskPri"));
    QCOMPARE(f.Find<kaz::ui::HourStrip>("HsB").accessibleName(), QStringLiteral("Tolvane schedule (hour of day):"));
  }

  // Two rows are needed to tell restoring from forcing: a dialog that always checked the balloon
  // box when the tray comes back would pass the first row and fail the second.
  void UncheckingTheTrayBoxParksTheBalloonChoice_data() {
    QTest::addColumn<bool>("balloon");
    QTest::newRow("balloon checked") << true;
    QTest::newRow("balloon unchecked") << false;
  }
  void UncheckingTheTrayBoxParksTheBalloonChoice() {
    QFETCH(bool, balloon);
    PreferencesFixture f;
    f.Shown();
    auto& tray = f.Find<QCheckBox>("CheckBoxTray");
    auto& balloonBox = f.Find<QCheckBox>("CheckBoxBalloon");
    // Set while the tray box is still checked, because this is the choice that unchecking the tray
    // has to remember.
    balloonBox.setChecked(balloon);

    tray.click();
    QVERIFY(!tray.isChecked());
    QVERIFY(!balloonBox.isEnabled());
    QVERIFY(!balloonBox.isChecked());

    // The second click brings back the remembered choice. With the balloon checked the box goes
    // from checked to unchecked and disabled, and back to checked; with it unchecked it ends
    // unchecked, but can be used again.
    tray.click();
    QVERIFY(balloonBox.isEnabled());
    QCOMPARE(balloonBox.isChecked(), balloon);
  }

  void StoredTrayOffParksTheBalloonChoiceOnCancel() {
    PreferencesFixture f;
    // Seeded without ReadSettings, so the model does not know these values yet and the dialog
    // opens with the balloon box checked. "&Cancel" is then the step that first brings the stored
    // tray choice into the controls.
    f.Seed({{"Systray", 0}, {"Balloon", 0}});
    f.Shown();
    auto& balloonBox = f.Find<QCheckBox>("CheckBoxBalloon");
    QVERIFY(balloonBox.isChecked());

    // "&Cancel" reads the stored tray choice, which unchecks the box and
    // parks the balloon's check; checking the tray box brings it back.
    f.Click("Button2");
    QVERIFY(!f.Find<QCheckBox>("CheckBoxTray").isChecked());
    QVERIFY(!balloonBox.isEnabled());
    QVERIFY(!balloonBox.isChecked());
    f.Find<QCheckBox>("CheckBoxTray").click();
    QVERIFY(balloonBox.isEnabled());
    // The check comes back although the file holds 0 for the balloon: what returns is the state
    // that the box had when the tray choice was switched off, not the stored value.
    QVERIFY(balloonBox.isChecked());
  }

  void IdleFieldTakesDigitsOnly() {
    PreferencesFixture f;
    f.Shown();
    auto& idle = f.Find<QLineEdit>("Edit3");
    idle.clear();
    // Typed key by key, because setText would not pass through the handling of keys or a
    // validator. Of "1a2-b 3" the letters, the minus and the space are dropped and "123" remains.
    QTest::keyClicks(&idle, "1a2-b 3");
    QCOMPARE(idle.text(), QStringLiteral("123"));
    QTest::keyClick(&idle, Qt::Key_Backspace);
    QCOMPARE(idle.text(), QStringLiteral("12"));
    QTest::keyClick(&idle, Qt::Key_Backspace);
    QTest::keyClick(&idle, Qt::Key_Backspace);
    // The field may be empty while the user is typing, or the last digit could not be deleted to
    // enter another number. It becomes "0" only when the field is left.
    QCOMPARE(idle.text(), QString());
    LeaveField(idle);
    QCOMPARE(idle.text(), QStringLiteral("0"));
  }

  void EmptyIdleFieldIsSavedAsZero() {
    PreferencesFixture f;
    f.Shown();
    // Unlike the test above this one does not call LeaveField: an empty text has to count as 0 at
    // "&Ok" as well, in the file, in the model and in the field shown afterwards.
    f.Find<QLineEdit>("Edit3").clear();
    f.Click("Button1");
    QCOMPARE(f.Stored("IdleTimeout").toInt(), 0);
    QCOMPARE(f.store->Model().idleTimeout, 0);
    QCOMPARE(f.Find<QLineEdit>("Edit3").text(), QStringLiteral("0"));
  }

  void FolderFieldsEndInASlashOnLeaving() {
    PreferencesFixture f;
    f.Shown();
    auto& folder = f.Find<QLineEdit>("FolderFilesEdit2");
    folder.setText(QStringLiteral("/data/music"));
    LeaveField(folder);
    QCOMPARE(folder.text(), QStringLiteral("/data/music/"));
    // Leaving a second time shows that the slash is added only where it is missing, so a user who
    // passes through the field repeatedly does not collect slashes.
    LeaveField(folder);
    QCOMPARE(folder.text(), QStringLiteral("/data/music/"));
  }

  void OkWritesTheControlsToTheSettingsFile() {
    PreferencesFixture f;
    // Given without a slash at the end. The file and the field are both expected to have one after
    // "&Ok", although the field was not left through LeaveField.
    const QString prints = f.Path("Prints");
    PreferencesDialog& dialog = f.Shown();
    // The spy has to exist before the click, as it records only signals sent after it was made. It
    // shows that closing is announced once and with the dialog's result.
    QSignalSpy closed(&dialog, &PreferencesDialog::closed);
    f.Find<QLineEdit>("FolderFilesEdit1").setText(prints);
    f.Find<QCheckBox>("CheckBox2").setChecked(false);
    f.Find<QCheckBox>("SpAnnounce").setChecked(true);
    f.Find<QCheckBox>("highInteg").setChecked(true);
    f.Find<QCheckBox>("SpeedTolerant").setChecked(true);
    f.Find<QCheckBox>("LogCheck").setChecked(true);
    f.Find<QLineEdit>("LogFileT").setText(QStringLiteral("songs.csv"));
    f.Find<QComboBox>("TaskPri").setCurrentIndex(2);
    f.Find<QComboBox>("KeepLongest").setCurrentIndex(0);
    f.Find<QCheckBox>("CheckBox5").setChecked(true);
    f.Find<QLineEdit>("Edit3").setText(QStringLiteral("12"));
    // The answer has to be in place before the button is clicked, since the dialog asks for the
    // format during the click. "LogCheck" was checked further up for the same reason: "Button3" is
    // enabled only while logging is on.
    f.textAnswer = QStringLiteral("%title");
    f.Click("Button3");

    f.Click("Button1");

    QCOMPARE(dialog.result(), int{QDialog::Accepted});
    QVERIFY(!dialog.isVisible());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(closed.at(0).at(0).toInt(), int{QDialog::Accepted});
    // What is stored is not always what the control counts: "TaskPri" at position 2 is stored as
    // priority 1. "Systray" was not touched and is listed to show that a value left alone is
    // written as it was.
    const std::vector<std::pair<const char*, QVariant>> expected = {
        {"FpFolder", prints + "/"}, {"DeepSearch", 0},          {"Announce", 1},         {"Highquality", 1},
        {"Logging", 1},             {"Logfile", "songs.csv"},   {"Priority", 1},         {"DuplicateKeep", 0},
        {"EventsEnabled", 1},       {"IdleTimeout", 12},        {"LogFormat", "%title"}, {"Systray", 1},
        {"SpeedTolerant", 1},
    };
    for (const auto& [name, value] : expected) {
      // Compared as text, because numbers in an INI file come back from QSettings as strings, so
      // 12 and "12" have to count as equal. The message names the key, without which a failure in
      // this loop would not say which setting is wrong.
      QVERIFY2(f.Stored(name).toString() == value.toString(),
               qPrintable(QStringLiteral("%1: %2").arg(name, f.Stored(name).toString())));
    }
    // The field shows what was stored, and the engine got its copies.
    QCOMPARE(f.Find<QLineEdit>("FolderFilesEdit1").text(), prints + "/");
    QVERIFY(!f.host.engineCopies.empty());
    // The last copy is the one that counts: the engine may be handed its settings more than once,
    // and an earlier copy may still hold the old values.
    QVERIFY(!f.host.engineCopies.back().deepSearch);
    QVERIFY(f.host.engineCopies.back().highIntegrity);
    QVERIFY(f.host.engineCopies.back().speedTolerant);
    QVERIFY(!f.host.engineCopies.back().keepLongest);
    // Stored as typed, written into the data folder, which is made for it.
    QCOMPARE(f.store->Model().HistoryCopies().logFile, f.Path("data/KaZiderOD/songs.csv").toStdString());
    QVERIFY(QFileInfo(f.Path("data/KaZiderOD")).isDir());
  }

  void OkWithAnIdleTimeoutTooLargeStaysOpen() {
    PreferencesFixture f;
    PreferencesDialog& dialog = f.Shown();
    // Eleven nines are far above 2147483647, the largest value of a 32-bit int. The text consists
    // of digits only, so it can stand in the field and is refused only at "&Ok", with one message.
    f.Find<QLineEdit>("Edit3").setText(QStringLiteral("99999999999"));
    f.Click("Button1");
    QCOMPARE(f.messages.shown.size(), std::size_t{1});
    QVERIFY(dialog.isVisible());
  }

  // A settings write that fails keeps the dialog open and saves nothing of
  // the event table either.
  void OkWhoseSettingsFailLeavesTheStoredEvents() {
    PreferencesFixture f;
    f.StoreEvents({"Alpha", "Beta"});
    f.Shown();
    // The event controls are disabled until events are enabled, so this has to come before the row
    // is chosen and "DelButton" is clicked.
    f.Find<QCheckBox>("CheckBox5").setChecked(true);
    f.Find<QListWidget>("EvList").setCurrentRow(0);
    f.Click("DelButton");
    QCOMPARE(f.ListedNames(), std::vector<std::string>{"Beta"});
    // The oversized timeout is there to make the settings step fail. "Alpha" is already gone from
    // the list at this point, and the two stored events at the end show that the deletion never
    // left the dialog.
    f.Find<QLineEdit>("Edit3").setText(QStringLiteral("99999999999"));
    f.Click("Button1");
    QCOMPARE(f.messages.shown.size(), std::size_t{1});
    QVERIFY(f.Dialog().isVisible());
    QCOMPARE(f.StoredEvents().size(), std::size_t{2});
  }

  void CancelPutsTheStoredValuesBack() {
    PreferencesFixture f;
    // The stored values differ from the edits made below, so a control that was not put back is
    // noticed. Priority 0 appears as "medium" in the list, which is what the check after "&Cancel"
    // looks for.
    f.Seed({{"FpFolder", f.Path("Stored/")},
            {"DeepSearch", 0},
            {"Priority", 0},
            {"Logging", 1},
            {"Logfile", "kept.csv"},
            {"LogFormat", "%title;%begin"},
            {"IdleTimeout", 9},
            {"Compatibility", 0}});
    // Brings the seeded values into the model, so that the dialog opens with them and the edits
    // start from the stored state.
    f.store->ReadSettings();
    PreferencesDialog& dialog = f.Shown();
    QSignalSpy closed(&dialog, &PreferencesDialog::closed);
    f.Find<QLineEdit>("FolderFilesEdit1").setText(QStringLiteral("/elsewhere"));
    f.Find<QCheckBox>("CheckBox2").setChecked(true);
    f.Find<QComboBox>("TaskPri").setCurrentIndex(2);
    f.Find<QCheckBox>("LogCheck").setChecked(false);
    f.Find<QLineEdit>("LogFileT").setText(QStringLiteral("other.csv"));
    f.Find<QLineEdit>("Edit3").setText(QStringLiteral("77"));
    f.Find<QCheckBox>("Comp").setChecked(true);
    f.textAnswer = QStringLiteral("%date");
    f.Click("Button3");

    f.Click("Button2");

    QCOMPARE(dialog.result(), int{QDialog::Rejected});
    QCOMPARE(closed.count(), 1);
    QCOMPARE(f.Find<QLineEdit>("FolderFilesEdit1").text(), f.Path("Stored/"));
    QVERIFY(!f.Find<QCheckBox>("CheckBox2").isChecked());
    QCOMPARE(f.Find<QComboBox>("TaskPri").currentText(), QStringLiteral("medium"));
    QVERIFY(f.Find<QCheckBox>("LogCheck").isChecked());
    // Putting a box back has to bring its dependent controls along: the edit switched logging off,
    // and the stored 1 has to check the box and also enable the file name again.
    QVERIFY(f.Find<QLineEdit>("LogFileT").isEnabled());
    QCOMPARE(f.Find<QLineEdit>("LogFileT").text(), QStringLiteral("kept.csv"));
    QCOMPARE(f.Find<QLineEdit>("Edit3").text(), QStringLiteral("9"));
    QVERIFY(!f.Find<QCheckBox>("Comp").isChecked());
    QCOMPARE(dialog.LogFormat(), QStringLiteral("%title;%begin"));
    // Nothing of the edits reached the file or the live model.
    QCOMPARE(f.Stored("IdleTimeout").toInt(), 9);
    QCOMPARE(f.store->Model().logFormat, QStringLiteral("%title;%begin"));
    QVERIFY(!f.store->Model().compatibility);
    QVERIFY(f.host.switches.empty());
  }

  void EscapeActsAsCancel() {
    PreferencesFixture f;
    f.Seed({{"Announce", 0}});
    f.store->ReadSettings();
    PreferencesDialog& dialog = f.Shown();
    f.Find<QCheckBox>("SpAnnounce").setChecked(true);
    // Sent to the dialog itself, as QDialog turns Escape into a rejection. The checks below ask
    // for the same as after a click on "&Cancel": the result, the closing, the stored value back
    // in the box and an unchanged model.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(dialog.result(), int{QDialog::Rejected});
    QVERIFY(!dialog.isVisible());
    QVERIFY(!f.Find<QCheckBox>("SpAnnounce").isChecked());
    QVERIFY(!f.store->Model().announce);
  }

  void ShowingLoadsTheControlsFromTheModel() {
    PreferencesFixture f;
    PreferencesDialog& dialog = f.Dialog();
    // The model is changed after the dialog was made and nothing is written to the file, so these
    // values can reach the controls only if showing the dialog reads the model.
    f.store->Model().announce = true;
    f.store->Model().priority = std::nullopt;
    f.store->Model().eventsEnabled = true;
    f.store->Model().speedTolerant = true;
    dialog.show();
    QVERIFY(f.Find<QCheckBox>("SpeedTolerant").isChecked());
    QVERIFY(f.Find<QCheckBox>("SpAnnounce").isChecked());
    // A priority without a value has no entry in the list, so none is selected, which QComboBox
    // reports as position -1. Falling back to the first entry would pass off an unknown priority
    // as a known one.
    QCOMPARE(f.Find<QComboBox>("TaskPri").currentIndex(), -1);
    // The list itself is not set by the test: it is enabled because loading the stored switch for
    // events also updates the controls that depend on it.
    QVERIFY(f.Find<QListWidget>("EvList").isEnabled());
  }

  void EnableEventsControlsTheListAndItsButtons() {
    PreferencesFixture f;
    f.Shown();
    auto& events = f.Find<QCheckBox>("CheckBox5");
    // The pointers are collected once and checked before and after each click, so a new control
    // that depends on the switch only needs to be added here.
    const std::vector<QWidget*> controls = {&f.Find<QListWidget>("EvList"),    &f.Find<QPushButton>("UpButton"),
                                            &f.Find<QPushButton>("DownButton"), &f.Find<QPushButton>("Button5"),
                                            &f.Find<QPushButton>("Button8"),    &f.Find<QPushButton>("DelButton")};
    QVERIFY(!events.isChecked());
    for (QWidget* control : controls) QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    events.click();
    for (QWidget* control : controls) QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    // The second click shows that the controls follow the box both ways and are not merely enabled
    // once.
    events.click();
    for (QWidget* control : controls) QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
  }

  void LoggingControlsTheLogFileControls() {
    PreferencesFixture f;
    f.Shown();
    auto& logging = f.Find<QCheckBox>("LogCheck");
    const std::vector<QWidget*> controls = {&f.Find<QLineEdit>("LogFileT"), &f.Find<QPushButton>("Button3"),
                                            &f.Find<QPushButton>("LogButton")};
    // Logging is off by default, so the first click turns it on. The test checks all three
    // controls in both states, because a button left enabled would act on a log that is not being
    // written.
    logging.click();
    for (QWidget* control : controls) QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));
    logging.click();
    for (QWidget* control : controls) QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
  }

  // The list is never empty: its one entry "1" shows, stored value or not.
  void SimultaneousChannelsShowTheirOneEntry_data() {
    QTest::addColumn<bool>("stored");
    QTest::newRow("first start") << false;
    QTest::newRow("stored value") << true;
  }
  void SimultaneousChannelsShowTheirOneEntry() {
    QFETCH(bool, stored);
    PreferencesFixture f;
    if (stored) f.Seed({{"Simult", 4}});
    f.store->ReadSettings();
    // Writing right after reading gives the program the chance to put the key into the file.
    // Without this step the check at the end would say nothing about what WriteSettings does.
    f.store->WriteSettings();
    f.Shown();
    auto& simult = f.Find<QComboBox>("Simult");
    QCOMPARE(simult.count(), 1);
    // The stored 4 is no position in a list with one entry. The entry is selected regardless, so
    // the box does not appear blank.
    QCOMPARE(simult.currentIndex(), 0);
    QCOMPARE(simult.currentText(), QStringLiteral("1"));
    // The value is never written.
    QCOMPARE(f.Stored("Simult").isValid(), stored);
  }

  void FolderButtonsBrowseFromTheCurrentFolder_data() {
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("result");
    // The answer has no slash at the end and the field is expected to gain one.
    QTest::newRow("fingerprints") << QByteArray("FolderFilesButton1") << QByteArray("FolderFilesEdit1")
                                  << "Select fingerprints folder"
                                  << "/srv/prints"
                                  << "/srv/prints/";
    // The answer already ends in a slash, so it has to arrive unchanged rather than with two.
    QTest::newRow("batch") << QByteArray("FolderFilesButton2") << QByteArray("FolderFilesEdit2")
                           << "Select batch conversion folder"
                           << "/srv/music/"
                           << "/srv/music/";
    // A null string stands for a closed folder dialog. The field then keeps "/before/", the value
    // that the test puts into it beforehand, instead of being emptied.
    QTest::newRow("cancelled") << QByteArray("FolderFilesButton2") << QByteArray("FolderFilesEdit2")
                               << "Select batch conversion folder" << QString() << "/before/";
  }
  void FolderButtonsBrowseFromTheCurrentFolder() {
    QFETCH(QByteArray, button);
    QFETCH(QByteArray, field);
    QFETCH(QString, title);
    QFETCH(QString, answer);
    QFETCH(QString, result);
    PreferencesFixture f;
    f.Shown();
    // A value that is neither the default nor the answer, so the request below proves that
    // browsing starts from the text in the field and not from the stored folder.
    f.Find<QLineEdit>(field.constData()).setText(QStringLiteral("/before/"));
    f.folderAnswer = answer;
    f.Click(button.constData());
    QCOMPARE(f.folderRequests.size(), std::size_t{1});
    QCOMPARE(f.folderRequests[0].title, title);
    QCOMPARE(f.folderRequests[0].current, QStringLiteral("/before/"));
    QCOMPARE(f.Find<QLineEdit>(field.constData()).text(), result);
  }

  void FormatAsksWithTheCurrentFormat() {
    PreferencesFixture f;
    PreferencesDialog& dialog = f.Shown();
    f.Find<QCheckBox>("LogCheck").setChecked(true);
    // No value means that the box was cancelled, which has to leave the format alone. It is told
    // apart from an empty text, which would be an answer.
    f.textAnswer = std::nullopt;
    f.Click("Button3");
    QCOMPARE(dialog.LogFormat(), QStringLiteral("%date %time;%title;%begin;%end;%duration"));
    f.textAnswer = QStringLiteral("%channel;%title");
    f.Click("Button3");
    QCOMPARE(dialog.LogFormat(), QStringLiteral("%channel;%title"));

    QCOMPARE(f.textRequests.size(), std::size_t{2});
    QCOMPARE(f.textRequests[0].caption, QStringLiteral("Change log file format"));
    QCOMPARE(f.textRequests[0].prompt,
             QStringLiteral("Specify log file format\n\n  You may use following symbols:\n  %date, %time\n  %channel\n"
                            "  %title\n  %begin, %end, %duration"));
    // The box is offered the format in use, so the user edits it instead of typing it anew.
    QCOMPARE(f.textRequests[0].value, QStringLiteral("%date %time;%title;%begin;%end;%duration"));
    // The model takes the format only at "&Ok".
    QCOMPARE(f.store->Model().logFormat, QStringLiteral("%date %time;%title;%begin;%end;%duration"));
  }

  void FormatDrivesTheRealInputBox() {
    PreferencesFixture f;
    // Made by hand instead of through the fixture, whose dialog gets its answers from the test.
    // With the seam for the text left empty the dialog opens a real input box. Declared after the
    // fixture, it is destroyed first and so never outlives the store and the events it refers to.
    PreferencesDialog dialog(*f.store, *f.events,
                             PreferencesDialog::Seams{&f.messages, {}, {}, {}, {},
                                                      kaz::AutostartEntry(f.autostartFile, QStringLiteral("kaziderod"))});
    dialog.show();
    dialog.findChild<QCheckBox*>(QStringLiteral("LogCheck"))->setChecked(true);
    bool answered = false;
    // Has to be queued before the click: the click opens a modal box and does not return until
    // that is closed. The box runs its own event loop, in which this timer fires and finds it as
    // the active modal widget.
    QTimer::singleShot(0, [&answered] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      // Returning here leaves "answered" false, so the test fails at its check below rather than
      // through a null pointer.
      if (box == nullptr) return;
      answered = box->windowTitle() == QStringLiteral("Change log file format") &&
                 box->labelText() == PreferencesDialog::LogFormatPrompt();
      box->setTextValue(QStringLiteral("%title only"));
      // Ends the box's event loop, which lets the click below return. The texts were compared into
      // "answered" before this, while the box was still there.
      box->accept();
    });
    dialog.findChild<QPushButton*>(QStringLiteral("Button3"))->click();
    QVERIFY(answered);
    QCOMPARE(dialog.LogFormat(), QStringLiteral("%title only"));
  }

  void OpenReportsWhatKeepsTheLogFromOpening_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("failure");  // 0 opens; 1 fails; 2 file gone; 3 folder gone
    QTest::addColumn<QString>("message");
    // The folder exists in this row and just the file is missing. The dialog reports that by
    // itself and does not ask the opener.
    QTest::newRow("missing") << false << 0 << "The log file does not yet exist.";
    QTest::newRow("opened") << true << 0 << QString();
    // The file is still there after the failure, so neither of the two more exact messages applies
    // and the general one is shown.
    QTest::newRow("opener fails") << true << 1 << "An error occured while opening the file. ";
    QTest::newRow("file vanished") << true << 2 << "The specified file was not found.";
    QTest::newRow("folder vanished") << true << 3 << "The specified path was not found.";
  }
  void OpenReportsWhatKeepsTheLogFromOpening() {
    QFETCH(bool, exists);
    QFETCH(int, failure);
    QFETCH(QString, message);
    PreferencesFixture f;
    // Made for every row, so that a row differs from the next only in the file and in what the
    // opener does to it.
    QDir().mkpath(f.Path("logs"));
    const QString log = f.Path("logs/songs.csv");
    if (exists) {
      QFile file(log);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // Stands in for the desktop's opener. The file or folder is removed here, during the call,
    // because it has to exist when the dialog first looks and be gone when it looks for the reason
    // of the failure. Removing it earlier would end in the "does not yet exist" message.
    f.openAnswer = [failure, &f, log](const QUrl&) {
      if (failure == 2) QFile::remove(log);
      if (failure == 3) QDir(f.Path("logs")).removeRecursively();
      return failure == 0;
    };
    f.Shown();
    f.Find<QCheckBox>("LogCheck").setChecked(true);
    f.Find<QLineEdit>("LogFileT").setText(log);
    f.Click("LogButton");
    if (message.isEmpty()) {
      QVERIFY(f.messages.shown.empty());
    } else {
      QCOMPARE(f.messages.shown.size(), std::size_t{1});
      QCOMPARE(QString::fromStdString(f.messages.shown[0]), message);
    }
    // The opener is asked once when the file existed, even if it then fails, and not at all when
    // it was missing.
    QCOMPARE(f.opened.size(), std::size_t{exists ? 1U : 0U});
    if (exists) QCOMPARE(f.opened[0], QUrl::fromLocalFile(log));
  }

  // A log file name without a folder means the data folder, wherever the
  // program was started from; the dialog shows and opens that file.
  void ARelativeLogNameIsShownAndOpenedInTheDataFolder() {
    PreferencesFixture f;
    QDir().mkpath(f.Path("data/KaZiderOD"));
    QDir().mkpath(f.Path("elsewhere"));
    // Two files of the same name, one in each folder. If the name were taken from the current
    // folder, a file would still be found and opened without a message, so only the path tells
    // right from wrong.
    for (const char* file : {"data/KaZiderOD/relative.csv", "elsewhere/relative.csv"}) {
      QFile log(f.Path(QString::fromLatin1(file)));
      QVERIFY(log.open(QIODevice::WriteOnly));
    }
    // The current folder belongs to the whole process. It is kept here and put back right after
    // the click, before the comparisons, because a failing comparison returns at once and would
    // leave the later tests in this one's folder. For the same reason the shown texts are first
    // copied into variables.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(f.Path("elsewhere")));
    f.Shown();
    f.Find<QCheckBox>("LogCheck").setChecked(true);
    f.Find<QLineEdit>("LogFileT").setText(QStringLiteral("relative.csv"));
    const QString inData = QDir::cleanPath(f.Path("data/KaZiderOD/relative.csv"));
    const QString shown = f.Find<QLabel>("LogFilePath").text();
    const QString tip = f.Find<QLineEdit>("LogFileT").toolTip();
    f.Click("LogButton");
    QDir::setCurrent(before);
    QCOMPARE(shown, QStringLiteral("Written to ") + inData);
    QCOMPARE(tip, shown);
    QCOMPARE(f.Find<QLabel>("LogFilePath").toolTip(), inData);
    QVERIFY(f.messages.shown.empty());
    QCOMPARE(f.opened.size(), std::size_t{1});
    QCOMPARE(f.opened[0].toLocalFile(), inData);
  }

  void AnAbsoluteLogNameIsShownAsTyped() {
    PreferencesFixture f;
    f.Shown();
    // A full path is not placed under the data folder. The label is checked right after setText,
    // so it follows the text as it changes and does not wait for the field to be left or for
    // "&Ok".
    f.Find<QLineEdit>("LogFileT").setText(f.Path("logs/songs.csv"));
    QCOMPARE(f.Find<QLabel>("LogFilePath").text(), QStringLiteral("Written to ") + f.Path("logs/songs.csv"));
    // The design default shows where it goes too.
    f.Find<QLineEdit>("LogFileT").setText(QStringLiteral("soundclips_log.csv"));
    QCOMPARE(f.Find<QLabel>("LogFilePath").text(),
             QStringLiteral("Written to ") + QDir::cleanPath(f.Path("data/KaZiderOD/soundclips_log.csv")));
  }

  void HelpTextsFollowTheContextNumbers_data() {
    QTest::addColumn<QByteArray>("control");
    QTest::addColumn<int>("context");
    // Number 0 stands for a control without a help text. Controls that belong together share a
    // number, so the label "Label2" explains the same as its field "Edit3", both with 20, and the
    // three clip controls all use 19.
    const std::vector<std::pair<const char*, int>> table = {
        {"FolderFilesEdit1", 1}, {"FolderFilesEdit2", 2}, {"LogFileT", 3},       {"Button3", 4},
        {"LogButton", 5},        {"LogCheck", 6},         {"KeepLongest", 10},   {"Label11", 10},
        {"CheckBox2", 11},       {"CheckBoxBalloon", 12}, {"CheckBoxTray", 13},  {"SpAnnounce", 14},
        {"SpeedTolerant", PreferencesDialog::kSpeedTolerantHelp},
        {"LoadAtStart", PreferencesDialog::kLoadAtStartHelp},
        {"ListenAtStart", PreferencesDialog::kListenAtStartHelp},
        {"Autostart", PreferencesDialog::kAutostartHelp},
        {"highInteg", 15},       {"Comp", 16},            {"TaskPri", 17},       {"Simult", 18},
        {"ChunkMin", 19},        {"ChunkMax", 19},        {"HsB", 19},           {"Edit3", 20},
        {"Label2", 20},          {"CheckBox5", 21},       {"Label1", 21},        {"FolderFilesButton1", 0},
        {"FolderFilesButton2", 0}, {"EvList", 0},         {"UpButton", 0},       {"DownButton", 0},
        {"Button5", 0},          {"Button8", 0},          {"DelButton", 0},      {"Button1", 0},
        {"Button2", 0},
    };
    for (const auto& [control, context] : table) QTest::newRow(control) << QByteArray(control) << context;
  }
  void HelpTextsFollowTheContextNumbers() {
    QFETCH(QByteArray, control);
    QFETCH(int, context);
    PreferencesFixture f;
    f.Shown();
    auto& widget = f.Find<QWidget>(control.constData());
    QCOMPARE(widget.whatsThis(), PreferencesDialog::HelpText(context));
    // Guards the table itself: a number other than 0 for which no text exists would pass the line
    // above, as two empty strings are equal, and is caught here.
    QCOMPARE(widget.whatsThis().isEmpty(), context == 0);

    // A help request on the control opens a popup exactly when it has a text.
    QWhatsThis::hideText();
    // The popup of an earlier row would be counted too, which is why it is hidden first. Qt passes
    // a help request that a widget does not take on to its parents, so a count of 0 also means
    // that no surrounding widget answers with a text of its own.
    QHelpEvent request(QEvent::WhatsThis, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &request);
    QCOMPARE(OpenHelpPopups(), context == 0 ? 0 : 1);
    QWhatsThis::hideText();
  }

  void HelpTextsAreTheProgramsOwn() {
    // Numbers without a text have to give an empty one, whether they lie in a gap such as 7 to 9
    // or below zero. A control with such a number simply offers no help.
    for (int context : {0, 7, 8, 9, 22, 29, 34, -1}) {
      QVERIFY2(PreferencesDialog::HelpText(context).isEmpty(), qPrintable(QString::number(context)));
    }
    QCOMPARE(PreferencesDialog::HelpText(1),
             QStringLiteral("All fingerprint files (*.kaf) will be read from and written into this directory."));
    QCOMPARE(PreferencesDialog::HelpText(14),
             QStringLiteral("Use the speech synthesizer to announce songs through the default sound device. "));
    QCOMPARE(PreferencesDialog::HelpText(16),
             QStringLiteral("Compatibility mode uses \"safe\" settings, e.g. 22KHz sampling rate. "));
    // The middle dot is built from its code point, so the comparison does not depend on the
    // encoding of the source file. Splitting at the line ends makes a failure show up as a
    // difference between single lines.
    const QString dot(QChar(0x00B7));
    QCOMPARE(PreferencesDialog::HelpText(17).split(QLatin1Char('\n')),
             QStringList({QStringLiteral("Change the process task priority of the recognition algorithm thread. "),
                          " " + dot + " Choose low if this program tends to block other programs",
                          " " + dot + " Choose normal or medium if you get buffer overrun errors"}));
    QCOMPARE(PreferencesDialog::HelpText(PreferencesDialog::kLoadAtStartHelp),
             QStringLiteral("Reads all fingerprint files (*.kaf) of the fingerprint database folder into memory when "
                            "the program starts, as \"Reload all fingerprints from harddisk\" does. "));
    QCOMPARE(PreferencesDialog::HelpText(PreferencesDialog::kListenAtStartHelp),
             QStringLiteral("Activates all channels when the program starts, as \"Activate all channels\" (F5) does. "));
    QCOMPARE(PreferencesDialog::HelpText(PreferencesDialog::kAutostartHelp),
             QStringLiteral("Starts this program minimized whenever you log in to the desktop. Together with the two "
                            "options above it listens from the start of your session. "));
    QCOMPARE(PreferencesDialog::HelpText(20),
             QStringLiteral("Specifies (in seconds) how long the program should wait until a song is considered to "
                            "have ended if the song has not been recognized for that time. "));
  }

  void TolvaneControlsShowTheModelWhenOpened_data() {
    QTest::addColumn<int>("shortest");
    QTest::addColumn<int>("longest");
    QTest::addColumn<QString>("hours");
    QTest::addColumn<QString>("shortestText");
    QTest::addColumn<QString>("longestText");
    // The texts are given next to the positions so that a list with a changed order fails here.
    // Position 3 of the shorter list has to read "15 seconds", for example, and position 5 "1
    // minute".
    QTest::newRow("first entries, every hour") << 0 << 0 << "111111111111111111111111" << "3 seconds" << "1 minute";
    QTest::newRow("last entries, no hour") << 8 << 4 << "000000000000000000000000" << "5 minutes" << "10 minutes";
    QTest::newRow("between, working hours") << 3 << 2 << "000000001111111111000000" << "15 seconds" << "3 minutes";
    QTest::newRow("mixed hours at the ends") << 5 << 1 << "100000000001100000000001" << "1 minute" << "2 minutes";
  }
  void TolvaneControlsShowTheModelWhenOpened() {
    QFETCH(int, shortest);
    QFETCH(int, longest);
    QFETCH(QString, hours);
    QFETCH(QString, shortestText);
    QFETCH(QString, longestText);
    PreferencesFixture f;
    // Made before the values change: showing loads them.
    PreferencesDialog& dialog = f.Dialog();
    auto& strip = f.Find<kaz::ui::HourStrip>("HsB");
    // Start the controls elsewhere, so that a control left alone fails too.
    QVERIFY(strip.SetHours(QStringLiteral("010101010101010101010101")));
    // No row uses position 7 here or 3 below, and no row has the alternating hours, so none of the
    // controls can be right by having been left alone.
    f.Find<QComboBox>("ChunkMin").setCurrentIndex(7);
    f.Find<QComboBox>("ChunkMax").setCurrentIndex(3);
    f.store->Model().tolvaneShortest = shortest;
    f.store->Model().tolvaneLongest = longest;
    f.store->Model().tolvaneHours = hours;
    dialog.show();
    QCOMPARE(f.Find<QComboBox>("ChunkMin").currentIndex(), shortest);
    QCOMPARE(f.Find<QComboBox>("ChunkMin").currentText(), shortestText);
    QCOMPARE(f.Find<QComboBox>("ChunkMax").currentIndex(), longest);
    QCOMPARE(f.Find<QComboBox>("ChunkMax").currentText(), longestText);
    QCOMPARE(strip.Hours(), hours);
  }

  // A position set out of the lists by code shows the lists' first entries
  // (as the finder of clips takes it), a malformed schedule every hour.
  void TolvaneControlsShowDefaultsForValuesOutOfRange() {
    PreferencesFixture f;
    PreferencesDialog& dialog = f.Dialog();
    // Hours that are valid but not the expected result. If the malformed schedule were merely
    // ignored on loading, the strip would keep these and the last check would fail.
    QVERIFY(f.Find<kaz::ui::HourStrip>("HsB").SetHours(QStringLiteral("000000001111111100000000")));
    f.Find<QComboBox>("ChunkMin").setCurrentIndex(7);
    f.Find<QComboBox>("ChunkMax").setCurrentIndex(3);
    // One past the end: the nine entries have the positions 0 to 8. The longest length is tried
    // below the range with -1, and the hours with 4 characters where 24 are needed.
    f.store->Model().tolvaneShortest = 9;
    f.store->Model().tolvaneLongest = -1;
    f.store->Model().tolvaneHours = QStringLiteral("1010");
    dialog.show();
    QCOMPARE(f.Find<QComboBox>("ChunkMin").currentIndex(), 0);
    QCOMPARE(f.Find<QComboBox>("ChunkMax").currentIndex(), 0);
    QCOMPARE(f.Find<kaz::ui::HourStrip>("HsB").Hours(), QString(24, QLatin1Char('1')));
  }

  // The list entries say the lengths that the model's tables hold for their
  // positions.
  void ClipLengthEntriesMatchTheirSeconds() {
    PreferencesFixture f;
    // Turns a caption back into seconds: "10 minutes" splits into "10" and "minutes" and gives
    // 600, "3 seconds" gives 3. Testing for the start "minute" covers the singular and the plural.
    auto seconds = [](const QString& entry) {
      const QStringList parts = entry.split(QLatin1Char(' '));
      const double count = parts.value(0).toDouble();
      return parts.value(1).startsWith(QStringLiteral("minute")) ? count * 60 : count;
    };
    auto& shortest = f.Find<QComboBox>("ChunkMin");
    auto& longest = f.Find<QComboBox>("ChunkMax");
    // The counts are compared before the loops, which run over the list entries and use the same
    // index in the table. With more entries than table values the loops would read past its end.
    QCOMPARE(shortest.count(), static_cast<int>(kaz::SettingsModel::kTolvaneShortestSeconds.size()));
    QCOMPARE(longest.count(), static_cast<int>(kaz::SettingsModel::kTolvaneLongestSeconds.size()));
    for (int i = 0; i < shortest.count(); ++i) {
      QCOMPARE(seconds(shortest.itemText(i)), kaz::SettingsModel::kTolvaneShortestSeconds[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < longest.count(); ++i) {
      QCOMPARE(seconds(longest.itemText(i)), kaz::SettingsModel::kTolvaneLongestSeconds[static_cast<std::size_t>(i)]);
    }
  }

  void OkStoresTheTolvaneControls_data() { TolvaneEditCases(); }
  // Follows one edit the whole way: from the file through the model to the controls, by "&Ok" back
  // to the model and file, and then through a new read and a second opening.
  void OkStoresTheTolvaneControls() {
    QFETCH(int, fromShortest);
    QFETCH(int, fromLongest);
    QFETCH(QString, fromHours);
    QFETCH(int, toShortest);
    QFETCH(int, toLongest);
    QFETCH(QString, toHours);
    const TolvaneEdit from{fromShortest, fromLongest, fromHours};
    const TolvaneEdit to{toShortest, toLongest, toHours};
    PreferencesFixture f;
    SeedTolvane(f, from);
    PreferencesDialog& dialog = f.Shown();
    VerifyTolvaneControls(f, from);
    // A failed check inside a helper ends only that helper, so the test has to stop itself here.
    // Otherwise it would go on from a wrong state and report failures that merely follow from the
    // first.
    if (QTest::currentTestFailed()) return;
    EditTolvaneControls(f, to);
    if (QTest::currentTestFailed()) return;
    // Nothing reaches the model before "&Ok".
    QCOMPARE(f.store->Model().tolvaneHours, from.hours);
    QCOMPARE(f.store->Model().tolvaneShortest, from.shortest);

    f.Click("Button1");
    QCOMPARE(dialog.result(), int{QDialog::Accepted});
    VerifyTolvaneModelAndStore(f, to);
    if (QTest::currentTestFailed()) return;
    // The next start reads them, and the dialog opened again shows them.
    f.store->ReadSettings();
    // The model has just been read again, so this time its values come from the file. The same
    // check before the read could also pass on values that the model had kept in memory.
    VerifyTolvaneModelAndStore(f, to);
    if (QTest::currentTestFailed()) return;
    f.Shown();
    VerifyTolvaneControls(f, to);
    if (QTest::currentTestFailed()) return;
  }

  void CancelKeepsTheStoredTolvaneValues_data() { TolvaneEditCases(); }
  void CancelKeepsTheStoredTolvaneValues() {
    QFETCH(int, fromShortest);
    QFETCH(int, fromLongest);
    QFETCH(QString, fromHours);
    QFETCH(int, toShortest);
    QFETCH(int, toLongest);
    QFETCH(QString, toHours);
    const TolvaneEdit from{fromShortest, fromLongest, fromHours};
    const TolvaneEdit to{toShortest, toLongest, toHours};
    PreferencesFixture f;
    SeedTolvane(f, from);
    PreferencesDialog& dialog = f.Shown();
    // The same edits as in the test for "&Ok", so the two tests differ in the button alone and in
    // which set of values is expected afterwards.
    EditTolvaneControls(f, to);
    if (QTest::currentTestFailed()) return;

    f.Click("Button2");
    QCOMPARE(dialog.result(), int{QDialog::Rejected});
    VerifyTolvaneModelAndStore(f, from);
    if (QTest::currentTestFailed()) return;
    // Checked twice, here and after opening again: "&Cancel" itself puts the controls back, and
    // the next showing must not bring the dropped edits up again.
    VerifyTolvaneControls(f, from);
    if (QTest::currentTestFailed()) return;
    f.Shown();
    VerifyTolvaneControls(f, from);
    if (QTest::currentTestFailed()) return;
  }

  // The two start-up settings: shown from the model, stored by "&Ok" and
  // left as stored by "&Cancel".
  void StartOptionsAreStoredOnOkOnly_data() {
    QTest::addColumn<bool>("load");
    QTest::addColumn<bool>("listen");
    QTest::addColumn<bool>("ok");
    // Each combination runs once with "&Ok" and once with "&Cancel". The rows that change a single
    // option show that the two boxes are not stored under each other's name.
    for (bool ok : {true, false}) {
      const char* button = ok ? "Ok" : "Cancel";
      QTest::addRow("%s: load", button) << true << false << ok;
      QTest::addRow("%s: listen", button) << false << true << ok;
      QTest::addRow("%s: both", button) << true << true << ok;
    }
  }
  void StartOptionsAreStoredOnOkOnly() {
    QFETCH(bool, load);
    QFETCH(bool, listen);
    QFETCH(bool, ok);
    PreferencesFixture f;
    // Stored the other way round, so that each box really changes.
    f.Seed({{"LoadAtStart", int{!load}}, {"ListenAtStart", int{!listen}}});
    f.store->ReadSettings();
    PreferencesDialog& dialog = f.Shown();
    auto& loadBox = f.Find<QCheckBox>("LoadAtStart");
    auto& listenBox = f.Find<QCheckBox>("ListenAtStart");
    QCOMPARE(loadBox.isChecked(), !load);
    QCOMPARE(listenBox.isChecked(), !listen);
    loadBox.click();
    listenBox.click();
    // Nothing reaches the model before "&Ok".
    QCOMPARE(f.store->Model().loadAtStart, !load);

    f.Click(ok ? "Button1" : "Button2");

    QCOMPARE(dialog.result(), ok ? int{QDialog::Accepted} : int{QDialog::Rejected});
    // What has to hold in the model, the file and the box alike: the row's value after "&Ok", the
    // opposite that was seeded after "&Cancel".
    const bool loadNow = ok ? load : !load;
    const bool listenNow = ok ? listen : !listen;
    QCOMPARE(f.store->Model().loadAtStart, loadNow);
    QCOMPARE(f.store->Model().listenAtStart, listenNow);
    QCOMPARE(f.Stored("LoadAtStart").toInt(), int{loadNow});
    QCOMPARE(f.Stored("ListenAtStart").toInt(), int{listenNow});
    QCOMPARE(loadBox.isChecked(), loadNow);
    QCOMPARE(listenBox.isChecked(), listenNow);
    // Neither is the autostart entry, which stays as it was.
    QVERIFY(!QFileInfo::exists(f.autostartFile));
  }

  // The box is the entry: shown from the file each time the dialog opens.
  void AutostartBoxShowsTheEntry_data() {
    QTest::addColumn<QByteArray>("file");  // empty: no file
    QTest::addColumn<bool>("checked");
    QTest::newRow("no entry") << QByteArray() << false;
    // Built by the same function that writes the entry, so the row keeps up with changes to its
    // content.
    QTest::newRow("the program's entry")
        << kaz::AutostartEntry::Content(QString::fromLatin1(PreferencesFixture::kAutostartProgram)) << true;
    // The file exists and names the program, but a key in it switches it off. The box therefore
    // cannot go by the mere presence of the file; the row below does the same with "Hidden".
    QTest::newRow("switched off by the desktop")
        << QByteArray("[Desktop Entry]\nType=Application\nExec=kaziderod --minimized\nX-GNOME-Autostart-enabled=false\n")
        << false;
    QTest::newRow("hidden") << QByteArray("[Desktop Entry]\nType=Application\nExec=kaziderod\nHidden=true\n") << false;
  }
  void AutostartBoxShowsTheEntry() {
    QFETCH(QByteArray, file);
    QFETCH(bool, checked);
    PreferencesFixture f;
    auto& box = f.Find<QCheckBox>("Autostart");
    // In the row without a file the folder is not made either. The block also closes the file at
    // its end, so the content is on the disk before the dialog reads it.
    if (!file.isEmpty()) {
      QVERIFY(QDir().mkpath(QFileInfo(f.autostartFile).absolutePath()));
      QFile entry(f.autostartFile);
      QVERIFY(entry.open(QIODevice::WriteOnly));
      entry.write(file);
    }
    // Set the other way, so that a box left alone fails.
    box.setChecked(!checked);
    PreferencesDialog& dialog = f.Shown();
    QCOMPARE(box.isChecked(), checked);
    // Closed with its box untouched, the entry is left as it is.
    f.Click("Button1");
    QCOMPARE(dialog.result(), int{QDialog::Accepted});
    // For the row without a file this means that "&Ok" with an unchecked box does not create one.
    QCOMPARE(QFileInfo::exists(f.autostartFile), !file.isEmpty());
    if (!file.isEmpty()) {
      QFile entry(f.autostartFile);
      QVERIFY(entry.open(QIODevice::ReadOnly));
      // Compared byte for byte, because an entry that was rewritten with the program's own content
      // would lose what the desktop or the user put into it, such as the line that switches it
      // off.
      QCOMPARE(entry.readAll(), file);
    }
    // Not a setting: nothing of it is in the settings file.
    const QStringList stored = QSettings(f.store->StoreFile(), QSettings::IniFormat).allKeys();
    // The first letter is left out so that the search finds the name with a capital and with a
    // small "a".
    for (const QString& name : stored) QVERIFY2(!name.contains(QStringLiteral("utostart")), qPrintable(name));
    // Changed outside while the dialog was closed: the next opening shows it.
    QFile::remove(f.autostartFile);
    // In the row without an entry there was nothing to remove, and the box simply has to stay
    // unchecked.
    f.Shown();
    QVERIFY(!box.isChecked());
  }

  void AutostartIsWrittenOnOkAndRemovedOnOk() {
    PreferencesFixture f;
    f.Shown();
    auto& box = f.Find<QCheckBox>("Autostart");
    box.click();
    // The click alone writes nothing, so a user can still change their mind until "&Ok".
    QVERIFY(!QFileInfo::exists(f.autostartFile));
    f.Click("Button1");
    QFile written(f.autostartFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), kaz::AutostartEntry::Content(QString::fromLatin1(PreferencesFixture::kAutostartProgram)));
    // Closed before the later steps, in which the dialog removes this file.
    written.close();
    QVERIFY(f.messages.shown.empty());

    PreferencesDialog& dialog = f.Shown();
    QVERIFY(box.isChecked());
    box.click();
    // "&Cancel" keeps it.
    f.Click("Button2");
    QVERIFY(QFileInfo::exists(f.autostartFile));
    // Opening again reads the entry from the file, so the box is checked once more although it was
    // unchecked before "&Cancel". The next click therefore unchecks it again, and this time "&Ok"
    // removes the file.
    f.Shown();
    QVERIFY(box.isChecked());
    box.click();
    f.Click("Button1");
    QCOMPARE(dialog.result(), int{QDialog::Accepted});
    QVERIFY(!QFileInfo::exists(f.autostartFile));
    QVERIFY(f.messages.shown.empty());
  }

  void AnAutostartEntryThatCannotBeWrittenIsShownAndTheDialogStays() {
    PreferencesFixture f;
    // A file where the autostart folder would have to be made.
    const QString folder = QFileInfo(f.autostartFile).absolutePath();
    // Only the parent of the autostart folder is made, and a plain file then takes the folder's
    // name. Creating the folder fails because of that for any user, which a folder without write
    // permission would not ensure for an administrator.
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PreferencesDialog& dialog = f.Shown();
    f.Find<QCheckBox>("Autostart").click();
    // A second change that has nothing to do with the entry. It is found in the file below, which
    // shows that the failure of the entry does not hold back the settings.
    f.Find<QCheckBox>("ListenAtStart").click();
    f.Click("Button1");
    QCOMPARE(f.messages.shown.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(f.messages.shown[0]),
             QStringLiteral("The autostart entry \"%1\" could not be written: the folder \"%2\" could not be created")
                 .arg(f.autostartFile, folder));
    QVERIFY(dialog.isVisible());
    // The box keeps the user's choice after the failure, so nothing has to be chosen again for the
    // next try.
    QVERIFY(f.Find<QCheckBox>("Autostart").isChecked());
    // The settings were written before.
    QCOMPARE(f.Stored("ListenAtStart").toInt(), 1);

    // With the way cleared, "&Ok" again writes it and closes.
    QVERIFY(QFile::remove(folder));
    f.Click("Button1");
    QVERIFY(!dialog.isVisible());
    QVERIFY(QFileInfo::exists(f.autostartFile));
  }

  void HourStripTogglesHours() {
    // The strip is tested by itself, without a dialog or a settings file. A new one has hour 7
    // marked, so the first click takes a mark away.
    kaz::ui::HourStrip strip;
    QVERIFY(strip.IsMarked(7));
    // The point is worked out from the cell width and not taken from CellRect, so it checks the
    // placing independently: 3 pixels past the left edge of the cell with index 7.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(7 * kaz::ui::HourStrip::kCellWidth + 3, 5));
    QVERIFY(!strip.IsMarked(7));
    // The description lists the marked hours for screen readers. With 7 gone, 6 is directly
    // followed by 8, so the text has to have changed along with the click.
    QVERIFY(strip.accessibleDescription().contains(QStringLiteral("6, 8")));
    // The keys carry on from the cell that was clicked: Right moves from 7 to 8 and Space toggles
    // it. That 9 is still marked shows that the move went just one hour.
    QTest::keyClick(&strip, Qt::Key_Right);
    QTest::keyClick(&strip, Qt::Key_Space);
    QVERIFY(!strip.IsMarked(8));
    QVERIFY(strip.IsMarked(9));
  }
};

// Supplies the main function with a QApplication, which widgets need. The include below has to
// stay in this file, as a class with Q_OBJECT that is declared in a source file gets its generated
// code from there.
QTEST_MAIN(PreferencesDialogTest)
#include "preferences_dialog_test.moc"
