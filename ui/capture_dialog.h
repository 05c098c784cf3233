#pragma once
// TForm2: "Generate fingerprint from audio in" — shows how long the running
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
#include "store/rec_info.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;

namespace kaz::ui {

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTimerMilliseconds = 1000;
  static constexpr const char* kCaption = "Generate fingerprint from audio in";
  static constexpr const char* kCapturing = "Capturing in progress...";
  static constexpr const char* kStopped = "Capturing stopped";

  // recorder holds the recording (not null), which is capturing already;
  // both must outlive the dialog. The name field starts empty, "&Stop
  // capturing" enabled and default, "S&ave && close" disabled.
  TForm2(FptRecorder& recorder, std::shared_ptr<IRecInfo> recording, QWidget* parent = nullptr);
  ~TForm2() override;

  // The name typed into Edit1, UTF-8.
  std::string ClipName() const;
  // The status bar's text.
  QString StatusText() const;
  bool TimerActive() const { return timer1_.isActive(); }

  QLineEdit& Edit1() { return *edit1_; }
  QPushButton& Button2() { return *button2_; }
  QPushButton& Button3() { return *button3_; }
  QPushButton& Button4() { return *button4_; }

 public slots:
  // Status "Capturing in progress...", the save rule applied, Edit1 focused,
  // "&Stop capturing" default and enabled, "S&ave && close" disabled; the
  // timer starts and ticks once at once.
  void FormShow();
  // Stops the timer.
  void FormHide();
  // "S&ave && close" is enabled exactly when a name was typed and capturing
  // has stopped.
  void Edit1Change();
  // "&Stop capturing": the recording stops (its keys stay), the timer stops,
  // "S&ave && close" becomes the default (enabled when a name was typed,
  // else the name field gets the focus); status "Capturing stopped".
  void Button4Click();
  // "S&ave && close": as Button4Click, then closes with the save result.
  void Button3Click();
  // "&Cancel": closes with the cancel result.
  void Button2Click();
  // Status "Capturing in progress... [m:ss] - max 25 min" with the length
  // of the keys so far; past FptRecorder::kMaxKeys keys, stops as
  // Button4Click does.
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void SetStatusText(const QString& text);

  FptRecorder& recorder_;
  std::shared_ptr<IRecInfo> recording_;
  QTimer timer1_;
  // Child widgets, owned by the dialog.
  QLabel* label4_ = nullptr;
  QGroupBox* groupBox1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label1_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  QLabel* label3_ = nullptr;
  QPushButton* button4_ = nullptr;
  QPushButton* button3_ = nullptr;
  QPushButton* button2_ = nullptr;
  QStatusBar* statusBar1_ = nullptr;
};

}  // namespace kaz::ui
