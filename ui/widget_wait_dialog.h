#pragma once
// WidgetWaitDialog: the "Please wait..." dialog of long work — a description, a
// progress bar from 0 to 100 and "&Cancel".
//
// While it shows, the main window is disabled, so the only thing the user can
// do is cancel. "&Cancel", Escape and the window's close box all do the same:
// enable the main window and close the dialog. The work notices at its next
// IsCancelled check. The dialog never runs the event loop itself: the work
// runs on a worker or in turns of the program's own event loop, which paints
// the dialog and delivers the press of Cancel.
//
// The dialog is a top-level window of its own, not a child of the main
// window: a child would be disabled together with it, and Cancel with it.
// Where the main window has a native window, the dialog is marked as its
// transient so the window manager keeps it on top.
//
// Window thread only.
#include <QDialog>
#include <QPointer>
#include <string>

#include "common/iwait_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace kaz::ui {

class WidgetWaitDialog : public QDialog, public IWaitDialog {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 437;
  static constexpr int kClientHeight = 91;

  // mainWindow is disabled while the dialog shows; it may be null, and it is
  // forgotten when it is destroyed.
  explicit WidgetWaitDialog(QWidget* mainWindow);
  ~WidgetWaitDialog() override;

  // Progress 0, Cancel enabled, the task marked running; the dialog shows
  // (not modally), centred on the screen.
  void ShowWait(const std::string& text) override;
  // The bar moves to round(progress x 100), progress clamped to 0..1.
  void SetProgress(double progress) override;
  // True when a task is running and the dialog no longer shows.
  bool IsCancelled() const override;
  // A disabled Cancel also refuses Escape and the close box.
  void SetCancelEnabled(bool enabled) override;
  bool IsShowing() const override;
  // Clears the running mark, enables the main window, hides the dialog.
  void DoneWait() override;

  // The position of the bar, 0..100.
  int Position() const;
  QPushButton& CancelButton() { return *cancel_; }

 public slots:
  // "&Cancel", Escape and the close box.
  void reject() override;

 private:
  void SetMainWindowEnabled(bool enabled);

  QPointer<QWidget> mainWindow_;
  QLabel* description_ = nullptr;  // owned by the dialog (child widget)
  QProgressBar* progress_ = nullptr;  // owned by the dialog (child widget)
  QPushButton* cancel_ = nullptr;  // owned by the dialog (child widget)
  bool running_ = false;
};

}  // namespace kaz::ui
