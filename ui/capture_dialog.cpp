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

constexpr int kNameFieldWidth = 320;

QPushButton* NewButton(const char* caption, QWidget* parent) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  // Only the button the dialog names is the default, not whichever has the
  // focus.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TForm2::TForm2(FptRecorder& recorder, std::shared_ptr<IRecInfo> recording, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      recorder_(recorder),
      recording_(std::move(recording)) {
  setWindowTitle(QString::fromLatin1(kCaption));

  label4_ = new QLabel(QStringLiteral("Capturing is in progress. In the meantime you may enter information about "
                                      "the sound clip \nthat you are recording."),
                       this);
  label4_->setObjectName(QStringLiteral("Label4"));

  groupBox1_ = new QGroupBox(QStringLiteral("Information about sound clip"), this);
  groupBox1_->setObjectName(QStringLiteral("GroupBox1"));
  label2_ = new QLabel(QStringLiteral("Enter the artists name and the song title, separated by a \" - \":"), groupBox1_);
  label2_->setObjectName(QStringLiteral("Label2"));
  label1_ = new QLabel(QStringLiteral("Artist - song title:"), groupBox1_);
  label1_->setObjectName(QStringLiteral("Label1"));
  edit1_ = new QLineEdit(groupBox1_);
  edit1_->setObjectName(QStringLiteral("Edit1"));
  edit1_->setMinimumWidth(kNameFieldWidth);
  // A screen reader names the field by its label.
  label1_->setBuddy(edit1_);
  auto* groupLayout = new QGridLayout(groupBox1_);
  groupLayout->addWidget(label2_, 0, 0, 1, 2);
  groupLayout->addWidget(label1_, 1, 0);
  groupLayout->addWidget(edit1_, 1, 1);

  label3_ = new QLabel(QStringLiteral("When the song has finished playing choose one of these actions:"), this);
  label3_->setObjectName(QStringLiteral("Label3"));

  button4_ = NewButton("&Stop capturing", this);
  button4_->setObjectName(QStringLiteral("Button4"));
  button3_ = NewButton("S&ave && close", this);
  button3_->setObjectName(QStringLiteral("Button3"));
  button2_ = NewButton("&Cancel", this);
  button2_->setObjectName(QStringLiteral("Button2"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(button4_);
  buttons->addWidget(button3_);
  buttons->addStretch();
  buttons->addWidget(button2_);

  // One simple panel.
  statusBar1_ = new QStatusBar(this);
  statusBar1_->setObjectName(QStringLiteral("StatusBar1"));
  statusBar1_->setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label4_);
  layout->addWidget(groupBox1_);
  layout->addWidget(label3_);
  layout->addLayout(buttons);
  layout->addWidget(statusBar1_);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  timer1_.setInterval(kTimerMilliseconds);
  connect(&timer1_, &QTimer::timeout, this, &TForm2::Timer1Timer);
  connect(edit1_, &QLineEdit::textChanged, this, &TForm2::Edit1Change);
  connect(button4_, &QPushButton::clicked, this, &TForm2::Button4Click);
  connect(button3_, &QPushButton::clicked, this, &TForm2::Button3Click);
  connect(button2_, &QPushButton::clicked, this, &TForm2::Button2Click);

  edit1_->clear();
  button4_->setEnabled(true);
  button4_->setDefault(true);
  button3_->setDefault(false);
  button3_->setEnabled(false);
}

TForm2::~TForm2() = default;

std::string TForm2::ClipName() const { return edit1_->text().toStdString(); }

QString TForm2::StatusText() const { return statusBar1_->currentMessage(); }

void TForm2::SetStatusText(const QString& text) { statusBar1_->showMessage(text); }

void TForm2::FormShow() {
  SetStatusText(QString::fromLatin1(kCapturing));
  Edit1Change();
  edit1_->setFocus();
  button4_->setDefault(true);
  button4_->setEnabled(true);
  button3_->setEnabled(false);
  timer1_.start();
  Timer1Timer();
}

void TForm2::FormHide() { timer1_.stop(); }

void TForm2::Edit1Change() { button3_->setEnabled(!edit1_->text().isEmpty() && !button4_->isEnabled()); }

void TForm2::Button4Click() {
  // The timer goes first: stopping pauses the engine, which lets window
  // events in, and a tick then must not stop the recording a second time.
  timer1_.stop();
  recorder_.RemoveRecording(recording_);
  button4_->setDefault(false);
  button4_->setEnabled(false);
  button3_->setDefault(true);
  if (!edit1_->text().isEmpty()) {
    button3_->setEnabled(true);
  } else {
    edit1_->setFocus();
  }
  SetStatusText(QString::fromLatin1(kStopped));
}

void TForm2::Button3Click() {
  Button4Click();
  done(QDialog::Accepted);
}

void TForm2::Button2Click() { reject(); }

void TForm2::Timer1Timer() {
  const int keys = recorder_.KeyCount(*recording_);
  SetStatusText(QStringLiteral("Capturing in progress... [%1] - max 25 min")
                    .arg(QString::fromStdString(PlayTimeText(KeysToSeconds(keys)))));
  if (keys > FptRecorder::kMaxKeys) Button4Click();
}

void TForm2::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  adjustSize();
  CentreOnScreen(*this, QGuiApplication::primaryScreen());
  FormShow();
}

void TForm2::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  if (event->spontaneous()) return;
  FormHide();
}


}  // namespace kaz::ui
