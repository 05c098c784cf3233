// Drop-down lists as a screen reader finds them: named by their labels
// ("Engine task priority"), with the current entry ("low") as their value,
// in every dialog that has them.
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

#include "fake_source_mixer.h"
#include "preferences_fixture.h"
#include "ui/combo_box_accessible.h"
#include "ui/event_options_dialog.h"
#include "ui/source_mixer_dialog.h"

namespace kaz::ui {
namespace {

// The text of the label whose buddy the control is, as it reads without
// its mnemonic.
QString LabelTextOf(const QWidget& dialog, const QWidget* control) {
  for (const QLabel* label : dialog.findChildren<QLabel*>()) {
    if (label->buddy() != control) continue;
    QString text = label->text();
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.trimmed();
  }
  return {};
}

// Every drop-down list of the dialog: its label's text as its name, its
// current entry as its value, its popup list as its child.
void CheckListsAreNamedByTheirLabels(const QWidget& dialog, int expectedLists) {
  QList<QComboBox*> lists;
  // Dialogs the dialog owns (the preferences' event dialog) are checked on
  // their own.
  for (QComboBox* list : dialog.findChildren<QComboBox*>()) {
    if (list->window() == &dialog) lists << list;
  }
  QCOMPARE(lists.size(), expectedLists);
  for (QComboBox* list : lists) {
    const QString label = LabelTextOf(dialog, list);
    QVERIFY2(!label.isEmpty(), qPrintable(list->objectName() + QStringLiteral(" has no label")));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::ComboBox);
    QCOMPARE(accessible->text(QAccessible::Name), label);
    QCOMPARE(accessible->text(QAccessible::Value), list->currentText());
    // Screen readers here read the entry as the list's text.
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->text(0, text->characterCount()), list->currentText());
    QCOMPARE(accessible->childCount(), 1);
    QCOMPARE(accessible->child(0)->object(), static_cast<QObject*>(list->view()));
    QCOMPARE(accessible->indexOfChild(accessible->child(0)), 0);
  }
}

SourceMixerState MicrophoneWithPorts() {
  SourceMixerState s;
  s.Description = "USB Microphone";
  s.ChannelNames = {"Front Left", "Front Right"};
  s.Volumes = {65536, 32768};
  s.VolumeScale = FaderScale{0, 65536, 0};
  s.Ports = {{"analog-input-mic", "Microphone"}, {"analog-input-linein", "Line In"}};
  s.ActivePort = "analog-input-linein";
  return s;
}

}  // namespace

class ComboBoxAccessibleTest : public QObject {
  Q_OBJECT

 private slots:
  void preferencesListsAreNamedByTheirLabels() {
    test::PreferencesFixture fixture;
    PreferencesDialog& dialog = fixture.Shown();
    CheckListsAreNamedByTheirLabels(dialog, 5);
    // The case a screen reader used to speak as "low".
    auto* priority = dialog.findChild<QComboBox*>(QStringLiteral("TaskPri"));
    QCOMPARE(QAccessible::queryAccessibleInterface(priority)->text(QAccessible::Name),
             QStringLiteral("Engine task priority"));
    priority->setCurrentIndex(2);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(priority);
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("high"));
    QCOMPARE(accessible->textInterface()->text(0, 4), QStringLiteral("high"));
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Engine task priority"));
  }

  void eventTriggerListIsNamedByItsLabel() {
    test::FakeMessageBox messages;
    EventOptionsDialog dialog(nullptr, &messages);
    dialog.show();
    CheckListsAreNamedByTheirLabels(dialog, 1);
    QCOMPARE(QAccessible::queryAccessibleInterface(&dialog.TriggerList())->text(QAccessible::Name),
             QStringLiteral("Trigger if:"));
  }

  void mixerPortListIsNamedByItsLabel() {
    auto state = std::make_shared<test::FakeMixerState>();
    state->controls = MicrophoneWithPorts();
    test::FakeMessageBox messages;
    SourceMixerDialog dialog(
        [state](const std::string&) -> std::unique_ptr<ISourceMixer> {
          return std::make_unique<test::FakeSourceMixer>(state);
        },
        messages);
    dialog.SetSourceName("alsa_input.usb");
    dialog.Initialize();
    dialog.show();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.MixerOpen(), 10000);
    QTRY_COMPARE(dialog.findChildren<QComboBox*>().size(), 1);
    CheckListsAreNamedByTheirLabels(dialog, 1);
  }

  // A list without an accessible name or a label keeps the toolkit's
  // naming: its current entry.
  void unlabelledListIsNamedByItsEntry() {
    ComboBoxAccessible::Install();
    QComboBox list;
    list.addItems({QStringLiteral("one"), QStringLiteral("two")});
    QCOMPARE(QAccessible::queryAccessibleInterface(&list)->text(QAccessible::Name), QStringLiteral("one"));
    list.setAccessibleName(QStringLiteral("Numbers"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&list)->text(QAccessible::Name), QStringLiteral("Numbers"));
    QCOMPARE(QAccessible::queryAccessibleInterface(&list)->text(QAccessible::Value), QStringLiteral("one"));
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::ComboBoxAccessibleTest)
#include "combo_box_accessible_test.moc"
