#pragma once
// CaptureDialog: "Generate fingerprint from audio in" — shows how long the running
// recording is, asks for the clip's name, and ends with "S&ave && close"
// (the save result, QDialog::Accepted) or "&Cancel" (Rejected; also Escape
// and the close box). "&Stop capturing" ends the recording and keeps its
// keys; a recording that passes FptRecorder::kMaxKeys stops by itself at the
// next tick of the one-second timer. What happens to the keys is up to the
// caller (CaptureFromAudioIn), through the handlers: with a saver, "S&ave &&
// close" saves while the dialog is open and closes only once the recording
// is saved, so a taken name or a failed write keeps the dialog and the
// recording; with a discard question, cancelling a recording that holds
// keys asks first. A hint line under the buttons says why "S&ave && close"
// cannot be pressed, or why the last save did not happen.
//
// The dialog never touches the engine: it stops the recording through the
// recorder, which pauses the engine, and reads the key count through it.
//
// Window thread only.
#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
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
  // Why "S&ave && close" is disabled (its tool tip; the hint line too once
  // capturing has stopped).
  static constexpr const char* kStopFirst = "Stop capturing to save the recording.";
  static constexpr const char* kEnterName = "Enter a name to save the recording.";

  struct Handlers {
    // Saves the recording under the name (UTF-8, not empty); returns an
    // empty text once it is saved, else a short reason for the hint line
    // (the saver has told the user the whole story). Without a saver, "S&ave
    // && close" closes with the save result and leaves the saving to the
    // caller.
    std::function<QString(const std::string& name)> save;
    // Asks an OK/Cancel question; true for OK. Without it, cancelling asks
    // nothing.
    std::function<bool(const QString& question)> ask;
  };

  // recorder holds the recording (not null), which is capturing already;
  // both must outlive the dialog. The name field starts empty, "&Stop
  // capturing" enabled and default, "S&ave && close" disabled.
  CaptureDialog(FptRecorder& recorder, std::shared_ptr<ICaptureRecording> recording, QWidget* parent = nullptr,
                Handlers handlers = {});
  ~CaptureDialog() override;

  // The question before a recording of `keys` keys is thrown away.
  static QString DiscardQuestion(int keys);
  // What the intro line says once capturing has stopped with `keys` keys.
  static QString StoppedIntro(int keys);

  // The name typed into NameEdit, UTF-8.
  std::string ClipName() const;
  // The status bar's text.
  QString StatusText() const;
  // The intro line above the name (Label4) and the hint line under the
  // buttons.
  QString IntroText() const;
  QString HintText() const;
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
  // has stopped; its tool tip and the hint line say what is missing.
  void UpdateSaveButton();
  // "&Stop capturing": the recording stops (its keys stay), the timer stops,
  // "S&ave && close" becomes the default (enabled when a name was typed,
  // else the name field gets the focus); status "Capturing stopped", and
  // the intro line says what was recorded.
  void StopCapturing();
  // "S&ave && close": as StopCapturing, then saves through the saver and
  // closes with the save result once the recording is saved.
  void SaveAndClose();
  // "&Cancel": closes with the cancel result (see reject).
  void CancelCapture();
  // Cancel, Escape and the close box: a recording that holds keys and was
  // not saved is thrown away only after the discard question was answered
  // with OK; otherwise the dialog stays.
  void reject() override;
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
  Handlers handlers_;
  // Why the last save did not happen; cleared when the name changes.
  QString saveRefusal_;
  bool saved_ = false;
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
  QLabel* hintLabel_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
};

}  // namespace kaz::ui
