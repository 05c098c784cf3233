/*
 * Builds a fixed-size dialog as nested layers: a coloured border around a titled panel, and in the
 * panel the advice text above a strip with the button. The constructor does all the layout, and
 * the panel's look is borrowed from AboutDialog so that both dialogs match. Later only showEvent
 * acts, placing the window and giving the button the focus.
 */
#include "ui/first_steps_tip.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/about_dialog.h"
#include "ui/titled_panel.h"
#include "ui/toolkit_style.h"
#include "ui/window_placement.h"

namespace kaz::ui {

QString FirstStepsTip::Advice() {
  return QStringLiteral(
      "KaZiderOD could not find any fingerprints on your hard disk. You need to take fingerprints of all sound "
      "clips that you want KaZiderOD to recognize.\n"
      "\n"
      "Fingerprints can be extracted from audio files or can be directly captured from an audio in device.\n"
      "To do so, choose \"Take fingerprint\" from the file menu. ");
}

FirstStepsTip::FirstStepsTip(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Welcome to KaZiderOD!"));
  // The fixed width also lets the caption be centred below from constants, before any layout has
  // run.
  setFixedSize(kClientWidth, kClientHeight);
  const QColor background = ToolkitColor(AboutDialog::kBackgroundColor);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, background);
  setPalette(colors);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(kBorderWidth, kBorderWidth, kBorderWidth, kBorderWidth);
  frame->setSpacing(0);

  title_ = new TitledPanel(this);
  AboutDialog::ApplyTitleLook(*title_);
  title_->SetCaption(QStringLiteral("First steps..."));
  title_->SetBackgroundColor(background);
  title_->SetStraightSeparation(true);
  // The caption and its font must be set before this line, since both decide the measured width.
  // The panel is 512 - 2 * 5 = 502 wide, so a caption of 102 gets a left border of 200.
  const int captionWidth = QFontMetrics(title_->CaptionFont()).horizontalAdvance(title_->Caption());
  title_->SetBorderLeft((kClientWidth - 2 * kBorderWidth - captionWidth) / 2);
  // Enter belongs to the default button, so the panel takes no focus.
  title_->SetTabStop(false);
  frame->addWidget(title_);

  auto* body = new QVBoxLayout(title_);
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);

  text_ = new QLabel(Advice(), title_);
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  body->addWidget(text_, 1);

  auto* strip = new QWidget(title_);
  strip->setFixedHeight(kButtonStripHeight);
  QPalette stripColors = strip->palette();
  stripColors.setColor(QPalette::Window, title_->Color());
  strip->setPalette(stripColors);
  // A plain child widget doesn't paint its own background; without this the palette colour set
  // above would not show.
  strip->setAutoFillBackground(true);
  auto* stripLayout = new QHBoxLayout(strip);
  stripLayout->setContentsMargins(0, 0, 0, 0);
  close_ = new QPushButton(QStringLiteral("&Close"), strip);
  close_->setFixedSize(80, 23);
  close_->setDefault(true);
  // The button ends the dialog the same way Escape does, so a caller gets the rejected result in
  // both cases.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  stripLayout->addWidget(close_, 0, Qt::AlignCenter);
  body->addWidget(strip);
}

FirstStepsTip::~FirstStepsTip() = default;

void FirstStepsTip::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first showing centres the window; a later one leaves it where the user moved it. The
  // focus is set each time.
  if (!shownBefore_) {
    shownBefore_ = true;
    CentreOnScreen(*this);
  }
  close_->setFocus(Qt::OtherFocusReason);
}

}  // namespace kaz::ui
