#include "ui/widget_wait_dialog.h"
#include "ui/window_placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace kaz::ui {

namespace {
constexpr int kBorder = 5;
constexpr int kMaximum = 100;
}  // namespace

WidgetWaitDialog::WidgetWaitDialog(QWidget* mainWindow)
    : QDialog(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), mainWindow_(mainWindow) {
  setWindowTitle(QStringLiteral("Please wait..."));
  // Closing this dialog while the main window sits in the tray must not end
  // the program.
  setAttribute(Qt::WA_QuitOnClose, false);

  description_ = new QLabel(this);
  progress_ = new QProgressBar(this);
  progress_->setRange(0, kMaximum);
  progress_->setValue(0);
  progress_->setTextVisible(false);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  connect(cancel_, &QPushButton::clicked, this, &WidgetWaitDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
  layout->addWidget(description_);
  layout->addWidget(progress_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  setFixedSize(kClientWidth, kClientHeight);
}

WidgetWaitDialog::~WidgetWaitDialog() {
  // A dialog that goes while it shows must not leave the main window dead.
  if (isVisible()) SetMainWindowEnabled(true);
}

void WidgetWaitDialog::ShowWait(const std::string& text) {
  progress_->setValue(0);
  running_ = true;
  cancel_->setEnabled(true);
  description_->setText(QString::fromStdString(text));
  SetMainWindowEnabled(false);
  if (!isVisible()) {
    if (mainWindow_ != nullptr) {
      if (QWindow* owner = mainWindow_->window()->windowHandle()) {
        winId();
        windowHandle()->setTransientParent(owner);
      }
    }
    CentreOnScreen(*this, mainWindow_ != nullptr ? mainWindow_->screen() : nullptr);
  }
  show();
  raise();
  activateWindow();
}

void WidgetWaitDialog::SetProgress(double progress) {
  // Also turns NaN into 0.
  if (!(progress > 0.0)) progress = 0.0;
  if (progress > 1.0) progress = 1.0;
  const int position = static_cast<int>(std::lround(progress * kMaximum));
  if (position != progress_->value()) progress_->setValue(position);
}

bool WidgetWaitDialog::IsCancelled() const { return running_ && !isVisible(); }

void WidgetWaitDialog::SetCancelEnabled(bool enabled) { cancel_->setEnabled(enabled); }

bool WidgetWaitDialog::IsShowing() const { return isVisible(); }

void WidgetWaitDialog::DoneWait() {
  running_ = false;
  SetMainWindowEnabled(true);
  hide();
}

int WidgetWaitDialog::Position() const { return progress_->value(); }

void WidgetWaitDialog::reject() {
  // Work that cannot stop now has disabled Cancel; Escape and the close box
  // are Cancel by other means and must not get round it.
  if (!cancel_->isEnabled()) return;
  SetMainWindowEnabled(true);
  QDialog::reject();
}

void WidgetWaitDialog::SetMainWindowEnabled(bool enabled) {
  if (mainWindow_ != nullptr) mainWindow_->setEnabled(enabled);
}


}  // namespace kaz::ui
