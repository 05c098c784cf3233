/*
 * Runs the window around a recording that is already under way: a timer shows its length, stopping
 * ends it, and saving or cancelling decides whether the window may close. No separate flag says
 * that capturing goes on; the enabled state of the stop button stands for it. UpdateSaveButton
 * derives the save button, its tool tip and the hint line from that state, the typed name and the
 * last refusal, so a stop or a refused save changes its own part first and calls it afterwards.
 * Showing the window starts the timer and hiding it stops the timer.
 */
#include "ui/capture_dialog.h"
#include "ui/window_placement.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QVBoxLayout>
#include <utility>

#include "common/play_time.h"

namespace kaz::ui {

namespace {

// A lower bound in pixels. The layout fixes the dialog at its size hint, so this also keeps the
// whole dialog from getting narrower than the field.
constexpr int kNameFieldWidth = 320;

// In a caption a single & marks the shortcut letter and && shows one ampersand: "S&ave && close"
// reads "Save & close" and answers to Alt+A.
QPushButton* NewButton(const char* caption, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  // Only the button the dialog names is the default, not whichever has the
  // focus.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

CaptureDialog::CaptureDialog(FptRecorder& recorder, std::shared_ptr<ICaptureRecording> recording, QWidget* parent,
                             Handlers handlers)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      recorder_(recorder),
      recording_(std::move(recording)),
      handlers_(std::move(handlers)) {
  setWindowTitle(QString::fromLatin1(kCaption));

  introLabel_ = new QLabel(QStringLiteral("Capturing is in progress. In the meantime you may enter information about "
                                      "the sound clip \nthat you are recording."),
                       this);
  introLabel_->setObjectName(QStringLiteral("Label4"));

  clipInfoGroup_ = new QGroupBox(QStringLiteral("Information about sound clip"), this);
  clipInfoGroup_->setObjectName(QStringLiteral("GroupBox1"));
  nameHintLabel_ = new QLabel(QStringLiteral("Enter the artists name and the song title, separated by a \" - \":"), clipInfoGroup_);
  nameHintLabel_->setObjectName(QStringLiteral("Label2"));
  nameLabel_ = new QLabel(QStringLiteral("Artist - song title:"), clipInfoGroup_);
  nameLabel_->setObjectName(QStringLiteral("Label1"));
  nameEdit_ = new QLineEdit(clipInfoGroup_);
  nameEdit_->setObjectName(QStringLiteral("Edit1"));
  nameEdit_->setMinimumWidth(kNameFieldWidth);
  // A screen reader names the field by its label.
  nameLabel_->setBuddy(nameEdit_);
  auto* groupLayout = new QGridLayout(clipInfoGroup_);
  groupLayout->addWidget(nameHintLabel_, 0, 0, 1, 2);
  groupLayout->addWidget(nameLabel_, 1, 0);
  groupLayout->addWidget(nameEdit_, 1, 1);

  actionsLabel_ = new QLabel(QStringLiteral("When the song has finished playing choose one of these actions:"), this);
  actionsLabel_->setObjectName(QStringLiteral("Label3"));

  stopButton_ = NewButton("&Stop capturing", this);
  stopButton_->setObjectName(QStringLiteral("Button4"));
  saveButton_ = NewButton("S&ave && close", this);
  saveButton_->setObjectName(QStringLiteral("Button3"));
  cancelButton_ = NewButton("&Cancel", this);
  cancelButton_->setObjectName(QStringLiteral("Button2"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(stopButton_);
  buttons->addWidget(saveButton_);
  buttons->addStretch();
  buttons->addWidget(cancelButton_);

  hintLabel_ = new QLabel(this);
  hintLabel_->setObjectName(QStringLiteral("SaveHint"));
  // The line keeps its room while it is empty, so the fixed-size dialog does
  // not jump when a hint comes and goes.
  hintLabel_->setMinimumHeight(hintLabel_->fontMetrics().height());

  // One simple panel.
  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("StatusBar1"));
  statusBar_->setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(introLabel_);
  layout->addWidget(clipInfoGroup_);
  layout->addWidget(actionsLabel_);
  layout->addLayout(buttons);
  layout->addWidget(hintLabel_);
  layout->addWidget(statusBar_);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Only the interval is set here; FormShow starts the timer, so a dialog that was built but not
  // shown does not tick.
  progressTimer_.setInterval(kTimerMilliseconds);
  connect(&progressTimer_, &QTimer::timeout, this, &CaptureDialog::ShowProgress);
  connect(nameEdit_, &QLineEdit::textChanged, this, [this] {
    // A changed name may be free: the reason of the last refusal goes.
    saveRefusal_.clear();
    UpdateSaveButton();
  });
  connect(stopButton_, &QPushButton::clicked, this, &CaptureDialog::StopCapturing);
  connect(saveButton_, &QPushButton::clicked, this, &CaptureDialog::SaveAndClose);
  connect(cancelButton_, &QPushButton::clicked, this, &CaptureDialog::CancelCapture);

  // Clearing a field that is already empty emits no textChanged, hence the explicit
  // UpdateSaveButton below. It reads the stop button's enabled state, which therefore has to be
  // set before the call.
  nameEdit_->clear();
  stopButton_->setEnabled(true);
  stopButton_->setDefault(true);
  saveButton_->setDefault(false);
  saveButton_->setEnabled(false);
  UpdateSaveButton();
}

CaptureDialog::~CaptureDialog() = default;

QString CaptureDialog::DiscardQuestion(int keys) {
  return QStringLiteral("Discard the recording of %1 without saving it?")
      .arg(QString::fromStdString(PlayTimeText(KeysToSeconds(keys))));
}

QString CaptureDialog::StoppedIntro(int keys) {
  return QStringLiteral("Capturing has stopped; the recording holds %1 of audio. Enter the name of the sound clip \n"
                        "and save it, or cancel to discard the recording.")
      .arg(QString::fromStdString(PlayTimeText(KeysToSeconds(keys))));
}

QString CaptureDialog::IntroText() const { return introLabel_->text(); }

QString CaptureDialog::HintText() const { return hintLabel_->text(); }

std::string CaptureDialog::ClipName() const { return nameEdit_->text().toStdString(); }

QString CaptureDialog::StatusText() const { return statusBar_->currentMessage(); }

// Without a timeout the message stays until the next one replaces it; StatusText reads the same
// message back.
void CaptureDialog::SetStatusText(const QString& text) { statusBar_->showMessage(text); }

void CaptureDialog::FormShow() {
  SetStatusText(QString::fromLatin1(kCapturing));
  UpdateSaveButton();
  nameEdit_->setFocus();
  stopButton_->setDefault(true);
  stopButton_->setEnabled(true);
  saveButton_->setEnabled(false);
  progressTimer_.start();
  // Shows the length at once instead of a second later, replacing the plain status set above.
  ShowProgress();
}

// Ends the ticking only; the recording itself is not stopped here.
void CaptureDialog::FormHide() { progressTimer_.stop(); }

void CaptureDialog::UpdateSaveButton() {
  const bool capturing = stopButton_->isEnabled();
  const bool named = !nameEdit_->text().isEmpty();
  saveButton_->setEnabled(named && !capturing);
  QString missing;
  if (capturing) {
    missing = QString::fromLatin1(kStopFirst);
  } else if (!named) {
    missing = QString::fromLatin1(kEnterName);
  }
  // A disabled button cannot say why by itself: the tool tip (and a screen
  // reader's description) does, and once capturing has stopped the hint
  // line too. While capturing, the intro line says what goes on.
  saveButton_->setToolTip(missing);
  saveButton_->setAccessibleDescription(missing);
  // A refusal outranks the rest. Without one, a running capture leaves the line empty, a stopped
  // one with no name shows kEnterName, and a stopped one with a name leaves it empty again.
  hintLabel_->setText(!saveRefusal_.isEmpty() ? saveRefusal_ : capturing ? QString() : missing);
}

// Reached from the button, from SaveAndClose and from the tick that passes the limit. SaveAndClose
// comes here even after an earlier stop, so every step has to bear being repeated.
void CaptureDialog::StopCapturing() {
  // The timer goes first: stopping pauses the engine, which lets window
  // events in, and a tick then must not stop the recording a second time.
  progressTimer_.stop();
  recorder_.RemoveRecording(recording_);
  stopButton_->setDefault(false);
  // Has to precede UpdateSaveButton, which would otherwise still take the recording for running
  // and keep saving disabled.
  stopButton_->setEnabled(false);
  saveButton_->setDefault(true);
  UpdateSaveButton();
  if (nameEdit_->text().isEmpty()) nameEdit_->setFocus();
  SetStatusText(QString::fromLatin1(kStopped));
  // Counted after the removal, so that keys arriving up to the stop are included.
  introLabel_->setText(StoppedIntro(recorder_.KeyCount(*recording_)));
}

void CaptureDialog::SaveAndClose() {
  StopCapturing();
  if (handlers_.save) {
    const std::string name = ClipName();
    // The saver is promised a name that is not empty. The dialog stays open, and StopCapturing has
    // already put the focus in the field.
    if (name.empty()) return;
    const QString refusal = handlers_.save(name);
    if (!refusal.isEmpty()) {
      // The recording stays; the user corrects the name or cancels.
      saveRefusal_ = refusal;
      UpdateSaveButton();
      nameEdit_->setFocus();
      // With the refused name selected, typing replaces it, and that first change also clears the
      // refusal.
      nameEdit_->selectAll();
      return;
    }
    // Set only after the saver reported success; reject then closes without the discard question.
    saved_ = true;
  }
  done(QDialog::Accepted);
}

void CaptureDialog::CancelCapture() { reject(); }

// A recording without keys closes without a question. Capturing is not stopped here: after a
// refused question it goes on as before, and after closing the caller ends it.
void CaptureDialog::reject() {
  if (!saved_ && handlers_.ask) {
    const int keys = recorder_.KeyCount(*recording_);
    if (keys > 0 && !handlers_.ask(DiscardQuestion(keys))) return;
  }
  QDialog::reject();
}

void CaptureDialog::ShowProgress() {
  const int keys = recorder_.KeyCount(*recording_);
  SetStatusText(QStringLiteral("Capturing in progress... [%1] - max 25 min")
                    .arg(QString::fromStdString(PlayTimeText(KeysToSeconds(keys)))));
  // Exactly kMaxKeys keys are still allowed; one more stops. The check follows the status text, so
  // that "Capturing stopped" is what remains in view.
  if (keys > FptRecorder::kMaxKeys) StopCapturing();
}

void CaptureDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous events come from the window system, for example on restoring a minimised window.
  // Running FormShow for them would enable the stop button and start the timer again after
  // capturing had stopped.
  if (event->spontaneous()) return;
  // The final size has to be known before the dialog can be centred by it.
  adjustSize();
  CentreOnScreen(*this, QGuiApplication::primaryScreen());
  FormShow();
}

void CaptureDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  // A minimised dialog keeps its timer, so the limit on the length still takes effect.
  if (event->spontaneous()) return;
  FormHide();
}


}  // namespace kaz::ui
