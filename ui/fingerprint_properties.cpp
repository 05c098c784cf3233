/*
 * Lays out the form, sizes it to the path it shows and guards its confirmation. The setters only
 * fill widgets, and ClipName reads the name back from its field, so the widgets are the only store
 * of the texts. A press of "&Ok" runs through the overridden accept, which asks the applier before
 * the dialog may close; cancelling never reaches the applier.
 */
#include "ui/fingerprint_properties.h"
#include "ui/window_placement.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace kaz::ui {
namespace {

constexpr int kFieldWidth = 320;

}  // namespace

FingerprintProperties::FingerprintProperties(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Fingerprint Properties"));

  auto* group = new QGroupBox(QStringLiteral("Information"), this);
  auto* fields = new QGridLayout(group);

  auto* fileLabel = new QLabel(QStringLiteral("File name:"), group);
  fileField_ = new QLineEdit(group);
  fileField_->setReadOnly(true);
  fileField_->setFrame(false);
  // Shown like a label on the group's background, but selectable and
  // reachable so that the path can be copied.
  fileField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
  fileField_->setMinimumWidth(kFieldWidth);
  fileLabel->setBuddy(fileField_);
  fileField_->setAccessibleName(QStringLiteral("File name"));

  auto* nameLabel = new QLabel(QStringLiteral("Artist's name - &Song title:"), group);
  nameField_ = new QLineEdit(group);
  nameField_->setMinimumWidth(kFieldWidth);
  nameLabel->setBuddy(nameField_);
  nameField_->setAccessibleName(QStringLiteral("Artist's name - Song title"));

  auto* durationLabel = new QLabel(QStringLiteral("Duration:"), group);
  durationText_ = new QLabel(group);
  durationText_->setAccessibleName(QStringLiteral("Duration"));

  fields->addWidget(fileLabel, 0, 0);
  fields->addWidget(fileField_, 0, 1);
  fields->addWidget(nameLabel, 1, 0);
  fields->addWidget(nameField_, 1, 1);
  fields->addWidget(durationLabel, 2, 0);
  fields->addWidget(durationText_, 2, 1);

  okButton_ = new QPushButton(QStringLiteral("&Ok"), this);
  okButton_->setDefault(true);
  cancelButton_ = new QPushButton(QStringLiteral("&Cancel"), this);
  // QDialog::accept is virtual, so this connection ends in the override below and the applier is
  // asked.
  connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancelButton_);

  auto* frame = new QVBoxLayout(this);
  frame->addWidget(group);
  frame->addLayout(buttons);
  // The window always takes the size its layout asks for: the user can't resize it, and a wider
  // file field widens the whole dialog.
  frame->setSizeConstraint(QLayout::SetFixedSize);

  // Tab starts at the name and goes through the buttons; the read-only path comes last, as it is
  // only visited for copying.
  setTabOrder(nameField_, okButton_);
  setTabOrder(okButton_, cancelButton_);
  setTabOrder(cancelButton_, fileField_);
}

void FingerprintProperties::SetFileName(const QString& path) {
  fileField_->setText(path);
  // The field grows to show the whole path, up to two thirds of the screen;
  // a longer one shows its start, where the folder is told.
  int wanted = fileField_->fontMetrics().horizontalAdvance(path) + 12;
  // On a screen 1920 wide the limit is 1280: a path that needs 500 gives 512 with the margin, one
  // that needs 1500 is cut to 1280.
  if (const QScreen* screen = this->screen()) wanted = std::min(wanted, screen->availableGeometry().width() * 2 / 3);
  // The lower bound is applied last, so it wins even on a screen so narrow that two thirds of it
  // are less than 320.
  fileField_->setMinimumWidth(std::max(kFieldWidth, wanted));
  adjustSize();
  // setText leaves the caret at the end, which would scroll a long path to its tail.
  fileField_->setCursorPosition(0);
}

void FingerprintProperties::SetClipName(const QString& name) { nameField_->setText(name); }

void FingerprintProperties::SetDuration(const QString& duration) { durationText_->setText(duration); }

QString FingerprintProperties::ClipName() const { return nameField_->text(); }

void FingerprintProperties::accept() {
  // Without an applier any name is accepted. The applier is called again on each confirmation, so
  // it must cope with repeated attempts after a refusal.
  if (applier_ && !applier_(ClipName())) {
    nameField_->setFocus(Qt::OtherFocusReason);
    nameField_->selectAll();
    return;
  }
  QDialog::accept();
}

void FingerprintProperties::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  CentreOnScreen(*this);
  nameField_->setFocus(Qt::OtherFocusReason);
  nameField_->selectAll();
}


}  // namespace kaz::ui
