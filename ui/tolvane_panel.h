#pragma once
// TolvanePanel: the body of the main window's "Tolvane" panel, the switch of
// the search for clips that recur in the input (jingles, adverts, songs
// played twice), which offers them as unnamed fingerprints.
//
//   "Tolvane"                      toggle button: the search on or off
//   "Tolvane scheduling enabled"   only the hours marked in the preferences
//   "Expiration time for cached data: " <value>   how long heard sound is kept
//   "Clear cache"                  forgets the sound heard so far (asks first)
//
// The value label, the panel and its title tell how much sound the cache
// holds as their tool tip ("Cached: 3 hours 12 minutes of sound").
//
// A screen reader finds each control by its caption. It hears the switch as
// a button that is pressed and checked while on (the toolkit would call a
// checkable button a check box), told of each change, and the value label
// by what it is ("Expiration time for cached data") with what it shows as
// its value and text, and the cache's amount as its description.
//
// A view: the switches go to ProgramServices (which stores the setting and
// hands it to the TolvaneService), the cache is the service's. Until Attach
// the controls are off, as the menus are until the start-up has finished.
// Refresh (the window's timer, and the service's cacheChanged) brings the
// controls in line with the settings and the cache.
//
// Thread rule: window thread only.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace kaz {
class ProgramServices;
}  // namespace kaz

namespace kaz::ui {

class TolvanePanel : public QWidget {
  Q_OBJECT

 public:
  static const QString kClearQuestion;

  // A question with Yes and No; true for Yes.
  using Asker = std::function<bool(const QString& question)>;

  explicit TolvanePanel(QWidget* parent = nullptr);

  // An amount of time in words, whole units only (what is left over is
  // dropped, so the text never claims more than there is): "59 seconds",
  // "12 minutes", "1 hour 1 minute", "24 hours"; under a second "0 seconds".
  static QString DurationText(double seconds);
  // The cache's amount as the tool tips tell it: "Cached: nothing", "Cached:
  // less than a second of sound", "Cached: 3 hours 12 minutes of sound".
  static QString CachedText(double seconds);

  // From the end of the start-up: the controls show the stored settings and
  // work on services' settings and Tolvane service (which may be null; then
  // there is no cache to show or clear). services may go away first.
  void Attach(ProgramServices& services);
  // The check states from the settings, "Clear cache" enabled while the
  // cache holds sound, and the tool tips from the cache.
  void Refresh();

  // Replaces the Yes/No box (tests); empty: the real box.
  void SetAsker(Asker asker) { asker_ = std::move(asker); }

  QPushButton* ToggleButton() const { return toggle_; }
  QCheckBox* ScheduleCheck() const { return schedule_; }
  QPushButton* ClearButton() const { return clear_; }
  QLabel* ExpirationCaption() const { return expirationCaption_; }
  QLabel* ExpirationValue() const { return expirationValue_; }

 signals:
  // The cache's tool tip changed (CachedText); the panel's title shows it.
  void cachedTextChanged(const QString& text);

 private:
  void SwitchTolvane(bool on);
  void SwitchSchedule(bool on);
  void ClearCache();
  bool Ask(const QString& question);

  QPointer<ProgramServices> services_;
  Asker asker_;
  QString cachedText_;

  QPushButton* toggle_;
  QCheckBox* schedule_;
  QLabel* expirationCaption_;
  QLabel* expirationValue_;
  QPushButton* clear_;
};

}  // namespace kaz::ui
