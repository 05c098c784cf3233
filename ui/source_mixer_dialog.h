#pragma once
// SourceMixerDialog: the mixer dialog of one sound input ("<description> - Set
// parameters"). It shows the input's controls as the mixer reports them and
// writes every change at once; there is no apply or cancel step.
//
// One page (a tab named after the input) holds, top to bottom: the "Master
// Volume" group with one vertical slider per channel (the channel's name
// above it) and "Lock sliders" when there are two or more; "Selected line"
// with a drop-down of the input's ports when it has more than one; the "Mute
// all" check box. "&Ok" (also Escape) closes the dialog.
//
// Every exec opens the mixer of the input set by SetSourceName and builds the
// page from what it reports; every close closes the mixer and frees the page.
// An input without a mixer (it does not exist, the server cannot be reached)
// ends exec with kAbortResult as soon as that is known.
//
// Changes made elsewhere (another program, the system's mixer) arrive as
// reports from the mixer; RefreshControl then reads the mixer and moves the
// controls without writing anything back.
//
// Window thread only. The mixer itself is used on a worker thread
// (SourceMixerWorker): opening, reading and every write of a control run
// there, and their answers come back as signals, so that a slow or hung
// sound server never stops the window.
#include <QDialog>
#include <QList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/source_mixer_worker.h"
#include "audio/source_mixer.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QTabWidget;
class QVBoxLayout;

namespace kaz {
class IMessageBox;
}

namespace kaz::ui {

class SourceMixerDialog : public QDialog {
  Q_OBJECT

 public:
  // exec's result when the input has no mixer.
  static constexpr int kAbortResult = 3;
  static constexpr int kSliderWidth = 38;
  static constexpr int kSliderHeight = 100;
  static constexpr int kMinimumClientWidth = 239;
  static constexpr const char* kTitleSuffix = " - Set parameters";
  static constexpr const char* kVolumeCaption = "Master Volume";
  static constexpr const char* kLockCaption = "Lock sliders";
  static constexpr const char* kMuteCaption = "Mute all";
  static constexpr const char* kPortCaption = "Selected line";

  // Opens the mixer of the input with that server name; raises PulseError when
  // it has none.
  using MixerOpener = std::function<std::unique_ptr<ISourceMixer>(const std::string& sourceName)>;

  // The opener of the sound server's mixers (PulseSourceMixer).
  static MixerOpener PulseMixers();

  // messages shows the failures of reads and writes; it must outlive the
  // dialog.
  SourceMixerDialog(MixerOpener open, IMessageBox& messages, QWidget* parent = nullptr);
  ~SourceMixerDialog() override;

  // The input that the next exec shows.
  void SetSourceName(const std::string& sourceName) { sourceName_ = sourceName; }

  // Asks for the mixer; the page is built when it answers (opened), and a
  // dialog that is showing closes with kAbortResult when the input has no
  // mixer (openFailed).
  void Initialize();
  // Initialize, then the dialog modally; kAbortResult when the input has
  // no mixer.
  int exec() override;
  // Closes the mixer and frees the page, then ends the dialog.
  void done(int result) override;

  // Reads the mixer and shows its values without writing anything (the work
  // of a change report) when the answer arrives. A failing read says "An
  // error occured while querying the mixer.".
  void RefreshControl();
  // The mixer is open and the page built from it.
  bool MixerOpen() const { return state_ == MixerState::Open; }

 signals:
  // The page was built from the opened mixer, or the input has none.
  void opened();
  void openFailed();

 public:

  // The controls of the open mixer (empty or null when none is open or the
  // input lacks the control); for tests and accessibility checks.
  QTabWidget& Pages() const { return *pages_; }
  const QList<QSlider*>& Sliders() const { return sliders_; }
  QCheckBox* LockBox() const { return lock_; }
  QCheckBox* MuteBox() const { return mute_; }
  QComboBox* PortBox() const { return ports_; }
  QPushButton& OkButton() const { return *ok_; }
  // The thread the mixer is used on (tests wait for its jobs).
  SourceMixerWorker& Worker() { return worker_; }

  // The mixer value that a slider's position stands for, and back: the
  // slider's top is the maximum.
  std::int64_t SliderVolume(const QSlider& slider) const;
  int SliderValueFor(std::int64_t volume) const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnOpened(const SourceMixerState& state);
  void OnOpenFailed();
  void OnRead(const SourceMixerState& state);
  void BuildPage(const SourceMixerState& state);
  void ClearPage();
  void ShowState(const SourceMixerState& state);
  bool SameLayout(const SourceMixerState& state) const;

  // The change handlers: each writes its control's new value at once.
  void TrackBarGChange(int channel);
  void CheckBoxGChange(bool checked);
  void ComboBoxGChange(int index);
  // "Lock sliders".
  void CheckBoxClick(bool checked);
  // Moves every slider to the highest one and writes the volumes.
  void LockSliders();

  enum class MixerState { Closed, Opening, Open };

  IMessageBox& messages_;
  std::string sourceName_;
  // Declared before the controls' state: it answers into it.
  SourceMixerWorker worker_;
  MixerState state_ = MixerState::Closed;
  // The layout the mixer was read with, and the volumes last read or
  // written (one per channel).
  SourceMixerState shown_;
  // A read is on its way; a change report meanwhile reads once more after it.
  bool readPending_ = false;
  bool readAgain_ = false;
  // Writes asked for so far, and how many there were when the pending read
  // was asked for.
  unsigned writes_ = 0;
  unsigned readAtWrite_ = 0;

  QTabWidget* pages_;
  QPushButton* ok_;
  // The page's controls; they belong to the page, which ClearPage deletes.
  QWidget* page_ = nullptr;
  QList<QSlider*> sliders_;
  QCheckBox* lock_ = nullptr;
  QCheckBox* mute_ = nullptr;
  QComboBox* ports_ = nullptr;
};

}  // namespace kaz::ui
