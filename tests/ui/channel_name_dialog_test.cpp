// "Rename Channel": an empty name is refused as an empty event name is, and
// the dialog stays open for a name.
#include "ui/channel_name_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/fake_message_box.h"

namespace kaz::ui {
namespace {

// Runs a ChannelNameDialog through its own child widgets: Button fetches a standard button from
// the dialog's button box, or null if there is no box, and the tests click it as a user would. A
// FakeMessageBox passed to the constructor records refusals in its list of shown texts. What a
// click did is then read from the dialog's visibility, its result and that list.
QPushButton* Button(QInputDialog& dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog.findChild<QDialogButtonBox*>();
  return box != nullptr ? box->button(which) : nullptr;
}

}  // namespace

class ChannelNameDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void startsWithTheCurrentName() {
    ChannelNameDialog dialog(QStringLiteral("Channel01"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Rename Channel"));
    QCOMPARE(dialog.labelText(), QStringLiteral("Channel Name"));
    QCOMPARE(dialog.textValue(), QStringLiteral("Channel01"));
  }

  void anEmptyNameIsRefusedAndTheDialogStaysOpen_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << QStringLiteral("   ");
  }
  void anEmptyNameIsRefusedAndTheDialogStaysOpen() {
    QFETCH(QString, typed);
    test::FakeMessageBox messages;
    ChannelNameDialog dialog(QStringLiteral("Channel01"), nullptr, &messages);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* field = dialog.findChild<QLineEdit*>();
    QVERIFY(field != nullptr);
    field->setText(typed);
    QPushButton* ok = Button(dialog, QDialogButtonBox::Ok);
    QVERIFY(ok != nullptr);

    ok->click();

    QCOMPARE(messages.shown, std::vector<std::string>{"Please enter a Channel name."});
    QVERIFY(dialog.isVisible());
    // Rejected is 0, which is also the result of a dialog that has not finished, so it is the
    // visibility check above that proves the dialog is still open.
    QCOMPARE(dialog.result(), int{QDialog::Rejected});

    field->setText(QStringLiteral("Studio A"));
    ok->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int{QDialog::Accepted});
    QCOMPARE(dialog.textValue(), QStringLiteral("Studio A"));
    // The count is still 1 from the refusal: accepting a real name adds no message.
    QCOMPARE(messages.shown.size(), std::size_t{1});
  }

  void cancelClosesWhateverTheField() {
    test::FakeMessageBox messages;
    ChannelNameDialog dialog(QStringLiteral("Channel01"), nullptr, &messages);
    dialog.show();
    // The field is emptied because OK would refuse that; Cancel has to close without the check and
    // without a message.
    dialog.findChild<QLineEdit*>()->clear();
    Button(dialog, QDialogButtonBox::Cancel)->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int{QDialog::Rejected});
    QVERIFY(messages.shown.empty());
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::ChannelNameDialogTest)
#include "channel_name_dialog_test.moc"
