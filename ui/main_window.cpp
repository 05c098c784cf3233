#include "ui/main_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <exception>

#include "app/capture_workflow.h"
#include "app/channel_display.h"
#include "app/convert_error.h"
#include "app/engine_priority.h"
#include "app/event_launcher.h"
#include "app/event_serve.h"
#include "app/extraction_service.h"
#include "app/file_dispatcher.h"
#include "app/fingerprint_library.h"
#include "app/handoff_receiver.h"
#include "app/instance_server.h"
#include "app/job_queue.h"
#include "app/live_listening.h"
#include "app/settings_store.h"
#include "app/sound_input_source.h"
#include "app/tolvane_service.h"
#include "app/user_folders.h"
#include "audio/device_list.h"
#include "history/announcer.h"
#include "history/espeak_voice.h"
#include "ui/about_dialog.h"
#include "ui/activity_list_view.h"
#include "ui/capture_from_audio_in.h"
#include "ui/channel_name_dialog.h"
#include "ui/channel_panel.h"
#include "ui/channel_source_chooser.h"
#include "ui/context_menu_key.h"
#include "ui/desktop_notifications.h"
#include "ui/device_dialog.h"
#include "ui/first_steps_tip.h"
#include "ui/kind_icons.h"
#include "ui/main_window_panels.h"
#include "ui/preferences_dialog.h"
#include "ui/report_view.h"
#include "ui/sound_clips_actions.h"
#include "ui/sound_clips_list.h"
#include "ui/titled_panel.h"
#include "ui/tolvane_panel.h"
#include "ui/documentation_url.h"
#include "ui/toolkit_style.h"
#include "ui/unnamed_sheet.h"
#include "ui/widget_message_box.h"
#include "ui/widget_wait_dialog.h"
#include "ui/window_fitter.h"
#include "ui/window_placement.h"

// The resources of a static library must be registered by name.
static void InitResources() { Q_INIT_RESOURCE(kaziderod); }

namespace kaz::ui {

QIcon MainWindow::ApplicationIcon() {
  InitResources();
  QIcon icon;
  for (int size : {16, 32, 48, 64, 256}) icon.addFile(QStringLiteral(":/icons/kaziderod-%1.png").arg(size));
  return icon;
}

MainWindow::MainWindow() : MainWindow(Environment{}) {}

MainWindow::MainWindow(Environment environment, QWidget* parent)
    : QMainWindow(parent), environment_(std::move(environment)) {
  setObjectName(QString::fromLatin1(kClassName));
  // The window's own creation: no fingerprint memory yet (names handed over
  // before start-up are dropped), the activity list and the settings exist.
  setFont(NamedFont(QStringLiteral("Tahoma"), 11));
  // Program-wide: every window opens inside the free area of its screen,
  // and Shift+F10 opens context menus as the Menu key does.
  WindowFitter::Install();
  ContextMenuKey::Install();
  resize(kWidth, kHeight);
  // On a small or highly scaled screen the window is as wide as the screen
  // allows, even below its usual minimum (see showEvent).
  const QScreen* screen = QGuiApplication::primaryScreen();
  setMinimumWidth(screen != nullptr ? std::min(kMinimumWidth, screen->availableGeometry().width()) : kMinimumWidth);
  CentreOnScreen(*this, screen);
  icons_ = std::make_unique<KindIcons>();
  activity_ = std::make_unique<ActivityLog>(clock_);
  messages_ = std::make_unique<WidgetMessageBox>(this);
  const QString settingsFile =
      environment_.settingsFile.isEmpty() ? SettingsStore::UserStoreFile() : environment_.settingsFile;
  settings_ = std::make_unique<SettingsStore>(settingsFile, UserFolders::FromSystem(), *this, *messages_);

  panels_ = new MainWindowPanels(*this, *activity_, *icons_, ApplicationIcon());
  channelTabs_ = panels_->ChannelTabs();
  channelPanel_ = panels_->Channel();
  clips_ = panels_->Clips();
  statusLabel_ = panels_->StatusLabel();
  ConnectChannelPanel();
  BuildMenus();

  about_ = std::make_unique<AboutDialog>(this);
  wait_ = std::make_unique<WidgetWaitDialog>(this);

  balloonTimer_.setInterval(kBalloonMilliseconds);
  connect(&balloonTimer_, &QTimer::timeout, this, &MainWindow::BalloonTimerFired);
  tipTimer_.setSingleShot(true);
  tipTimer_.setInterval(kTipDelayMilliseconds);
  connect(&tipTimer_, &QTimer::timeout, this, [this] {
    if (tipShown_) return;
    tipShown_ = true;
    tip_ = new FirstStepsTip(this);
    tip_->setAttribute(Qt::WA_DeleteOnClose);
    // Modal, but without an event loop of its own: a hand-over or a drop
    // that arrives while the user reads it is handled as at any other time.
    tip_->setModal(true);
    tip_->show();
  });
  adTimer_.setInterval(1000);
  connect(&adTimer_, &QTimer::timeout, panels_->TolvaneControls(), &ui::TolvanePanel::Refresh);

  const IMemoryStatus& memory = environment_.memoryStatus ? *environment_.memoryStatus : systemMemory_;
  ProgramServices::Options options;
  options.captureSource = environment_.captureSource;
  options.devices = environment_.devices;
  options.startUpStep = environment_.startUpStep;
  options.compatibilityMode = [this] { return compatibilityMode_; };
  services_ = std::make_unique<ProgramServices>(
      ProgramServices::Services{*activity_, clock_, *wait_, *messages_, *clips_, memory, *settings_},
      std::move(options));
  connect(services_.get(), &ProgramServices::channelConfigured, this,
          [this](const QString& name) { channelTabs_->setTabText(0, name); });

  // The hand-off is accepted from the moment the window exists.
  handoff_ = std::make_unique<HandoffReceiver>(*messages_, [this] { return services_->Dispatcher(); },
                                               services_->Jobs());
  if (!environment_.handoffSocket.isEmpty()) {
    InstanceServer::Handlers handlers;
    handlers.copyData = [this](std::uint32_t tag, const std::string& block) { return CopyDataReceived(tag, block); };
    handlers.onActivate = [this] { Activate(); };
    instanceServer_ = std::make_unique<InstanceServer>(environment_.handoffSocket.toStdString(), *messages_,
                                                       std::move(handlers));
    if (!instanceServer_->Listen()) {
      Post("Other copies of the program cannot hand files to this one: " + instanceServer_->ErrorString(),
           ActivityKind::Attention);
    }
  }
}

MainWindow::~MainWindow() {
  if (!Started()) return;
  adTimer_.stop();
  balloonTimer_.stop();
  try {
    if (tray_) tray_->HideIcon();
  } catch (...) {
    // The tray going away first is no reason to stop freeing.
  }
  // Closing the services pauses the engine and handles pending events, among
  // them the engine's tray and balloon requests: the tray and the views they
  // reach stay until the services are closed and freed.
  panels_->Unnamed()->Detach();
  services_->Close();
  instanceServer_.reset();
  try {
    clipActions_.reset();
    sourceChooser_.reset();
    deviceDialog_.reset();
    preferences_.reset();
    services_.reset();
  } catch (...) {
    // Freeing never stops the program's end.
  }
  notifications_.reset();
  tray_.reset();
}

void MainWindow::Post(const std::string& text, ActivityKind kind) { activity_->PostActivity(text, kind, 0); }

void MainWindow::StartUp(const QStringList& arguments) {
  services_->StartUp(arguments, *this);
  // The clips of earlier runs are being read by now; the sheet shows them
  // when they arrive, and every clip found, named or deleted after them.
  if (TolvaneService* tolvane = services_->Tolvane()) {
    panels_->Unnamed()->Attach(UnnamedSheet::Services{
        *tolvane, *activity_,
        [this](int id, const std::string& name, std::function<void(bool)> done) {
          services_->NameUnnamedClip(id, name, std::move(done));
        },
        [this](int id) { services_->DeleteUnnamedClip(id); }});
  }
}

void MainWindow::ShowAtStart(bool minimized) {
  if (!minimized) {
    show();
    return;
  }
  // Straight into the tray when the settings send it there and the tray
  // takes it: never shown, the window neither flashes up nor comes back
  // with the window system's late report of its first showing.
  if (settings_->Model().systray) {
    ToTray();
    if (tray_ && tray_->Visible()) return;
  }
  showMinimized();
}

void MainWindow::FitSize() { panels_->SetHeightLimits(); }

void MainWindow::CreateTray() {
  tray_ = std::make_unique<TrayIcon>(this, environment_.tray);
  tray_->SetHint(QString::fromLatin1(kTrayHint));
  tray_->SetPopupMenu(trayPopup_);
  tray_->SetIcon(ApplicationIcon());
  connect(tray_.get(), &TrayIcon::OnClick, this, &MainWindow::TrayClick);
  trayWatch_.setInterval(environment_.trayWatchMilliseconds);
  connect(&trayWatch_, &QTimer::timeout, this, [this] { LookForTray(false); });

  if (!environment_.notificationBus.isEmpty())
    notifications_ = std::make_unique<DesktopNotifications>(environment_.notificationBus);
  else if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    notifications_ = std::make_unique<DesktopNotifications>(QDBusConnection::sessionBus());
  if (notifications_) {
    connect(notifications_.get(), &DesktopNotifications::failed, this,
            [this](const QString& summary, const QString& body, const QString& message) {
              Post("Desktop notifications failed (" + message.toStdString() +
                       "): new songs are announced at the tray icon until the notification service restarts.",
                   ActivityKind::Attention);
              if (tray_) tray_->ShowBalloon(summary, body, 1, kBalloonMilliseconds / 1000);
            });
  }
}

void MainWindow::LibraryCreated(FingerprintLibrary& library, ExtractionService& extraction) {
  FingerprintLibrary::UiHooks libraryHooks;
  libraryHooks.clearStatusText = [this] { statusLabel_->clear(); };
  library.SetUiHooks(std::move(libraryHooks));
  extraction.SetUiHooks(ExtractionService::UiHooks{[this] { statusLabel_->clear(); }});
  clipActions_ = std::make_unique<SoundClipsActions>(
      *clips_, library, settings_->Model(),
      FingerprintEditor::Services{*activity_, clock_, *messages_, services_->EnginePause()},
      [this] { ClearFingerprintMemory(); }, this);
}

void MainWindow::AcceptDrops() { setAcceptDrops(true); }

void MainWindow::EventsCreated(EventServe& events) {
  // The preferences show the event table, so they follow it; they load
  // their controls from the settings each time they open.
  preferences_ = std::make_unique<PreferencesDialog>(*settings_, events, this);
}

void MainWindow::EngineCreated(LiveListening& live) {
  connect(&live, &LiveListening::statusText, statusLabel_, &QLabel::setText);
  connect(&live, &LiveListening::displayChanged, this, &MainWindow::ApplyDisplay);
  EngineActionQueue& actions = live.Actions();
  connect(&actions, &EngineActionQueue::trayHint, this, [this](const QString& hint) { tray_->SetHint(hint); });
  connect(&actions, &EngineActionQueue::showBalloon, this, &MainWindow::ShowBalloon);
  connect(&actions, &EngineActionQueue::hideBalloon, this, [this] { tray_->HideBalloon(); });
  connect(&actions, &EngineActionQueue::markDisabled, this, [this](const std::shared_ptr<IFingerprint>& fingerprint) {
    const FingerprintSlots& songs = Library()->SongList();
    for (int slot = 0; slot < songs.SlotCount(); ++slot) {
      const FingerprintSlot* entry = songs.Entry(slot);
      if (entry != nullptr && entry->Fingerprint() == fingerprint) clips_->SetDisabledIcon(slot, true);
    }
  });
}

void MainWindow::RouteMinimise() {
  minimiseRouted_ = true;
  LookForTray(false);
}

void MainWindow::ShowCaption() { setWindowTitle(QString::fromLatin1(kCaption)); }

void MainWindow::EnableCommands() {
  panels_->TolvaneControls()->Attach(*services_);
  adTimer_.start();
  fileMenu_->setEnabled(true);
  optionsMenu_->setEnabled(true);
  helpMenu_->setEnabled(true);
  RefreshChannelPanel(false);
}

void MainWindow::ConnectChannelPanel() {
  auto* rename = new QAction(tr("&Rename channel..."), channelTabs_);
  connect(rename, &QAction::triggered, this, &MainWindow::RenameChannel);
  channelTabs_->addAction(rename);
  connect(channelTabs_, &QTabWidget::currentChanged, this, [this] { RefreshChannelPanel(true); });
  connect(channelPanel_, &ChannelPanel::activeToggled, this, [this](bool on) {
    if (!Live()) return;
    Live()->SetChannelActive(on);
    channelPanel_->ActiveCheck()->setChecked(Live()->ChannelActive());
  });
  connect(channelPanel_, &ChannelPanel::changeDeviceRequested, this, &MainWindow::ChooseSoundDevice);
  connect(channelPanel_, &ChannelPanel::trackBarEntered, this, [this] { channelTabs_->setFocus(); });
}

void MainWindow::BuildMenus() {
  fileMenu_ = menuBar()->addMenu(tr("&File"));
  QAction* activateAll = fileMenu_->addAction(tr("Activate &all channels"), this, &MainWindow::ActivateAllChannels);
  activateAll->setShortcut(Qt::Key_F5);
  fileMenu_->addAction(tr("&Deactivate all channels"), this, &MainWindow::DeactivateAllChannels);
  QAction* overview = fileMenu_->addAction(tr("Channels over&view..."), this, &MainWindow::ChannelsOverview);
  overview->setShortcut(Qt::Key_F10);
  fileMenu_->addSeparator();
  QAction* reload = fileMenu_->addAction(tr("Re&load all fingerprints from harddisk"), this,
                                         &MainWindow::ReloadAllFingerprints);
  reload->setShortcut(Qt::Key_F2);
  QAction* clear = fileMenu_->addAction(tr("Clear &fingerprint memory"), this, &MainWindow::ClearFingerprintMemory);
  clear->setShortcut(Qt::Key_F3);
  QMenu* take = fileMenu_->addMenu(tr("&Take fingerprint"));
  take->addAction(tr("&Take fingerprint of an audio file..."), this, &MainWindow::TakeFingerprintOfFile);
  take->addAction(tr("Take fingerprints of &all audio files in batch conversion folder"), this,
                  &MainWindow::TakeFingerprintsOfBatch);
  take->addAction(tr("&Capture from audio in..."), this, &MainWindow::MenuItemCapAudioInClick);
  fileMenu_->addSeparator();
  fileMenu_->addAction(tr("&Minimize to system tray"), this, &MainWindow::MinimizeToTray);
  fileMenu_->addSeparator();
  QAction* closeAction = fileMenu_->addAction(tr("&Close"), this, &QWidget::close);
  // Ctrl+Q is where the desktop's other programs quit.
  closeAction->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)});

  optionsMenu_ = menuBar()->addMenu(tr("&Options"));
  QAction* preferences =
      optionsMenu_->addAction(tr("&Preferences..."), this, &MainWindow::ShowPreferences);
  preferences->setShortcut(Qt::Key_F9);
  optionsMenu_->addAction(tr("&Select sound device..."), this, &MainWindow::ChooseSoundDevice);
  optionsMenu_->addAction(tr("R&ename Channel..."), this, &MainWindow::RenameChannel);

  helpMenu_ = menuBar()->addMenu(tr("&Help"));
  QAction* about = helpMenu_->addAction(tr("&About..."), this, [this] { about_->exec(); });
  about->setShortcut(Qt::Key_F1);
  helpMenu_->addAction(tr("&Visit the KaZiderOD website..."), this, &MainWindow::VisitWebsite);

  // No command may run before start-up has finished.
  fileMenu_->setEnabled(false);
  optionsMenu_->setEnabled(false);
  helpMenu_->setEnabled(false);

  trayPopup_ = new QMenu(this);
  QAction* open = trayPopup_->addAction(tr("&Open KaZiderOD"), this, &MainWindow::TrayClick);
  QFont bold = open->font();
  bold.setBold(true);
  open->setFont(bold);
  trayPopup_->setDefaultAction(open);
  trayPopup_->addAction(tr("&Close"), this, &QWidget::close);
}

// --- Channel ---------------------------------------------------------------

void MainWindow::ApplyDisplay(const ChannelDisplay& display) { channelPanel_->Show(display); }

void MainWindow::RefreshChannelPanel(bool fromUser) {
  if (!Live()) return;
  channelPanel_->Refresh(Live()->ReadDisplay());
  if (fromUser) channelTabs_->setFocus();
}

void MainWindow::ActivateAllChannels() {
  if (!Live()) return;
  Live()->ActivateAllChannels();
  RefreshChannelPanel(true);
}

void MainWindow::DeactivateAllChannels() {
  if (!Live()) return;
  Live()->DeactivateAllChannels();
  RefreshChannelPanel(true);
}

void MainWindow::ChannelsOverview() {
  if (!panels_->ChannelsPanel()->Expanded()) panels_->ChannelsPanel()->Expand();
  channelTabs_->setFocus();
}

void MainWindow::RenameChannel() {
  if (!Live()) return;
  QString shown = QString::fromStdString(Live()->ChannelName());
  shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
  ChannelNameDialog dialog(shown, this);
  if (dialog.exec() != QDialog::Accepted) return;
  const QString answer = dialog.textValue();
  // The name keeps its "&" doubled: the tab shows it as written, and the
  // history's channel texts carry it as stored.
  QString stored = answer;
  stored.replace(QLatin1Char('&'), QStringLiteral("&&"));
  channelTabs_->setTabText(0, stored);
  Live()->SetChannelName(stored.toStdString());
  settings_->Model().channelName = stored;
  try {
    settings_->WriteSettings();
  } catch (const std::exception& error) {
    messages_->ShowMessage(error.what());
  }
  panels_->PlacePanels();
}

// --- Settings host ---------------------------------------------------------

void MainWindow::RunCompatibilitySwitch(bool newMode) {
  if (!Live()) {
    compatibilityMode_ = newMode;
    return;
  }
  Live()->RestartChannel([this, newMode] { compatibilityMode_ = newMode; });
}

void MainWindow::StartFirstStepsTip() { tipTimer_.start(); }

void MainWindow::RefreshEngineCopies(const EngineSettings& copies) {
  if (Live()) Live()->RefreshEngineCopies(copies);
}

// --- Commands --------------------------------------------------------------

void MainWindow::ReloadAllFingerprints() {
  services_->Jobs().Post([this](JobQueue::Done done) { Library()->StartLoadAllFingerprints(std::move(done)); });
}

void MainWindow::ClearFingerprintMemory() {
  services_->Jobs().Post([this](JobQueue::Done done) {
    Library()->ClearFingerprintMemory();
    done();
  });
}

void MainWindow::TakeFingerprintOfFile() {
  const QString folder = settings_->Model().batchFolder;
  const QStringList paths =
      environment_.chooseAudioFiles
          ? environment_.chooseAudioFiles(this, folder)
          : QFileDialog::getOpenFileNames(
                this, tr("Take fingerprint of an audio file"), folder,
                tr("Audio files (*.wav *.mp3 *.flac *.ogg *.opus *.WAV *.MP3 *.FLAC *.OGG *.OPUS)"));
  // One job per file: each is made as a single chosen file is, one after
  // the other in the order chosen.
  for (const QString& path : paths) {
    services_->Jobs().Post([this, file = LocalPath(path)](JobQueue::Done done) {
      services_->Extraction()->StartExtractFile(file, std::move(done));
    });
  }
}

void MainWindow::TakeFingerprintsOfBatch() {
  services_->Jobs().Post(
      [this](JobQueue::Done done) { services_->Extraction()->StartExtractBatchFolder(std::move(done)); });
}

void MainWindow::VisitWebsite() {
  const QUrl address = DocumentationUrl();
  const bool opened = environment_.openUrl ? environment_.openUrl(address) : QDesktopServices::openUrl(address);
  if (!opened) messages_->ShowMessage("Can not open " + address.toString().toStdString());
}

void MainWindow::ShowPreferences() {
  if (!preferences_) return;
  LookForTray(false);
  preferences_->exec();
  // Whichever button closed it, the stored or the restored values are the
  // ones the engine, the history and the speech work with from now on.
  services_->ApplySettings();
}

void MainWindow::ChooseSoundDevice() {
  if (!Live()) return;
  if (!sourceChooser_) {
    deviceDialog_ = std::make_unique<DeviceDialog>(*services_->Devices(), SourceMixerDialog::PulseMixers(), *messages_, this);
    sourceChooser_ = std::make_unique<ChannelSourceChooser>(ChannelSourceChooser::Services{
        *deviceDialog_, *services_->ChannelSource(), *settings_, [this] { RefreshChannelPanel(true); }, {}});
  }
  sourceChooser_->ChooseSoundDevice();
}

void MainWindow::MenuItemCapAudioInClick() {
  if (!Live()) return;
  try {
    CaptureWorkflow workflow({*messages_, *wait_}, Live()->Recorder(), *Library(), settings_->Model());
    CaptureFromAudioIn(workflow, [this] { return Live()->ChannelActive(); }, this).Run();
  } catch (const std::exception& error) {
    // Running out of memory while the keys pile up ends the capture, not
    // the program.
    messages_->ShowMessage(error.what());
  }
}

FirstStepsTip* MainWindow::Tip() { return tip_.data(); }

QString MainWindow::StatusText() const { return statusLabel_->text(); }

// --- Tray and activation -----------------------------------------------------

void MainWindow::Activate() {
  if (Started()) {
    if (isMinimized()) showNormal();
    if (isHidden()) TrayClick();
  }
  raise();
  activateWindow();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The minimise is acted on once the window system is through with it: a
  // window hidden in the middle of its own state change would be shown
  // again by the rest of that change.
  if (event->type() == QEvent::WindowStateChange && isMinimized() && minimiseRouted_) {
    QTimer::singleShot(0, this, &MainWindow::SysMinimizeClick);
  }
  if (event->type() == QEvent::WindowStateChange && !isMinimized() && inTraysStead_) {
    inTraysStead_ = false;
    if (Live()) Live()->WindowState().SetTrayVisible(false);
  }
}

void MainWindow::SysMinimizeClick() {
  if (settings_->Model().systray && isMinimized() && isVisible()) ToTray();
}

void MainWindow::MinimizeToTray() {
  showMinimized();
  // With the option on, the minimise itself goes to the tray.
  if (!settings_->Model().systray) ToTray();
}

void MainWindow::ToTray() {
  if (!tray_) return;
  // Looked for at every minimise, since trays come and go: a window hidden
  // in a tray that is not there could not be found again. It stays
  // minimised on the taskbar instead, announcing as it would from the tray.
  if (!LookForTray(true)) {
    inTraysStead_ = true;
    if (Live()) Live()->WindowState().SetTrayVisible(true);
    return;
  }
  try {
    tray_->ShowIcon(false);
  } catch (const std::exception&) {
    // The window stays where it is: without a tray it would be lost.
    Post("Error accessing system tray", ActivityKind::Error);
    return;
  }
  Live()->WindowState().SetTrayVisible(true);
  Live()->WindowState().SetWindowVisible(false);
  hide();
}

bool MainWindow::LookForTray(bool wanted) {
  trayFound_ = tray_ && tray_->TrayAvailable();
  // Told where the tray was wanted: by the settings, or by a minimise to it.
  if (!trayFound_ && !noTraySaid_ && (wanted || settings_->Model().systray)) {
    noTraySaid_ = true;
    Post("No system tray was found on this desktop: the window is minimized to the taskbar instead of the tray.",
         ActivityKind::Information);
  }
  // Asking is cheap where there is no tray (one look at the X server's tray
  // selection, or none at all under Wayland); where there is one, Qt may ask
  // over D-Bus, so it is then asked only when it matters.
  if (trayFound_)
    trayWatch_.stop();
  else if (!trayWatch_.isActive())
    trayWatch_.start();
  ShowTrayChoice();
  return trayFound_;
}

void MainWindow::ShowTrayChoice() {
  if (!preferences_) return;
  // The box keeps its stored state for a desktop that has a tray.
  if (auto* box = preferences_->findChild<QCheckBox*>(QStringLiteral("CheckBoxTray"))) {
    box->setEnabled(trayFound_);
    box->setToolTip(trayFound_ ? QString() : tr("This desktop has no system tray."));
  }
}

void MainWindow::TrayClick() {
  showNormal();
  raise();
  activateWindow();
  HideTrayIcon();
}

void MainWindow::HideTrayIcon() {
  if (!tray_ || !tray_->Visible()) return;
  try {
    tray_->HideIcon();
  } catch (const std::exception&) {
    Post("Error accessing system tray", ActivityKind::Error);
    return;
  }
  if (Live()) Live()->WindowState().SetTrayVisible(false);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // The window system's frame is known now: with it the window must still
  // fit the screen, if need be below its usual minimum width.
  if (const QScreen* screen = this->screen()) {
    const int frame = frameGeometry().width() - width();
    setMinimumWidth(std::min(kMinimumWidth, screen->availableGeometry().width() - frame));
    KeepOnScreen(*this, screen);
  }
  if (Live()) Live()->WindowState().SetWindowVisible(true);
  // A window on the screen needs no tray icon.
  HideTrayIcon();
  panels_->PlacePanels();
}

void MainWindow::ShowBalloon(const QString& title, const QString& text) {
  balloonTimer_.start();
  // Where the desktop's notification service runs, it shows the
  // announcement in the tray's place (a desktop may have the one without
  // the other).
  if (notifications_ && notifications_->Show(title, text, kBalloonMilliseconds)) return;
  // The balloon timer takes the balloon down; a balloon that left by itself
  // sooner would be gone before a user has read it.
  tray_->ShowBalloon(title, text, 1, kBalloonMilliseconds / 1000);
}

void MainWindow::BalloonTimerFired() {
  EngineActionQueue& actions = Live()->Actions();
  if (!actions.BalloonHidden().load()) tray_->HideBalloon();
  actions.SetBalloonHidden(true);
  balloonTimer_.stop();
  tray_->SetHint(QString::fromLatin1(kTrayHint));
}

// --- Files -----------------------------------------------------------------

int MainWindow::CopyDataReceived(std::uint32_t tag, const std::string& block) {
  return handoff_->HandleCopyData(tag, block);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (Started() && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  event->acceptProposedAction();
  // The drop's source waits for the drop to end; the work runs afterwards.
  QTimer::singleShot(0, this, [this, paths] { DropFiles(paths); });
}

void MainWindow::DropFiles(const QStringList& paths) {
  if (!Library()) return;
  // A job behind the one that runs, if any.
  services_->DispatchFiles(paths, true);
}

// --- Closing ---------------------------------------------------------------

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  panels_->WindowResized();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!closed_ && Started()) {
    closed_ = true;
    services_->Close();
  }
  tipTimer_.stop();
  balloonTimer_.stop();
  event->accept();
  QMainWindow::closeEvent(event);
}

}  // namespace kaz::ui
