// The hyperlink label: what activation opens and reports, the ways to
// activate it, the hover font and sizing to its text. The desktop opener and
// the error box are replaced by recorders.
#include <QAccessible>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "ui/link_label.h"

using kaz::ui::LinkLabel;

namespace {

// The lambdas keep the recorder's address, so it must stay where it was built and the label must
// not be activated after it is gone. openerSucceeds is the answer the opener gives the label.
struct Recorder {
  explicit Recorder(LinkLabel& label, bool openerSucceeds = true) {
    label.SetUrlOpener([this, openerSucceeds](const QUrl& url) {
      opened.push_back(url);
      return openerSucceeds;
    });
    label.SetErrorReporter([this](const QString& text) {
      errors.push_back(text);
      // Keeps how many clicks had arrived when the error was reported: 0 means the error came
      // before clicked, and -1 that none was reported.
      clickedBeforeError = clicks;
    });
    QObject::connect(&label, &LinkLabel::clicked, &label, [this] { ++clicks; });
  }
  std::vector<QUrl> opened;
  QStringList errors;
  int clicks = 0;
  int clickedBeforeError = -1;
};

enum class Way { Click, Enter, SpaceRelease };

}  // namespace

// Lets Way pass through QVariant in the test data. The macro must stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(Way)

class LinkLabelTest : public QObject {
  Q_OBJECT

 private slots:
  void ActivationOpensTheAddressThenRaisesClicked_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("openerSucceeds");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<QString>("error");
    // An empty expected address means that the opener must not be called; clicked is raised all
    // the same.
    QTest::newRow("empty address: clicked only") << QString() << true << QString() << QString();
    QTest::newRow("web address") << QStringLiteral("https://example.org/kaziderod") << true
                                 << QStringLiteral("https://example.org/kaziderod") << QString();
    QTest::newRow("opener fails") << QStringLiteral("https://example.org/x") << false
                                  << QStringLiteral("https://example.org/x")
                                  << QStringLiteral("Can not open https://example.org/x");
  }
  void ActivationOpensTheAddressThenRaisesClicked() {
    QFETCH(QString, url);
    QFETCH(bool, openerSucceeds);
    QFETCH(QString, opened);
    QFETCH(QString, error);
    LinkLabel label;
    Recorder recorder(label, openerSucceeds);
    label.SetURL(url);
    label.Activate();
    QCOMPARE(recorder.clicks, 1);
    if (opened.isEmpty()) {
      QVERIFY(recorder.opened.empty());
    } else {
      // QCOMPARE leaves the function on failure, so element 0 is read only when it exists.
      QCOMPARE(recorder.opened.size(), std::size_t{1});
      QCOMPARE(recorder.opened[0], QUrl(opened));
    }
    if (error.isEmpty()) {
      QVERIFY(recorder.errors.isEmpty());
    } else {
      QCOMPARE(recorder.errors, QStringList{error});
      // The failure is reported first and clicked follows: no click had arrived at the report, and
      // one has by now.
      QCOMPARE(recorder.clickedBeforeError, 0);
    }
  }

  void WaysToActivate_data() {
    QTest::addColumn<Way>("way");
    QTest::newRow("click") << Way::Click;
    QTest::newRow("Enter") << Way::Enter;
    QTest::newRow("Space released") << Way::SpaceRelease;
  }
  void WaysToActivate() {
    QFETCH(Way, way);
    LinkLabel label;
    Recorder recorder(label);
    label.SetURL(QStringLiteral("https://example.org/"));
    label.show();
    // Keyboard focus needs an active window, not just an exposed one.
    QVERIFY(QTest::qWaitForWindowActive(&label));
    label.setFocus();
    switch (way) {
      case Way::Click:
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(3, 3));
        break;
      case Way::Enter:
        QTest::keyPress(&label, Qt::Key_Return);
        break;
      case Way::SpaceRelease:
        // Space works as on a button: nothing happens on the press, and the release activates.
        QTest::keyPress(&label, Qt::Key_Space);
        QCOMPARE(recorder.clicks, 0);
        QTest::keyRelease(&label, Qt::Key_Space);
        break;
    }
    QCOMPARE(recorder.clicks, 1);
    QCOMPARE(recorder.opened.size(), std::size_t{1});
  }

  void ReleasingTheMouseGivesTheFocus() {
    LinkLabel label;
    label.show();
    QVERIFY(QTest::qWaitForWindowActive(&label));
    // Focus is taken away first, so finding it afterwards is the work of the release.
    label.clearFocus();
    QTest::mouseRelease(&label, Qt::RightButton, {}, QPoint(3, 3));
    QVERIFY(label.hasFocus());
  }

  void HoverSwapsAndRestoresTheFont() {
    LinkLabel label;
    label.SetText(QStringLiteral("Hover me"));
    QFont own = label.font();
    // Pixel sizes of 12 and 24 make the two heights differ, so the label's resizing shows along
    // with the font.
    own.setPixelSize(12);
    label.setFont(own);
    QFont hover = own;
    hover.setPixelSize(24);
    hover.setUnderline(true);
    label.SetHoverFont(hover);
    label.SetHover(true);
    QSignalSpy entered(&label, &LinkLabel::mouseEntered);
    QSignalSpy left(&label, &LinkLabel::mouseLeft);
    const int ownHeight = label.height();

    // Sent by hand, so the result does not hang on where the real pointer is. The points are the
    // local, scene and global positions.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&label, &enter);
    QCOMPARE(label.font(), hover);
    QVERIFY(label.Hovering());
    QCOMPARE(entered.count(), 1);
    QVERIFY(label.height() > ownHeight);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&label, &leave);
    QCOMPARE(label.font(), own);
    QCOMPARE(left.count(), 1);
    QCOMPARE(label.height(), ownHeight);

    // Switching hovering off while hovering puts the own font back at once.
    QCoreApplication::sendEvent(&label, &enter);
    label.SetHover(false);
    QCOMPARE(label.font(), own);
    QCoreApplication::sendEvent(&label, &enter);
    QCOMPARE(label.font(), own);
  }

  void AutoSizeMeasuresEmptyTextAsABlank_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // A single ampersand only marks a mnemonic and draws nothing, so it is measured like an empty
    // text: one blank wide and one line high.
    QTest::newRow("lone ampersand") << QStringLiteral("&");
  }
  void AutoSizeMeasuresEmptyTextAsABlank() {
    QFETCH(QString, text);
    LinkLabel label;
    QCOMPARE(label.size(), QSize(65, 17));
    // The longer text moves the size away from its starting value before the short one is set.
    label.SetText(QStringLiteral("Something longer"));
    label.SetText(text);
    const QFontMetrics metrics(label.font());
    QCOMPARE(label.size(), QSize(metrics.horizontalAdvance(u' '), metrics.height()));
  }

  void RightAlignedAutoSizeKeepsTheRightEdge() {
    LinkLabel label;
    label.SetAlignment(Qt::AlignRight);
    label.move(100, 10);
    // right() is left + width - 1, here 100 + 65 - 1 = 164. Growth must therefore move the left
    // edge to the left.
    const int right = label.geometry().right();
    label.SetText(QStringLiteral("A much longer link text"));
    QCOMPARE(label.geometry().right(), right);
    // Shows that the label did grow; an unchanged width would keep the right edge by itself.
    QVERIFY(label.width() > 65);
  }

  void ScreenReadersSeeALink() {
    LinkLabel label;
    label.SetText(QStringLiteral("&Visit R&&D"));
    label.SetURL(QStringLiteral("https://example.org/"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&label);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::Link);
    // The single ampersand is dropped as a mnemonic mark, and the doubled one becomes one literal
    // "&".
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Visit R&D"));
    QCOMPARE(accessible->text(QAccessible::Value), QStringLiteral("https://example.org/"));
  }
};

QTEST_MAIN(LinkLabelTest)
#include "link_label_test.moc"
