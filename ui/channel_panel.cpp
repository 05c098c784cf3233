#include "ui/channel_panel.h"

#include <QEvent>
#include <algorithm>

#include "ui/toolkit_style.h"

namespace kaz::ui {

namespace {

// Layout of the panel, in pixels from its edges. The clip group and the track
// bar leave room at the right for the signal bar; the device button, the
// "Signal" label and its bar keep their distance from the right edge.
constexpr int kMargin = 6;
constexpr int kRightReserve = 58;
constexpr int kDeviceFromRight = 171;
constexpr int kSignalLabelFromRight = 35;
constexpr int kSignalBarFromRight = 34;
constexpr int kTitleRoom = 200;
constexpr int kGap = 6;

}  // namespace

ChannelPanel::ChannelPanel(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(kPanelHeight);
  active_ = new QCheckBox(tr("Channel &active"), this);
  QFont bold = active_->font();
  bold.setBold(true);
  active_->setFont(bold);
  connect(active_, &QCheckBox::clicked, this, &ChannelPanel::activeToggled);

  clipGroup_ = new QGroupBox(tr("Recognized sound clip"), this);
  clip_ = new QLabel(clipGroup_);
  clip_->setFont(NamedFont(QStringLiteral("Tahoma"), 16));
  clip_->setTextFormat(Qt::PlainText);
  // A screen reader reads the clip itself as the label's name (see
  // SpeakClip) and what it is as its description.
  clip_->setAccessibleDescription(tr("Recognized sound clip"));

  device_ = new QPushButton(tr("&Change sound device..."), this);
  connect(device_, &QPushButton::clicked, this, &ChannelPanel::changeDeviceRequested);

  integrityLabel_ = new QLabel(tr("Integrity"), this);
  integrity_ = new QProgressBar(this);
  integrity_->setRange(0, kIntegrityMaximum);
  integrity_->setTextVisible(false);
  integrity_->setAccessibleName(tr("Integrity"));
  integrityLabel_->setBuddy(integrity_);

  signalLabel_ = new QLabel(tr("Signal"), this);
  signal_ = new QProgressBar(this);
  signal_->setOrientation(Qt::Vertical);
  signal_->setRange(0, kSignalMaximum);
  signal_->setTextVisible(false);
  signal_->setAccessibleName(tr("Signal"));
  signalLabel_->setBuddy(signal_);

  track_ = new QSlider(Qt::Horizontal, this);
  track_->setRange(0, kTrackMaximum);
  track_->setTickPosition(QSlider::NoTicks);
  track_->setFocusPolicy(Qt::NoFocus);
  track_->setEnabled(false);
  track_->setAccessibleName(tr("Position in the clip"));
  track_->installEventFilter(this);
  track_->hide();

  Show(ChannelDisplay{});
}

QString ChannelPanel::ShortenedTitle(const QString& title, const QFontMetrics& metrics, int maxWidth) {
  QString shown = title;
  bool cut = false;
  while (metrics.horizontalAdvance(shown) > maxWidth && shown.size() > 1) {
    shown.chop(1);
    cut = true;
  }
  return cut ? shown + QStringLiteral("...") : shown;
}

QString ChannelPanel::ClipText(const QString& shortenedTitle, const QString& positionText) {
  return shortenedTitle + QStringLiteral(" [") + positionText + QStringLiteral("]");
}

void ChannelPanel::Show(const ChannelDisplay& display) {
  integrity_->setValue(std::clamp(display.integrity, 0, kIntegrityMaximum));
  signal_->setValue(std::clamp(display.signal, 0, kSignalMaximum));
  QFont font = clip_->font();
  if (!display.hasClip) {
    clip_->setText(display.active ? tr("No sound clip detected  ") : tr("Channel is not active  "));
    SpeakClip(clip_->text().trimmed());
    font.setItalic(true);
    font.setBold(false);
    clip_->setFont(font);
    track_->setValue(0);
    track_->hide();
    return;
  }
  track_->setValue(std::clamp(display.trackPosition, 0, kTrackMaximum));
  track_->show();
  font.setItalic(false);
  font.setBold(true);
  clip_->setFont(font);
  const QString fullTitle = QString::fromStdString(display.title);
  const QString position = QString::fromStdString(display.positionText);
  clip_->setText(ClipText(ShortenedTitle(fullTitle, QFontMetrics(font), width() - kTitleRoom), position));
  // The label may cut the title to fit; a screen reader gets all of it.
  SpeakClip(ClipText(fullTitle, position));
}

void ChannelPanel::SpeakClip(const QString& text) {
  // A new name is announced to screen readers (the toolkit reports the
  // change), so only a real change is set: the caption timer shows the
  // same text four times a second.
  if (clip_->accessibleName() != text) clip_->setAccessibleName(text);
}

void ChannelPanel::Refresh(const ChannelDisplay& display) {
  Show(display);
  active_->setChecked(display.active);
  active_->setText(tr("Channel active"));
}

void ChannelPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

bool ChannelPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == track_ && event->type() == QEvent::FocusIn) emit trackBarEntered();
  return QWidget::eventFilter(watched, event);
}

void ChannelPanel::PlaceControls() {
  const int w = width();
  const int lineHeight = std::max(active_->sizeHint().height(), device_->sizeHint().height());
  active_->setGeometry(kMargin, kMargin, active_->sizeHint().width(), lineHeight);
  // The distances from the right edge suit narrow fonts; with wider ones the
  // "Signal" label and the device button move left rather than overlap.
  const int signalLabelWidth = signalLabel_->sizeHint().width();
  const int signalLabelLeft = std::min(w - kSignalLabelFromRight, w - signalLabelWidth - 2);
  const int deviceWidth = device_->sizeHint().width();
  const int deviceLeft = std::min(w - kDeviceFromRight, signalLabelLeft - kGap - deviceWidth);
  device_->setGeometry(deviceLeft, kMargin, deviceWidth, lineHeight);

  const int groupTop = kMargin + lineHeight + 4;
  const int groupWidth = std::max(0, w - kRightReserve);
  const int groupHeight = 48;
  clipGroup_->setGeometry(kMargin, groupTop, groupWidth - kMargin, groupHeight);
  clip_->setGeometry(8, clipGroup_->height() - 28, clipGroup_->width() - 16, 24);

  const int trackTop = groupTop + groupHeight + 2;
  track_->setGeometry(kMargin, trackTop, groupWidth - kMargin, 18);

  const int integrityTop = trackTop + 20;
  integrityLabel_->setGeometry(kMargin, integrityTop, integrityLabel_->sizeHint().width(), 16);
  integrity_->setGeometry(kMargin + integrityLabel_->sizeHint().width() + 6, integrityTop + 2, 140, 12);

  signalLabel_->setGeometry(signalLabelLeft, kMargin, signalLabelWidth, 16);
  signal_->setGeometry(w - kSignalBarFromRight, kMargin + 20, 14, std::max(20, height() - kMargin - 26));
}

}  // namespace kaz::ui
