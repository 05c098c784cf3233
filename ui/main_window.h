#pragma once
// MainWindow: the main window. It shows the channels, the activity list and the
// fingerprint memory, carries the menus, the tray icon and the drop target.
// The program's services and their start and close order are
// ProgramServices'; the window creates its widgets, takes its part of the
// start-up (IProgramFront) and connects its views to the services.
//
// Ownership: the window owns the settings, the activity list, the program's
// services (ProgramServices), its dialogs, the tray icon and the desktop
// notifications (DesktopNotifications). It closes the
// services before it frees anything their queued events reach. Live
// listening owns the engine; the window never takes the engine lock and
// never writes a channel field: it calls LiveListening and shows what its
// signals report.
//
// Thread rule: everything here runs on the window thread. Other threads
// reach the window only through the activity list and the engine's action
// queue, which post Qt events.
#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/activity_log.h"
#include "app/device_resolver.h"
#include "app/program_front.h"
#include "app/program_services.h"
#include "app/memory_status.h"
#include "app/settings_host.h"
#include "app/settings_model.h"
#include "common/clock.h"
#include "engine/capture_source.h"
#include "ui/main_window_panels.h"
#include "ui/tray_icon.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QUrl;

namespace kaz {
class Announcer;
class EventLauncher;
class EventServe;
class ExtractionService;
class FileDispatcher;
class FingerprintLibrary;
class HandoffReceiver;
class InstanceServer;
class LiveListening;
class SettingsStore;
struct ChannelDisplay;
}  // namespace kaz

namespace kaz::ui {

class ActivityListView;
class ChannelSourceChooser;
class DesktopNotifications;
class ChannelPanel;
class FirstStepsTip;
class KindIcons;
class SoundClipsActions;
class SoundClipsList;
class PreferencesDialog;
class AboutDialog;
class DeviceDialog;
class WidgetWaitDialog;
class TitledPanel;
class UnnamedSheet;
class TolvanePanel;
class WidgetMessageBox;

class MainWindow : public QMainWindow, public ISettingsHost, private IProgramFront {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "{83393463-BB29-4378-93A0-9009C0240DC4}";
  static constexpr const char* kCaption = "Kalvira Music Database - Acoustical Song Recognition";
  static constexpr const char* kApplicationTitle = "Kalvira ZiderOD 2.1";
  static constexpr const char* kTrayHint = "KaZiderOD";
  static constexpr const char* kWelcome = ProgramServices::kWelcome;
  static constexpr int kWidth = 833;
  static constexpr int kHeight = 695;
  static constexpr int kMinimumWidth = 640;
  static constexpr int kBalloonMilliseconds = 6000;
  static constexpr int kTipDelayMilliseconds = 500;
  // The "Database Information" panel keeps this much room below the two
  // upper panels.
  static constexpr int kDatabaseMinimum = MainWindowPanels::kDatabaseMinimum;

  // What the window takes from its surroundings; tests replace parts.
  struct Environment {
    // The settings file; empty: the user's (~/.config/KaZiderOD/KaZiderOD.conf).
    QString settingsFile;
    // Where the single-instance socket listens; empty: no socket.
    QString handoffSocket;
    // Makes channel 0's capture; empty: the sound server's input.
    std::function<std::unique_ptr<ICaptureSource>()> captureSource;
    // Lists the sound inputs (on a worker thread); empty: the sound server's.
    DeviceResolver::Enumerator devices;
    // Told the name of each start-up step as it begins (tests).
    std::function<void(const QString& step)> startUpStep;
    // Opens an address with the desktop's handler; empty: QDesktopServices.
    std::function<bool(const QUrl&)> openUrl;
    // The tray's view of the desktop.
    TrayIconPlatform tray;
    // How often the desktop is asked again for a tray while it has none
    // (Qt tells no one when a tray appears).
    int trayWatchMilliseconds = 10000;
    // The D-Bus address of the bus whose notification service shows the
    // "Now playing" announcements; empty: the session bus, except on the
    // offscreen platform, whose windows are on nobody's desktop (the tests,
    // the screenshot tools), so its announcements stay at the tray.
    QString notificationBus;
    // Free physical memory for the memory guard; empty: the system's.
    const IMemoryStatus* memoryStatus = nullptr;
    // Asks for the audio files to fingerprint (in the order chosen; none
    // when cancelled); empty: the file dialog.
    std::function<QStringList(QWidget* parent, const QString& folder)> chooseAudioFiles;
  };

  // The program's own surroundings.
  MainWindow();
  explicit MainWindow(Environment environment, QWidget* parent = nullptr);

  // The program's icon in its sizes (built into the program).
  static QIcon ApplicationIcon();
  // Frees what start-up created, in order (the window's destruction).
  ~MainWindow() override;

  // The start-up sequence: runs once, after the windows exist and before the
  // event loop. arguments are the command line's file names.
  void StartUp(const QStringList& arguments);
  // Shows the window after StartUp: as laid out, or with `minimized`
  // (--minimized) in the tray when the settings minimise there and the
  // desktop has one, else minimised on the taskbar.
  void ShowAtStart(bool minimized);

  // Brings the window to the front: restored when minimised, shown when in
  // the tray (the second copy's activation request).
  void Activate();

  // Acts on names as a drop does (FileDispatcher::StartDrop), as a job
  // behind the one that runs.
  void DropFiles(const QStringList& paths);

  // The menu commands, as the menus run them.
  void ActivateAllChannels();
  void DeactivateAllChannels();
  void ChannelsOverview();
  void RenameChannel();
  void MinimizeToTray();
  void TrayClick();

  // ISettingsHost
  bool CompatibilityMode() const override { return compatibilityMode_; }
  void RunCompatibilitySwitch(bool newMode) override;
  void StartFirstStepsTip() override;
  void RefreshEngineCopies(const EngineSettings& copies) override;

  // Parts for tests and the screenshot tool.
  bool Started() const { return services_->Started(); }
  ActivityLog& Activity() { return *activity_; }
  ProgramServices& Services() { return *services_; }
  JobQueue& Jobs() { return services_->Jobs(); }
  // Null before start-up and while the window is destroyed.
  FingerprintLibrary* Library() { return services_ ? services_->Library() : nullptr; }
  LiveListening* Live() { return services_ ? services_->Live() : nullptr; }
  SettingsStore& Settings() { return *settings_; }
  TrayIcon* Tray() { return tray_.get(); }
  // Null before start-up, and where no notification bus is used.
  DesktopNotifications* Notifications() { return notifications_.get(); }
  ChannelPanel* Channel() { return channelPanel_; }
  TitledPanel* ChannelsPanel() { return panels_->ChannelsPanel(); }
  TitledPanel* TolvanePanel() { return panels_->TolvanePanel(); }
  ui::TolvanePanel* TolvaneControls() { return panels_->TolvaneControls(); }
  TitledPanel* DatabasePanel() { return panels_->DatabasePanel(); }
  QMenu* FileMenu() { return fileMenu_; }
  QMenu* OptionsMenu() { return optionsMenu_; }
  QMenu* HelpMenu() { return helpMenu_; }
  QMenu* TrayMenu() { return trayPopup_; }
  AboutDialog& AboutBox() { return *about_; }
  // Null before start-up.
  PreferencesDialog* Preferences() { return preferences_.get(); }
  WidgetWaitDialog& WaitDialog() { return *wait_; }
  FirstStepsTip* Tip();
  SoundClipsList* Clips() { return clips_; }
  UnnamedSheet* Unnamed() { return panels_->Unnamed(); }
  // Null before start-up.
  SoundClipsActions* ClipActions() { return clipActions_.get(); }
  ActivityListView* ActivityView() { return panels_->ActivityView(); }
  QTabWidget* ChannelTabs() { return channelTabs_; }
  QString StatusText() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void ConnectChannelPanel();
  void BuildMenus();
  void RefreshChannelPanel(bool fromUser);
  void ApplyDisplay(const ChannelDisplay& display);
  // IProgramFront: the window's part of the start-up.
  void FitSize() override;
  void CreateTray() override;
  void LibraryCreated(FingerprintLibrary& library, ExtractionService& extraction) override;
  void AcceptDrops() override;
  void EventsCreated(EventServe& events) override;
  void EngineCreated(LiveListening& live) override;
  void RouteMinimise() override;
  void ShowCaption() override;
  void EnableCommands() override;
  void SysMinimizeClick();
  void ToTray();
  // Asks the desktop whether it has a tray now; while it has none it is
  // asked again on trayWatch_. The first time it has none while a tray is
  // wanted (the tray setting is on, or wanted: a minimise to the tray) the
  // activity list says so. Returns whether it has one.
  bool LookForTray(bool wanted);
  // The preferences' tray box can be chosen only where a tray exists.
  void ShowTrayChoice();
  void HideTrayIcon();
  void ShowBalloon(const QString& title, const QString& text);
  void BalloonTimerFired();
  void TakeFingerprintOfFile();
  void TakeFingerprintsOfBatch();
  void ReloadAllFingerprints();
  void ClearFingerprintMemory();
  void VisitWebsite();
  void ShowPreferences();
  void ChooseSoundDevice();
  void MenuItemCapAudioInClick();
  void Post(const std::string& text, ActivityKind kind);
  int CopyDataReceived(std::uint32_t tag, const std::string& block);

  Environment environment_;
  bool closed_ = false;
  bool compatibilityMode_ = false;
  // The application's minimise reaches SysMinimizeClick from start-up on.
  bool minimiseRouted_ = false;
  bool tipShown_ = false;

  SystemClock clock_;
  SystemMemoryStatus systemMemory_;
  std::unique_ptr<KindIcons> icons_;
  std::unique_ptr<ActivityLog> activity_;
  std::unique_ptr<WidgetMessageBox> messages_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<InstanceServer> instanceServer_;
  std::unique_ptr<HandoffReceiver> handoff_;

  // The dialogs, created with the window.
  std::unique_ptr<AboutDialog> about_;
  std::unique_ptr<WidgetWaitDialog> wait_;
  QPointer<FirstStepsTip> tip_;

  // Created by start-up. The tray is freed after the services, whose
  // closing still delivers the engine's queued tray requests.
  std::unique_ptr<TrayIcon> tray_;
  // Freed before the tray, which its failures fall back to.
  std::unique_ptr<DesktopNotifications> notifications_;
  // Whether the desktop had a tray when last asked, and whether the
  // activity list has said (once a run) that it has none.
  bool trayFound_ = true;
  bool noTraySaid_ = false;
  // Minimised to the taskbar where it would have gone to the tray: the
  // engine is told the tray holds it, so it announces new clips as it would
  // from the tray (to the notification service, where one runs).
  bool inTraysStead_ = false;
  QTimer trayWatch_;
  // The program's services; created with the window, started by StartUp.
  std::unique_ptr<ProgramServices> services_;
  std::unique_ptr<PreferencesDialog> preferences_;
  // The device dialog and what its choice does to the channel; made at
  // their first use, since the dialog asks the sound server for its list.
  std::unique_ptr<DeviceDialog> deviceDialog_;
  std::unique_ptr<ChannelSourceChooser> sourceChooser_;
  // The "Sound clips" list's menu, keys and dialogs.
  std::unique_ptr<SoundClipsActions> clipActions_;

  // Widgets, owned by Qt's parent chain. The panel stack lays them out;
  // the pointers below are its widgets that the window works with.
  MainWindowPanels* panels_ = nullptr;
  QTabWidget* channelTabs_ = nullptr;
  ChannelPanel* channelPanel_ = nullptr;
  SoundClipsList* clips_ = nullptr;
  QLabel* statusLabel_ = nullptr;
  QMenu* fileMenu_ = nullptr;
  QMenu* optionsMenu_ = nullptr;
  QMenu* helpMenu_ = nullptr;
  QMenu* trayPopup_ = nullptr;
  QTimer balloonTimer_;
  QTimer tipTimer_;
  // The Tolvane panel's timer: runs from the end of start-up and keeps the
  // panel's cache state current (the cache grows with every step heard).
  QTimer adTimer_;
};

}  // namespace kaz::ui
