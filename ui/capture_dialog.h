#pragma once
// CaptureDialog: "Generate fingerprint from audio in" — shows how long the running
// recording is, asks for the clip's name, and ends with "S&ave && close"
// (the save result, QDialog::Accepted) or "&Cancel" (Rejected; also Escape
// and the close box). "&Stop capturing" ends the recording and keeps its
// keys; a recording that passes FptRecorder::kMaxKeys stops by itself at the
// next tick of the one-second timer. What happens to the keys is up to the
// caller (CaptureFromAudioIn).
//
// The dialog never touches the engine: it stops the recording through the
// recorder, which pauses the engine, and reads the key count through it.
//
// Window thread only.
#include <QDialog>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>

#include "app/fpt_recorder.h"
#include "store/capture_recording.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace kaz::ui {

class CaptureDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTimerMilliseconds = 1000;
  static constexpr const char* kCaption = "Generate fingerprint from audio in";
  static constexpr const char* kCapturing = "Capturing in progress...";
  static constexpr const char* kStopped = "Capturing stopped";

  // recorder holds the recording (not null), which is capturing already;
  // both must outlive the dialog. The name field starts empty, "&Stop
  // capturing" enabled and default, "S&ave && close" disabled.
  CaptureDialog(FptRecorder& recorder, std::shared_ptr<ICaptureRecording> recording, QWidget* parent = nullptr);
  ~CaptureDialog() override;

  // The name typed into NameEdit, UTF-8.
  std::string ClipName() const;
  // The status bar's text.
  QString StatusText() const;
  bool TimerActive() const { return progressTimer_.isActive(); }

  QLineEdit& NameEdit() { return *nameEdit_; }
  QPushButton& CancelButton() { return *cancelButton_; }
  QPushButton& SaveButton() { return *saveButton_; }
  QPushButton& StopButton() { return *stopButton_; }

 public slots:
  // Status "Capturing in progress...", the save rule applied, NameEdit focused,
  // "&Stop capturing" default and enabled, "S&ave && close" disabled; the
  // timer starts and ticks once at once.
  void FormShow();
  // Stops the timer.
  void FormHide();
  // "S&ave && close" is enabled exactly when a name was typed and capturing
  // has stopped.
  void UpdateSaveButton();
  // "&Stop capturing": the recording stops (its keys stay), the timer stops,
  // "S&ave && close" becomes the default (enabled when a name was typed,
  // else the name field gets the focus); status "Capturing stopped".
  void StopCapturing();
  // "S&ave && close": as StopCapturing, then closes with the save result.
  void SaveAndClose();
  // "&Cancel": closes with the cancel result.
  void CancelCapture();
  // Status "Capturing in progress... [m:ss] - max 25 min" with the length
  // of the keys so far; past FptRecorder::kMaxKeys keys, stops as
  // StopCapturing does.
  void ShowProgress();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetStatusText(const QString& text);

  FptRecorder& recorder_;
  std::shared_ptr<ICaptureRecording> recording_;
  QTimer progressTimer_;
  // Child widgets, owned by the dialog.
  QLabel* introLabel_ = nullptr;
  QGroupBox* clipInfoGroup_ = nullptr;
  QLabel* nameHintLabel_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QLineEdit* nameEdit_ = nullptr;
  QLabel* actionsLabel_ = nullptr;
  QPushButton* stopButton_ = nullptr;
  QPushButton* saveButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
};

}  // namespace kaz::ui
