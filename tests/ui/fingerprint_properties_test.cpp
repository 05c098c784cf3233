// The "Fingerprint Properties" dialog: its fields, focus and buttons.
#include "ui/fingerprint_properties.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace kaz::ui {

// Each test builds its own dialog, so no state passes between them. Those that need focus, keys or
// geometry show it and wait for exposure first; the others read the widgets of a dialog that was
// never shown.
class FingerprintPropertiesTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheFieldsAsTheyWereFilled() {
    FingerprintProperties dialog;
    dialog.SetFileName("/home/me/My Fingerprints/Abba - Waterloo.kaf");
    dialog.SetClipName("Abba - Waterloo");
    dialog.SetDuration("2:45");
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Fingerprint Properties"));
    QCOMPARE(dialog.FileField()->text(), QStringLiteral("/home/me/My Fingerprints/Abba - Waterloo.kaf"));
    QVERIFY(dialog.FileField()->isReadOnly());
    QVERIFY(!dialog.FileField()->hasFrame());
    QCOMPARE(dialog.NameField()->text(), QStringLiteral("Abba - Waterloo"));
    QCOMPARE(dialog.DurationText()->text(), QStringLiteral("2:45"));
    QCOMPARE(dialog.ClipName(), QStringLiteral("Abba - Waterloo"));
    // The cast gives null when the field's direct parent is not a group box, and that is checked
    // before title() is called on it.
    const auto* group = qobject_cast<QGroupBox*>(dialog.NameField()->parentWidget());
    QVERIFY(group != nullptr);
    QCOMPARE(group->title(), QStringLiteral("Information"));
  }

  void labelsReachTheirFields() {
    FingerprintProperties dialog;
    QStringList captions;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
      // A label's buddy is the widget its mnemonic moves the focus to, so a caption is collected
      // only if it leads to one of the two fields. findChildren gives tree order; the sort below
      // makes the comparison independent of it.
      if (label->buddy() == dialog.NameField()) captions << label->text();
      if (label->buddy() == dialog.FileField()) captions << label->text();
    }
    captions.sort();
    QCOMPARE(captions, (QStringList{"Artist's name - &Song title:", "File name:"}));
    QVERIFY(!dialog.DurationText()->accessibleName().isEmpty());
  }

  void opensCentredWithTheNameSelected() {
    FingerprintProperties dialog;
    dialog.SetClipName("Abba - Waterloo");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.NameField());
    QCOMPARE(dialog.NameField()->selectedText(), QStringLiteral("Abba - Waterloo"));
    const QPoint screenCentre = dialog.screen()->availableGeometry().center();
    // One pixel of tolerance, since QRect::center() rounds to whole pixels and an even and an odd
    // size cannot share a centre exactly.
    QVERIFY(qAbs(dialog.frameGeometry().center().x() - screenCentre.x()) <= 1);
    QVERIFY(qAbs(dialog.frameGeometry().center().y() - screenCentre.y()) <= 1);
  }

  void okConfirmsTheEditedName() {
    FingerprintProperties dialog;
    dialog.SetClipName("Old");
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.OkButton()->text(), QStringLiteral("&Ok"));
    QVERIFY(dialog.OkButton()->isDefault());
    // Typing replaces "Old" because the dialog opens with the name selected; without the selection
    // the result would hold both texts.
    QTest::keyClicks(dialog.NameField(), "New");
    // Return is sent to the field rather than to the button: the dialog turns it into a click on
    // its default button.
    QTest::keyClick(dialog.NameField(), Qt::Key_Return);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.ClipName(), QStringLiteral("New"));
  }

  void escapeAndCancelReject_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Escape") << true;
    QTest::newRow("Cancel") << false;
  }
  void escapeAndCancelReject() {
    QFETCH(bool, escape);
    FingerprintProperties dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.CancelButton()->text(), QStringLiteral("&Cancel"));
    if (escape) {
      QTest::keyClick(dialog.NameField(), Qt::Key_Escape);
    } else {
      dialog.CancelButton()->click();
    }
    // A new QDialog already has the result Rejected, so visibility is what proves that the key or
    // the click closed it.
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::FingerprintPropertiesTest)
#include "fingerprint_properties_test.moc"
