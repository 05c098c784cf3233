// The message box: what it hands to the box, and the real box itself, which a
// timer inspects and closes while it runs modally.
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "ui/widget_message_box.h"

using kaz::ui::WidgetMessageBox;

namespace {

// One recorded call of a handler given to the box. The strings are copies, because the handlers
// receive them by reference and the tests read them after the call has returned.
struct Shown {
  QWidget* parent;
  QString caption;
  QString text;
};

// What the real box showed while it ran modally.
struct SeenBox {
  // Stays false until the probe has reached a box. The tests verify it first, since the other
  // members hold mere defaults until then.
  bool found = false;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString title, text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::StandardButtons buttons;
  QWidget* parent = nullptr;
  bool modal = false;
};

// Looks for the box once the modal loop runs, notes what it shows and lets
// `answer` close it; a box never found is left to the test's timeout, every
// other window closed, rather than hanging on. Start the probe right before
// the call that shows the box.
void WatchForBox(QTimer& probe, const QWidget& window, SeenBox& seen, std::function<void(QMessageBox&)> answer) {
  probe.setInterval(10);
  // The lambda is not mutable, so it counts through a pointer; sharing it keeps the count alive
  // after this function has returned.
  auto tries = std::make_shared<int>(0);
  // probe, window and seen are held by reference, so they must outlive the connection, which ends
  // with probe. The callers declare probe last, so it is destroyed first.
  QObject::connect(&probe, &QTimer::timeout, [&probe, &window, &seen, answer = std::move(answer), tries] {
    // A modal widget of another type casts to null and counts as a miss, just like no modal
    // widget.
    auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (shown == nullptr) {
      // The 501st miss gives up, after about five seconds at 10 ms a tick. Closing the windows
      // ends a modal loop still running, so the call under test can return and the test fails on
      // seen.found.
      if (++*tries > 500) {
        probe.stop();
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w != &window) w->close();
      }
      return;
    }
    // The timer repeats, so it stops before the answer is given; one start yields one answer at
    // most.
    probe.stop();
    // Copied before the answer, which closes the box. The values follow the order of SeenBox's
    // members, so a member added there needs its place here too.
    seen = {true,
            shown->icon(),
            shown->windowTitle(),
            shown->text(),
            shown->textFormat(),
            shown->standardButtons(),
            shown->parentWidget(),
            shown->isModal()};
    answer(*shown);
  });
}

}  // namespace

// Tests that pass handlers record the calls and open no box; those that pass only a window run the
// real one under WatchForBox.
class WidgetMessageBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void HandsOverCaptionTextAndParent() {
    QWidget window;
    std::vector<Shown> shown;
    WidgetMessageBox box(&window, [&](QWidget* parent, const QString& caption, const QString& text) {
      shown.push_back({parent, caption, text});
    });
    // The literal is split after \xBC because the "d" that follows is a hex digit and would be
    // read as part of the escape. The two bytes are one UTF-8 letter, so the comparison below
    // decodes with fromUtf8.
    box.ShowMessage("Can not open S\xC3\xBC""d <1>.wav");
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].parent, &window);
    QCOMPARE(shown[0].caption, QStringLiteral("KaZiderOD"));
    QCOMPARE(shown[0].text, QString::fromUtf8("Can not open S\xC3\xBC""d <1>.wav"));
  }

  void ForgetsAParentThatIsGone() {
    auto window = std::make_unique<QWidget>();
    std::vector<Shown> shown;
    WidgetMessageBox box(window.get(), [&](QWidget* parent, const QString& caption, const QString& text) {
      shown.push_back({parent, caption, text});
    });
    // The window dies before the message is shown. The box must then hand over a null parent, not
    // the old address, and still deliver the message.
    window.reset();
    box.ShowMessage("Busy");
    QCOMPARE(shown.size(), std::size_t{1});
    QCOMPARE(shown[0].parent, nullptr);
  }

  void TheRealBoxIsAModalWarningWithOk() {
    QWidget window;
    window.show();
    WidgetMessageBox box(&window);

    SeenBox seen;
    QTimer probe;
    WatchForBox(probe, window, seen,
                [](QMessageBox& shown) { QTest::mouseClick(shown.button(QMessageBox::Ok), Qt::LeftButton); });
    // ShowMessage does not return until the box closes, so the timer must already be running; its
    // ticks arrive inside the modal loop.
    probe.start();
    box.ShowMessage("Folder <music> not found");

    QVERIFY(seen.found);
    QCOMPARE(seen.icon, QMessageBox::Warning);
    QCOMPARE(seen.title, QStringLiteral("KaZiderOD"));
    QCOMPARE(seen.text, QStringLiteral("Folder <music> not found"));
    // With plain text "<music>" appears as written and cannot be taken for markup.
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.parent, &window);
    QVERIFY(seen.modal);
  }

  // The number in "how" selects the case in the test's switch; 3 has no case of its own and
  // reaches Escape through the default.
  void TheQuestionAnswersOkOnlyForOk_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("expected");
    QTest::newRow("OK") << 0 << true;
    QTest::newRow("Enter takes the default") << 1 << true;
    QTest::newRow("Cancel") << 2 << false;
    QTest::newRow("Escape") << 3 << false;
  }

  void TheQuestionAnswersOkOnlyForOk() {
    QFETCH(int, how);
    QFETCH(bool, expected);
    QWidget window;
    window.show();
    WidgetMessageBox box(&window);

    SeenBox seen;
    QTimer probe;
    WatchForBox(probe, window, seen, [how](QMessageBox& shown) {
      switch (how) {
        case 0:
          QTest::mouseClick(shown.button(QMessageBox::Ok), Qt::LeftButton);
          break;
        case 1:
          // The key goes to the box and not to a button, so the answer is true only if OK is the
          // default button.
          QTest::keyClick(&shown, Qt::Key_Return);
          break;
        case 2:
          QTest::mouseClick(shown.button(QMessageBox::Cancel), Qt::LeftButton);
          break;
        default:
          QTest::keyClick(&shown, Qt::Key_Escape);
      }
    });
    probe.start();
    const bool answer = box.AskOkCancel("Click OK to start recording.");

    // Checked before the answer: the Cancel and Escape rows expect false, which alone would not
    // prove that the box was answered by the probe.
    QVERIFY(seen.found);
    QCOMPARE(answer, expected);
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.title, QStringLiteral("KaZiderOD"));
    QCOMPARE(seen.text, QStringLiteral("Click OK to start recording."));
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel));
  }

  void TheAskerHearsTheQuestion() {
    QWidget window;
    std::vector<Shown> asked;
    WidgetMessageBox box(
        &window, [](QWidget*, const QString&, const QString&) {},
        [&](QWidget* parent, const QString& caption, const QString& text) {
          asked.push_back({parent, caption, text});
          return false;
        });
    // The asker returns false, and that must come back as the answer without a real box opening.
    QVERIFY(!box.AskOkCancel("Start?"));
    QCOMPARE(asked.size(), std::size_t{1});
    QCOMPARE(asked[0].parent, &window);
    QCOMPARE(asked[0].caption, QStringLiteral("KaZiderOD"));
    QCOMPARE(asked[0].text, QStringLiteral("Start?"));
  }
};

QTEST_MAIN(WidgetMessageBoxTest)
#include "widget_message_box_test.moc"
