// The About box: its texts, where its link leads, the centred caption and
// the focus on "&Close".
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "ui/about_dialog.h"
#include "ui/link_label.h"
#include "ui/titled_panel.h"

using kaz::ui::AboutDialog;

class AboutBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void Texts() {
    AboutDialog box;
    QCOMPARE(box.windowTitle(), QStringLiteral("About KaZiderOD"));
    QCOMPARE(box.Title().Caption(), QStringLiteral("KaZiderOD v2.1.3"));
    // One version everywhere: the caption's is the program's.
    QCOMPARE(QStringLiteral(KAZ_VERSION), QStringLiteral("2.1.3"));
    QCOMPARE(box.Notice().text(),
             QStringLiteral("KaZiderOD for Linux, version " KAZ_VERSION
                            "\nFree software under the GNU General Public License, version 3 or later."));
    QCOMPARE(box.CloseButton().text(), QStringLiteral("&Close"));
    QCOMPARE(box.size(), QSize(519, 199));
  }

  // Run from the build tree, where nothing is installed, the link still
  // leads to a README that exists.
  void LinkOpensAReadmeThatExists() {
    AboutDialog box;
    QList<QUrl> opened;
    box.Link().SetUrlOpener([&](const QUrl& url) {
      opened << url;
      return true;
    });
    const QUrl address = QUrl::fromUserInput(box.Link().URL());
    QVERIFY2(address.isLocalFile() && QFileInfo(address.toLocalFile()).isFile(), qPrintable(box.Link().URL()));
    QCOMPARE(QFileInfo(address.toLocalFile()).fileName(), QStringLiteral("README.md"));
    box.Link().Activate();
    QCOMPARE(opened, QList<QUrl>{address});
  }

  void ShowingCentresTheCaptionOnceAndFocusesClose() {
    AboutDialog box;
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    const kaz::ui::TitledPanel& title = box.Title();
    const int captionWidth = QFontMetrics(title.CaptionFont()).horizontalAdvance(title.Caption());
    QCOMPARE(title.width(), 519 - 2 * 5);
    QCOMPARE(title.BorderLeft(), (title.width() - captionWidth) / 2);
    QCOMPARE(QApplication::focusWidget(), &box.CloseButton());

    // Later showings keep the caption where the owner left it, and focus
    // "&Close" again.
    box.Title().SetBorderLeft(7);
    box.Link().setFocus();
    box.hide();
    box.show();
    QVERIFY(QTest::qWaitForWindowActive(&box));
    QCOMPARE(title.BorderLeft(), 7);
    QCOMPARE(box.focusWidget(), &box.CloseButton());

    QTest::mouseClick(&box.CloseButton(), Qt::LeftButton);
    QVERIFY(!box.isVisible());
    QCOMPARE(box.result(), int(QDialog::Rejected));
  }
};

QTEST_MAIN(AboutBoxTest)
#include "about_dialog_test.moc"
