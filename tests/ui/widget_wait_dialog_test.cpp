// The "Please wait..." dialog against a real main window.
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "ui/widget_wait_dialog.h"

using kaz::ui::WidgetWaitDialog;

namespace {

// The main window is declared first, so it exists when the dialog takes its address and is still
// there when the dialog is destroyed. The constructor body runs after both are built, so the
// window is shown last.
struct Fixture {
  Fixture() {
    mainWindow.resize(300, 200);
    mainWindow.show();
  }
  QWidget mainWindow;
  WidgetWaitDialog dialog{&mainWindow};
};

enum class CancelBy { Button, Escape, CloseBox };

// Uses real input where it can, so that the dialog's own handling of clicks, keys and closing is
// tested. It does not check the outcome, as a dialog may refuse.
void Cancel(WidgetWaitDialog& dialog, CancelBy how) {
  switch (how) {
    case CancelBy::Button:
      QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
      break;
    case CancelBy::Escape:
      QTest::keyClick(&dialog, Qt::Key_Escape);
      break;
    case CancelBy::CloseBox:
      // close() sends the dialog a close event, as the window's close box would, so a refusal has
      // to come from the dialog's handling of that event.
      dialog.close();
      break;
  }
}

}  // namespace

// Lets CancelBy be a test data column and be fetched with QFETCH. The macro has to stand at global
// scope, outside the namespace above.
Q_DECLARE_METATYPE(CancelBy)

class WaitDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void ShowWaitDisablesTheMainWindowButNotItself() {
    Fixture f;
    f.dialog.ShowWait("Scanning recordings");
    QVERIFY(f.dialog.IsShowing());
    QVERIFY(f.dialog.isVisible());
    QVERIFY(!f.mainWindow.isEnabled());
    // Qt passes a disabled state on to child widgets, so the dialog and its button are checked
    // apart from the main window.
    QVERIFY(f.dialog.isEnabled());
    QVERIFY(f.dialog.CancelButton().isEnabled());
    QCOMPARE(f.dialog.findChild<QLabel*>()->text(), QStringLiteral("Scanning recordings"));
    QCOMPARE(f.dialog.windowTitle(), QStringLiteral("Please wait..."));
    QCOMPARE(f.dialog.size(), QSize(437, 91));
    QVERIFY(!f.dialog.IsCancelled());
    // The button really takes a click while the main window is disabled.
    Cancel(f.dialog, CancelBy::Button);
    QVERIFY(f.dialog.IsCancelled());
  }

  void ShowWaitStartsAgainFromZero() {
    Fixture f;
    f.dialog.ShowWait("First");
    f.dialog.SetProgress(0.7);
    // Leaves a position of 70 and a disabled button behind; the second ShowWait has to reset both.
    f.dialog.SetCancelEnabled(false);
    f.dialog.DoneWait();
    f.dialog.ShowWait("Second");
    QCOMPARE(f.dialog.Position(), 0);
    QVERIFY(f.dialog.CancelButton().isEnabled());
  }

  // Each row makes two calls and gives the position after the second. 0.504 is 50.4 and stays at
  // 50, while 0.51 moves on to 51. Values outside 0 to 1 stop at the ends: 1.5 gives 100 and -0.2
  // gives 0, so the bar can also go back, here from 30.
  void SetProgressRoundsToTheBarsPosition_data() {
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("second");
    QTest::addColumn<int>("position");
    QTest::newRow("same rounded position") << 0.5 << 0.504 << 50;
    QTest::newRow("next position") << 0.5 << 0.51 << 51;
    QTest::newRow("still at zero") << 0.004 << 0.0 << 0;
    QTest::newRow("beyond the ends") << 1.5 << 1.0 << 100;
    QTest::newRow("below zero after progress") << 0.3 << -0.2 << 0;
  }
  void SetProgressRoundsToTheBarsPosition() {
    QFETCH(double, first);
    QFETCH(double, second);
    QFETCH(int, position);
    Fixture f;
    f.dialog.ShowWait("Working");
    f.dialog.SetProgress(first);
    f.dialog.SetProgress(second);
    QCOMPARE(f.dialog.Position(), position);
  }

  void CancelEnablesTheMainWindowAndClosesTheDialog_data() {
    QTest::addColumn<CancelBy>("how");
    QTest::newRow("button") << CancelBy::Button;
    QTest::newRow("Escape") << CancelBy::Escape;
    QTest::newRow("close box") << CancelBy::CloseBox;
  }
  void CancelEnablesTheMainWindowAndClosesTheDialog() {
    QFETCH(CancelBy, how);
    Fixture f;
    f.dialog.ShowWait("Working");
    f.dialog.SetProgress(0.25);
    Cancel(f.dialog, how);
    QVERIFY(f.mainWindow.isEnabled());
    QVERIFY(!f.dialog.IsShowing());
    // The flag outlives the closing of the dialog, so a running task can still find out that it
    // was cancelled.
    QVERIFY(f.dialog.IsCancelled());
  }

  // Shares the rows of the test above, so a new way to cancel added there is also tested for
  // refusal.
  void DisabledCancelRefusesEveryWayOut_data() { CancelEnablesTheMainWindowAndClosesTheDialog_data(); }
  void DisabledCancelRefusesEveryWayOut() {
    QFETCH(CancelBy, how);
    Fixture f;
    f.dialog.ShowWait("Saving");
    f.dialog.SetCancelEnabled(false);
    // The dialog must stay up and the main window disabled, and no cancel may be remembered for
    // later.
    Cancel(f.dialog, how);
    QVERIFY(f.dialog.IsShowing());
    QVERIFY(!f.mainWindow.isEnabled());
    QVERIFY(!f.dialog.IsCancelled());
  }

  void DoneWaitEndsTheTask_data() {
    QTest::addColumn<bool>("cancelFirst");
    QTest::newRow("finished") << false;
    QTest::newRow("cancelled, then finished") << true;
  }
  void DoneWaitEndsTheTask() {
    QFETCH(bool, cancelFirst);
    Fixture f;
    f.dialog.ShowWait("Working");
    if (cancelFirst) Cancel(f.dialog, CancelBy::Button);
    f.dialog.DoneWait();
    // DoneWait clears the cancelled flag as well, so a task has to read IsCancelled before it
    // calls DoneWait.
    QVERIFY(!f.dialog.IsCancelled());
    QVERIFY(!f.dialog.IsShowing());
    QVERIFY(f.mainWindow.isEnabled());
  }

  void WorksWithoutAMainWindow() {
    // With no window to disable or enable, showing and cancelling must still work.
    WidgetWaitDialog dialog(nullptr);
    dialog.ShowWait("Working");
    QVERIFY(dialog.IsShowing());
    QVERIFY(dialog.isEnabled());
    Cancel(dialog, CancelBy::Button);
    QVERIFY(dialog.IsCancelled());
  }

  void DestroyingAShowingDialogEnablesTheMainWindow() {
    QWidget mainWindow;
    mainWindow.show();
    auto dialog = std::make_unique<WidgetWaitDialog>(&mainWindow);
    dialog->ShowWait("Working");
    QVERIFY(!mainWindow.isEnabled());
    // Destroyed without DoneWait or a cancel, so the destructor itself has to enable the main
    // window; otherwise it would stay locked for good.
    dialog.reset();
    QVERIFY(mainWindow.isEnabled());
  }
};

QTEST_MAIN(WaitDialogTest)
#include "widget_wait_dialog_test.moc"
