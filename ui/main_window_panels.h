#pragma once
// MainWindowPanels: the main window's stack of three title panels —
// "Channels Overview" (the channel tabs), "Tolvane" and "Database
// Information" (the activity list and the memory overview) — and the status
// line. It lays them out in the window's central area, folds them on their
// titles, and keeps the window's height limits to match: with the database
// panel expanded the window may grow, otherwise its height is fixed.
//
// Ownership: the widgets belong to the window through Qt's parent chain;
// this object only arranges them. The window connects the widgets' signals
// to what they do.
//
// Thread rule: window thread only.
#include <QIcon>
#include <QObject>

class QLabel;
class QMainWindow;
class QTabWidget;

namespace kaz {
class ActivityLog;
}  // namespace kaz

namespace kaz::ui {

class ActivityListView;
class ChannelPanel;
class KindIcons;
class SoundClipsList;
class TitledPanel;
class UnnamedSheet;
class TolvanePanel;

class MainWindowPanels : public QObject {
  Q_OBJECT

 public:
  // The "Database Information" panel keeps this much room below the two
  // upper panels.
  static constexpr int kDatabaseMinimum = 184;

  // Builds the panels into window (its central widget and status bar).
  // activity and icons feed the activity list and the clip list; icon is
  // drawn in each title. All must outlive this object.
  MainWindowPanels(QMainWindow& window, ActivityLog& activity, KindIcons& icons, const QIcon& icon);

  TitledPanel* ChannelsPanel() { return channelsTitle_; }
  TitledPanel* TolvanePanel() { return tolvaneTitle_; }
  // The "Tolvane" panel's switches and cache (its body).
  ui::TolvanePanel* TolvaneControls() { return tolvaneControls_; }
  TitledPanel* DatabasePanel() { return databaseTitle_; }
  QTabWidget* ChannelTabs() { return channelTabs_; }
  ChannelPanel* Channel() { return channelPanel_; }
  ActivityListView* ActivityView() { return activityView_; }
  SoundClipsList* Clips() { return clips_; }
  // The "Unnamed (N)" sheet of the memory overview.
  UnnamedSheet* Unnamed() { return unnamed_; }
  QLabel* StatusLabel() { return statusLabel_; }

  // Places the panels in the stack: the two upper ones at their heights,
  // the database panel in the rest while it is expanded.
  void PlacePanels();
  // Fits the window's height limits to the panels.
  void SetHeightLimits();
  // The window was resized (its resizeEvent): the channel page keeps its
  // height and the limits follow. Does nothing while a panel folds.
  void WindowResized();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TitledPanel* NewPanel(const QString& caption);
  QWidget* BuildChannelsContent();
  QWidget* BuildTolvaneContent();
  QWidget* BuildDatabaseContent(ActivityLog& activity, KindIcons& icons);
  void LiftHeightLimits();
  void CollapsePanel(TitledPanel* panel);
  void ExpandPanel(TitledPanel* panel);
  void ShowPanelBody(TitledPanel* panel, bool visible);

  QMainWindow& window_;
  QIcon icon_;
  // Set while a panel folds and the window changes its own height.
  bool resizeSuspended_ = false;

  QWidget* stack_ = nullptr;
  TitledPanel* channelsTitle_ = nullptr;
  TitledPanel* tolvaneTitle_ = nullptr;
  ui::TolvanePanel* tolvaneControls_ = nullptr;
  TitledPanel* databaseTitle_ = nullptr;
  QTabWidget* channelTabs_ = nullptr;
  ChannelPanel* channelPanel_ = nullptr;
  ActivityListView* activityView_ = nullptr;
  SoundClipsList* clips_ = nullptr;
  UnnamedSheet* unnamed_ = nullptr;
  QTabWidget* memoryPages_ = nullptr;
  QLabel* statusLabel_ = nullptr;
};

}  // namespace kaz::ui
