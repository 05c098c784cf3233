/*
 * Shows one sound input's mixer as a dialog page and sends what the user changes back through a
 * worker object, so the window thread doesn't wait for an answer. Initialize asks the worker to
 * open the mixer, OnOpened builds the page, and done closes the mixer and frees the page. While
 * the dialog is open, change reports lead to RefreshControl and OnRead, which move the controls
 * with their signals blocked, while the change handlers copy a control's value into shown_ and
 * queue a write. The state_ field decides which answers still count, and the write counter lets
 * OnRead recognise an answer older than the user's latest change.
 */
#include "ui/source_mixer_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <exception>

#include "audio/mixer_values.h"
#include "audio/pulse_source_mixer.h"
#include "common/message_box.h"
#include "ui/combo_box_accessible.h"

namespace kaz::ui {
namespace {

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

}  // namespace

// The returned opener captures nothing, so it stays usable after the dialog that asked for it is
// gone. It builds the mixer when it is called, not here.
SourceMixerDialog::MixerOpener SourceMixerDialog::PulseMixers() {
  return [](const std::string& sourceName) -> std::unique_ptr<ISourceMixer> {
    return std::make_unique<PulseSourceMixer>(sourceName);
  };
}

// Sets up the frame that outlives a page: the tab widget, the button and the worker's connections.
// The controls of an input come later, in BuildPage.
SourceMixerDialog::SourceMixerDialog(MixerOpener open, IMessageBox& messages, QWidget* parent)
    : QDialog(parent), messages_(messages), worker_(std::move(open)) {
  ComboBoxAccessible::Install();
  setWindowTitle(tr("Set parameter"));
  setMinimumWidth(kMinimumClientWidth);
  auto* layout = new QVBoxLayout(this);
  pages_ = new QTabWidget(this);
  // Source descriptions are long; the dialog widens to show the page's name
  // whole rather than scrolling a single tab.
  pages_->tabBar()->setUsesScrollButtons(false);
  layout->addWidget(pages_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  ok_ = new QPushButton(tr("&Ok"), this);
  ok_->setDefault(true);
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  // "&Ok" is also the cancel button: Escape ends the dialog the same way.
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);

  connect(&worker_, &SourceMixerWorker::opened, this, &SourceMixerDialog::OnOpened);
  connect(&worker_, &SourceMixerWorker::openFailed, this, &SourceMixerDialog::OnOpenFailed);
  connect(&worker_, &SourceMixerWorker::read, this, &SourceMixerDialog::OnRead);
  // The pending mark is cleared before the state check. If it stayed set, RefreshControl would
  // take every later report for one that arrived during a read and would start no further read.
  connect(&worker_, &SourceMixerWorker::readFailed, this, [this] {
    readPending_ = false;
    if (state_ != MixerState::Open) return;
    messages_.ShowMessage(kMixerQueryErrorMessage);
  });
  // A write can fail after the dialog was closed; such a late failure is dropped without a
  // message.
  connect(&worker_, &SourceMixerWorker::writeFailed, this, [this](const QString& message) {
    if (state_ == MixerState::Open) messages_.ShowMessage(message.toStdString());
  });
  // The report serves just as a trigger; the new values come from the read that RefreshControl
  // starts.
  connect(&worker_, &SourceMixerWorker::changed, this, &SourceMixerDialog::RefreshControl);
}

SourceMixerDialog::~SourceMixerDialog() = default;

// The state becomes Opening before the worker is asked, because OnOpened and OnOpenFailed drop an
// answer that finds any other state. The write counter needs no reset, since it is compared only
// with the copy taken when a read starts.
void SourceMixerDialog::Initialize() {
  ClearPage();
  state_ = MixerState::Opening;
  readPending_ = false;
  readAgain_ = false;
  worker_.Open(sourceName_);
}

void SourceMixerDialog::OnOpened(const SourceMixerState& state) {
  if (state_ != MixerState::Opening) return;
  state_ = MixerState::Open;
  BuildPage(state);
  if (isVisible()) {
    // Built after showing: the dialog grows to its page at once.
    layout()->activate();
    adjustSize();
  }
  // Sent last, so that receivers find the controls in place and MixerOpen true.
  emit opened();
}

// With the state already Closed, the done call below doesn't ask the worker to close a mixer that
// was not opened. A dialog that isn't showing just emits the signal and is not ended.
void SourceMixerDialog::OnOpenFailed() {
  if (state_ != MixerState::Opening) return;
  state_ = MixerState::Closed;
  emit openFailed();
  if (isVisible()) done(kAbortResult);
}

// The modal loop starts without waiting for the mixer. The page appears, or the dialog ends with
// kAbortResult, when the worker's answer is handled.
int SourceMixerDialog::exec() {
  Initialize();
  return QDialog::exec();
}

// The Ok button, Escape and OnOpenFailed all end here, since QDialog's accept and reject call
// done. Setting Closed before the page goes makes answers still on their way fall through the
// state checks instead of reaching deleted controls.
void SourceMixerDialog::done(int result) {
  if (state_ != MixerState::Closed) worker_.Close();
  state_ = MixerState::Closed;
  ClearPage();
  QDialog::done(result);
}

void SourceMixerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ok_->setFocus();
}

// --- Building -----------------------------------------------------------------

void SourceMixerDialog::ClearPage() {
  // The pointers are dropped first because the controls are children of the page.
  // QTabWidget::clear removes the tab but doesn't delete its widget, hence the separate delete,
  // which does nothing while page_ is null.
  sliders_.clear();
  lock_ = nullptr;
  mute_ = nullptr;
  ports_ = nullptr;
  pages_->clear();
  delete page_;
  page_ = nullptr;
  shown_ = SourceMixerState{};
}

// Takes a state other than shown_ itself, because ClearPage empties shown_ before the copy is
// made. The copy must come before the sliders, as SliderValueFor reads the scale from shown_.
void SourceMixerDialog::BuildPage(const SourceMixerState& state) {
  ClearPage();
  shown_ = state;
  page_ = new QWidget;
  auto* layout = new QVBoxLayout(page_);

  if (!state.Volumes.empty()) {
    auto* group = new QGroupBox(tr(kVolumeCaption), page_);
    auto* groupLayout = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    // QSlider counts in int, so larger step counts are capped. With 101 steps the range is 0 to
    // 100, the ticks are 25 apart, and the keyboard steps are 1 and 10.
    const std::int64_t steps = std::min<std::int64_t>(FaderSteps(state.VolumeScale), INT_MAX);
    const int top = static_cast<int>(steps - 1);
    for (std::size_t c = 0; c < state.Volumes.size(); ++c) {
      // A channel without a reported name is labelled with its number, counted from 1.
      const QString name = c < state.ChannelNames.size() ? Text(state.ChannelNames[c]) : QString::number(c + 1);
      auto* column = new QVBoxLayout;
      auto* label = new QLabel(name, group);
      auto* slider = new QSlider(Qt::Vertical, group);
      slider->setFixedSize(kSliderWidth, kSliderHeight);
      slider->setTickPosition(QSlider::TicksBothSides);
      slider->setRange(0, top);
      slider->setTickInterval(static_cast<int>(steps / 4));
      // Keyboard steps of about 1 % and 10 %, whatever the step count.
      slider->setSingleStep(std::max(1, static_cast<int>(steps / 100)));
      slider->setPageStep(std::max(1, static_cast<int>(steps / 10)));
      slider->setValue(SliderValueFor(state.Volumes[c]));
      slider->setAccessibleName(name);
      label->setBuddy(slider);
      column->addWidget(label, 0, Qt::AlignHCenter);
      column->addWidget(slider, 0, Qt::AlignHCenter);
      row->addLayout(column);
      sliders_.append(slider);
      // Connected after setValue, so that filling in the first value isn't taken for a change by
      // the user. The captured index is both the slider's place in sliders_ and the channel's
      // place in the volumes.
      connect(slider, &QSlider::valueChanged, this, [this, c] { TrackBarGChange(static_cast<int>(c)); });
    }
    row->addStretch();
    groupLayout->addLayout(row);
    // With a single channel lock_ stays null, which is why its users test for null before asking
    // whether it is checked.
    if (sliders_.size() >= 2) {
      lock_ = new QCheckBox(tr(kLockCaption), group);
      groupLayout->addWidget(lock_);
      connect(lock_, &QCheckBox::toggled, this, &SourceMixerDialog::CheckBoxClick);
    }
    layout->addWidget(group);
  }

  if (state.Ports.size() > 1) {
    auto* label = new QLabel(tr(kPortCaption), page_);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    ports_ = new QComboBox(page_);
    ports_->setMinimumWidth(100);
    for (const SourcePort& port : state.Ports) ports_->addItem(Text(port.Description));
    label->setBuddy(ports_);
    layout->addWidget(label);
    layout->addWidget(ports_);
    // Connected once the items are in: the first item added to an empty combo box becomes current,
    // and that change would otherwise be written as the user's choice of port.
    connect(ports_, &QComboBox::currentIndexChanged, this, &SourceMixerDialog::ComboBoxGChange);
  }

  mute_ = new QCheckBox(tr(kMuteCaption), page_);
  layout->addWidget(mute_);
  connect(mute_, &QCheckBox::toggled, this, &SourceMixerDialog::CheckBoxGChange);
  layout->addStretch();

  // Sets the mute box and the current port, whose handlers are already connected; ShowState blocks
  // their signals.
  ShowState(state);
  pages_->addTab(page_, Text(state.Description));
  setWindowTitle(Text(state.Description) + QString::fromLatin1(kTitleSuffix));
}

// Compares what BuildPage fixes when it creates the controls. Volume values, mute and the active
// port are left out because ShowState can change them on the existing page.
bool SourceMixerDialog::SameLayout(const SourceMixerState& state) const {
  if (state.ChannelNames != shown_.ChannelNames || state.Volumes.size() != shown_.Volumes.size()) return false;
  if (state.Description != shown_.Description || state.Ports.size() != shown_.Ports.size()) return false;
  for (std::size_t p = 0; p < state.Ports.size(); ++p) {
    if (state.Ports[p].Name != shown_.Ports[p].Name || state.Ports[p].Description != shown_.Ports[p].Description) {
      return false;
    }
  }
  return state.VolumeScale.Minimum == shown_.VolumeScale.Minimum &&
         state.VolumeScale.Maximum == shown_.VolumeScale.Maximum && state.VolumeScale.Steps == shown_.VolumeScale.Steps;
}

// --- Values -------------------------------------------------------------------

std::int64_t SourceMixerDialog::SliderVolume(const QSlider& slider) const {
  // Positions count down from the top of the slider. With a maximum of 100, the value 100 is
  // position 0 and the value 75 is position 25.
  const std::int64_t position = slider.maximum() - slider.value();
  return FaderValue(shown_.VolumeScale, position);
}

// The inverse of SliderVolume. With 101 steps, position 25 gives the value 75, and a position
// beyond the scale, such as 130, is held at 100 and gives 0.
int SourceMixerDialog::SliderValueFor(std::int64_t volume) const {
  const std::int64_t steps = std::min<std::int64_t>(FaderSteps(shown_.VolumeScale), INT_MAX);
  const std::int64_t position = std::clamp<std::int64_t>(FaderPosition(shown_.VolumeScale, volume), 0, steps - 1);
  return static_cast<int>(steps - 1 - position);
}

void SourceMixerDialog::ShowState(const SourceMixerState& state) {
  shown_.Volumes = state.Volumes;
  shown_.Muted = state.Muted;
  shown_.ActivePort = state.ActivePort;
  for (int c = 0; c < sliders_.size() && c < static_cast<int>(state.Volumes.size()); ++c) {
    QSlider* slider = sliders_[c];
    // A slider that already stands for the value keeps its place: a value
    // this dialog wrote comes back as a report, and the user's slider must
    // not jump to a neighbouring position where the scale rounds.
    if (SliderVolume(*slider) == state.Volumes[c]) continue;
    // Without the blocker, showing a value that was read would run TrackBarGChange and write it
    // back to the mixer.
    const QSignalBlocker blocker(slider);
    slider->setValue(SliderValueFor(state.Volumes[c]));
  }
  if (mute_ != nullptr) {
    const QSignalBlocker blocker(mute_);
    mute_->setChecked(state.Muted);
  }
  if (ports_ != nullptr) {
    // If no port has the active name, the index stays -1 and the drop-down shows no selection.
    int active = -1;
    for (std::size_t p = 0; p < state.Ports.size(); ++p) {
      if (state.Ports[p].Name == state.ActivePort) active = static_cast<int>(p);
    }
    const QSignalBlocker blocker(ports_);
    ports_->setCurrentIndex(active);
  }
}

void SourceMixerDialog::RefreshControl() {
  if (state_ != MixerState::Open) return;
  // One read at a time; reports that come meanwhile read once more after it.
  if (readPending_) {
    readAgain_ = true;
    return;
  }
  readPending_ = true;
  // The answer is measured against this count: 3 writes now and 4 when it arrives mean that the
  // user changed something in between.
  readAtWrite_ = writes_;
  worker_.Read();
}

// The pending mark must go first, or the RefreshControl call below would merely ask for another
// read. An answer that is followed by a further read but isn't stale is still shown.
void SourceMixerDialog::OnRead(const SourceMixerState& state) {
  readPending_ = false;
  if (state_ != MixerState::Open) return;
  // A read asked for before the user's latest change shows the mixer as it
  // was: it must not move the controls back. The next read follows it.
  const bool stale = readAtWrite_ != writes_;
  if (readAgain_ || stale) {
    readAgain_ = false;
    RefreshControl();
    if (stale) return;
  }
  if (!SameLayout(state)) {
    // The input changed its channels or ports: build the page anew.
    const int current = pages_->currentIndex();
    // The new page's lock box starts unticked, so the locking step below doesn't apply to it.
    BuildPage(state);
    pages_->setCurrentIndex(current);
    return;
  }
  ShowState(state);
  // A change made elsewhere can pull locked sliders apart, for example to 80 and 60; both then go
  // to 80 and are written. The comparison ends the cycle, because the report of that write finds
  // the sliders level.
  if (lock_ != nullptr && lock_->isChecked()) {
    const bool differ = std::any_of(sliders_.begin(), sliders_.end(),
                                    [this](const QSlider* s) { return s->value() != sliders_.front()->value(); });
    if (differ) LockSliders();
  }
}

// --- Change handlers -----------------------------------------------------------

void SourceMixerDialog::TrackBarGChange(int channel) {
  // When locked, the other sliders follow with their signals blocked, so that one movement causes
  // one write of the whole set instead of one for each channel.
  const int value = sliders_[channel]->value();
  const bool locked = lock_ != nullptr && lock_->isChecked();
  for (int c = 0; c < sliders_.size(); ++c) {
    if (c != channel && locked) {
      const QSignalBlocker blocker(sliders_[c]);
      sliders_[c]->setValue(value);
    }
    // Unlocked channels that weren't touched keep the exact volume last read, not the rounded
    // value of their slider's position.
    if (c == channel || locked) shown_.Volumes[static_cast<std::size_t>(c)] = SliderVolume(*sliders_[c]);
  }
  if (state_ != MixerState::Open) return;
  // Counted at the request, so that a read already on its way is stale in OnRead.
  ++writes_;
  worker_.SetVolumes(shown_.Volumes, kVolumeCaption);
}

void SourceMixerDialog::CheckBoxClick(bool checked) {
  if (checked) LockSliders();
}

// The sliders share one range, so equal slider values mean equal volumes. Sliders at 40 and 70
// both end at 70: the lower channel rises and the higher one stays.
void SourceMixerDialog::LockSliders() {
  if (sliders_.isEmpty()) return;
  int highest = 0;
  for (const QSlider* slider : sliders_) highest = std::max(highest, slider->value());
  for (int c = 0; c < sliders_.size(); ++c) {
    const QSignalBlocker blocker(sliders_[c]);
    sliders_[c]->setValue(highest);
    shown_.Volumes[static_cast<std::size_t>(c)] = SliderVolume(*sliders_[c]);
  }
  if (state_ != MixerState::Open) return;
  ++writes_;
  worker_.SetVolumes(shown_.Volumes, kVolumeCaption);
}

// Runs for the user's own toggles; ShowState sets the box with its signals blocked.
void SourceMixerDialog::CheckBoxGChange(bool checked) {
  shown_.Muted = checked;
  if (state_ != MixerState::Open) return;
  ++writes_;
  worker_.SetMute(checked, kMuteCaption);
}

// A drop-down without a selection reports -1, which has no port. The items show descriptions, but
// the mixer is given the port's name, found by the same index.
void SourceMixerDialog::ComboBoxGChange(int index) {
  if (index < 0 || index >= static_cast<int>(shown_.Ports.size())) return;
  const std::string port = shown_.Ports[static_cast<std::size_t>(index)].Name;
  shown_.ActivePort = port;
  if (state_ != MixerState::Open) return;
  ++writes_;
  worker_.SetActivePort(port, kPortCaption);
}

}  // namespace kaz::ui
