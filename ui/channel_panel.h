#pragma once
// The channel panel: the page of a channel's tab in "Channels Overview". It
// shows what LiveListening reads at each caption tick — the recognised clip
// with its position, the integrity and signal bars, the track bar — and
// offers the channel's switch and its sound device button. A screen reader
// finds the clip, its whole title and position, as the clip label's name,
// announced as it changes, and the bars' values as theirs.
//
// A view only: it reports the user's actions as signals and never touches
// the channel itself. Window thread only.
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include "app/channel_display.h"

namespace kaz::ui {

class ChannelPanel : public QWidget {
  Q_OBJECT

 public:
  // The height the window keeps the panel at.
  static constexpr int kPanelHeight = 130;
  // The integrity bar's range: higher values show a full bar.
  static constexpr int kIntegrityMaximum = 85;
  static constexpr int kSignalMaximum = 90;
  static constexpr int kTrackMaximum = 1999;

  explicit ChannelPanel(QWidget* parent = nullptr);

  // The caption timer's display of the channel.
  void Show(const ChannelDisplay& display);
  // Refreshing the panel: the display, the check box set to the channel's
  // state and captioned "Channel active".
  void Refresh(const ChannelDisplay& display);

  // The clip's title cut to fit: while it is wider than maxWidth in the
  // metrics' font and longer than one character, its last character goes;
  // "..." marks a cut.
  static QString ShortenedTitle(const QString& title, const QFontMetrics& metrics, int maxWidth);
  // The label's text for a clip: the shortened title, " [", the position
  // text and "]". The label takes it as plain text without a mnemonic, so
  // an "&" in a title shows as itself. With the whole title it is what a
  // screen reader reads as the label's name.
  static QString ClipText(const QString& shortenedTitle, const QString& positionText);

  QCheckBox* ActiveCheck() const { return active_; }
  QLabel* ClipLabel() const { return clip_; }
  QSlider* TrackBar() const { return track_; }
  QProgressBar* IntegrityBar() const { return integrity_; }
  QProgressBar* SignalBar() const { return signal_; }
  QPushButton* DeviceButton() const { return device_; }

 signals:
  // The user clicked "Channel &active".
  void activeToggled(bool on);
  // "&Change sound device...".
  void changeDeviceRequested();
  // The track bar was entered: the focus belongs elsewhere.
  void trackBarEntered();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceControls();
  // Gives the clip label the text a screen reader reads, once per change.
  void SpeakClip(const QString& text);

  QCheckBox* active_;
  QGroupBox* clipGroup_;
  QLabel* clip_;
  QPushButton* device_;
  QLabel* integrityLabel_;
  QProgressBar* integrity_;
  QLabel* signalLabel_;
  QProgressBar* signal_;
  QSlider* track_;
};

}  // namespace kaz::ui
