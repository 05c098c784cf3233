// "Now playing" from the main window to the desktop: the engine recognises a
// clip played into channel 0 at real-time pace while the window is out of
// sight, and its announcement must reach the notification service (a
// stand-in on a bus of the test's own) as the settings say, or the tray's
// balloon where there is no service.
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/activity_log.h"
#include "app/engine_action_queue.h"
#include "app/job_queue.h"
#include "app/live_listening.h"
#include "app/realtime_file_source.h"
#include "create/file_extractor.h"
#include "engine/engine_actions.h"
#include "fake_notification_service.h"
#include "store/fingerprint_file.h"
#include "support/scoped_env.h"
#include "support/test_signal.h"
#include "support/wav_file.h"
#include "ui/desktop_notifications.h"
#include "ui/main_window.h"

namespace kaz::ui {

namespace {

constexpr char kClipName[] = "Some Band - Great Tune";

struct Balloon {
  QString title;
  QString text;
  int milliseconds = 0;
};

}  // namespace

class MainWindowAnnouncementTest : public QObject {
  Q_OBJECT

 private:
  // A settings file whose fingerprint folder holds the clip's fingerprint,
  // speech off (no voice speaks in a test).
  void Prepare(bool balloonSetting) {
    QVERIFY(temp_->isValid());
    home_.reset();
    home_ = std::make_unique<test_support::ScopedEnv>("HOME", temp_->filePath(QStringLiteral("home")).toStdString());
    QVERIFY(QDir().mkpath(temp_->filePath(QStringLiteral("home"))));
    QVERIFY(QDir().mkpath(temp_->filePath(QStringLiteral("prints"))));
    wav_ = temp_->filePath(QStringLiteral("clip.wav")).toStdString();
    test_support::WriteWavFile(wav_, test_support::TestSignal(41).Music(20.0, 44100, 2));
    FileExtractor extractor;
    FileExtractor::ExtractionResult keys = extractor.ExtractFile(AudioFileKind::Wav, wav_);
    QVERIFY(keys.fingerprint != nullptr);
    WriteFingerprintFile(*keys.fingerprint, kClipName,
                         temp_->filePath(QStringLiteral("prints/%1.kaf").arg(kClipName)).toStdString());
    QSettings settings(SettingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("FpFolder"), temp_->filePath(QStringLiteral("prints")) + QLatin1Char('/'));
    settings.setValue(QStringLiteral("Balloon"), int{balloonSetting});
    settings.setValue(QStringLiteral("Systray"), 1);
    settings.setValue(QStringLiteral("Announce"), 0);
  }

  QString SettingsFile() const { return temp_->filePath(QStringLiteral("KaZiderOD.conf")); }

  // The window with channel 0 playing the clip once it is switched on, the
  // tray as trayAvailable_ says, balloons recorded, announcements going to
  // the bus at busAddress.
  MainWindow::Environment Environment(const QString& busAddress) {
    MainWindow::Environment environment;
    environment.settingsFile = SettingsFile();
    environment.notificationBus = busAddress;
    const std::string wav = wav_;
    environment.captureSource = [wav] {
      return std::make_unique<RealtimeFileSource>(FileExtractor::OpenReader(AudioFileKind::Wav, wav), [] {});
    };
    environment.tray.trayAvailable = [this] { return trayAvailable_; };
    environment.tray.supportsMessages = [] { return true; };
    environment.tray.showMessage = [this](QSystemTrayIcon&, const QString& title, const QString& text,
                                          QSystemTrayIcon::MessageIcon, int milliseconds) {
      balloons_.push_back({title, text, milliseconds});
    };
    return environment;
  }

  // Every activity line of the kind.
  static QStringList Lines(MainWindow& window, ActivityKind kind) {
    QCoreApplication::processEvents();
    QStringList lines;
    for (const ActivityLine& line : window.Activity().Lines())
      if (line.kind == kind) lines << QString::fromStdString(line.text);
    return lines;
  }

  // The activity list, for the message of a failure.
  static QStringList AllLines(MainWindow& window) {
    QStringList lines;
    for (const ActivityLine& line : window.Activity().Lines()) lines << QString::fromStdString(line.text);
    return lines;
  }

  std::unique_ptr<QTemporaryDir> temp_;
  std::unique_ptr<test_support::ScopedEnv> home_;
  std::string wav_;
  bool trayAvailable_ = true;
  std::vector<Balloon> balloons_;

 private slots:
  void init() {
    temp_ = std::make_unique<QTemporaryDir>();
    trayAvailable_ = true;
    balloons_.clear();
  }

  // The clip plays while the window is minimised, and the engine's
  // announcement goes where the desktop and the settings say.
  void aRecognisedClipIsAnnouncedAsTheSettingsSay_data() {
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("balloonSetting");
    QTest::addColumn<bool>("service");
    QTest::addColumn<int>("notifications");
    QTest::addColumn<int>("trayBalloons");
    QTest::newRow("in the tray, to the service") << true << true << true << 1 << 0;
    QTest::newRow("on the taskbar for want of a tray") << false << true << true << 1 << 0;
    QTest::newRow("balloon setting off") << true << false << true << 0 << 0;
    QTest::newRow("no service: the tray's balloon") << true << true << false << 0 << 1;
  }
  void aRecognisedClipIsAnnouncedAsTheSettingsSay() {
    QFETCH(bool, tray);
    QFETCH(bool, balloonSetting);
    QFETCH(bool, service);
    QFETCH(int, notifications);
    QFETCH(int, trayBalloons);
    Prepare(balloonSetting);
    test::PrivateBus bus;
    if (bus.Address().isEmpty()) QSKIP(qPrintable(bus.Error()));
    test::FakeNotificationService desktop(bus.Address());
    if (service) QVERIFY(desktop.Start());
    trayAvailable_ = tray;

    MainWindow form(Environment(bus.Address()));
    form.StartUp({});
    form.DropFiles({temp_->filePath(QStringLiteral("prints/%1.kaf").arg(kClipName))});
    form.Jobs().RunUntilIdle();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitFor([&] {
      return form.Notifications()->State() ==
             (service ? DesktopNotifications::Service::kReady : DesktopNotifications::Service::kAbsent);
    }));
    form.MinimizeToTray();
    QTRY_VERIFY(form.isMinimized());
    if (tray) {
      QTRY_VERIFY(form.isHidden());
      QVERIFY(form.Tray()->Visible());
    } else {
      QVERIFY(form.isVisible());
      QVERIFY(!form.Tray()->Visible());
    }
    QStringList hints;
    connect(&form.Live()->Actions(), &EngineActionQueue::trayHint, this, [&](const QString& hint) { hints << hint; });
    form.ActivateAllChannels();

    const QString playing = QString::fromLatin1(kClipName) + QStringLiteral(" - KaZiderOD");
    QVERIFY2(QTest::qWaitFor([&] { return hints.contains(playing); }, 30000),
             qPrintable(AllLines(form).join(QLatin1Char('\n'))));
    // The announcement is posted in the same step as the hint; what it
    // sends arrives soon after, and nothing more.
    QTRY_COMPARE_WITH_TIMEOUT(int(desktop.calls.size()), notifications, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(int(balloons_.size()), trayBalloons, 10000);
    QTest::qWait(1000);
    QCOMPARE(int(desktop.calls.size()), notifications);
    QCOMPARE(int(balloons_.size()), trayBalloons);
    if (notifications > 0) {
      const test::NotifyCall& call = desktop.calls.front();
      QCOMPARE(call.appName, QStringLiteral("KaZiderOD"));
      QCOMPARE(call.replacesId, 0u);
      QCOMPARE(call.appIcon, QStringLiteral("io.github.kaziderod.KaZiderOD"));
      QCOMPARE(call.summary, QStringLiteral("Now playing"));
      QCOMPARE(call.body, QString::fromLatin1(kClipName));
      QVERIFY(call.actions.isEmpty());
      const QVariantMap hintsSent{{QStringLiteral("desktop-entry"), QStringLiteral("io.github.kaziderod.KaZiderOD")},
                                  {QStringLiteral("category"), QStringLiteral("x-kaziderod.now-playing")}};
      QCOMPARE(call.hints, hintsSent);
      QCOMPARE(call.timeout, MainWindow::kBalloonMilliseconds);
    }
    if (trayBalloons > 0) {
      QCOMPARE(balloons_.front().title, QStringLiteral("Now playing"));
      QCOMPARE(balloons_.front().text, QString::fromLatin1(kClipName));
      QCOMPARE(balloons_.front().milliseconds, MainWindow::kBalloonMilliseconds);
    }
    form.close();
  }

  // The engine's requests as it posts them: the second announcement
  // replaces the first by the id the service answered.
  void theSecondAnnouncementReplacesTheFirst() {
    Prepare(true);
    test::PrivateBus bus;
    if (bus.Address().isEmpty()) QSKIP(qPrintable(bus.Error()));
    test::FakeNotificationService desktop(bus.Address());
    QVERIFY(desktop.Start());
    MainWindow form(Environment(bus.Address()));
    form.StartUp({});
    QVERIFY(QTest::qWaitFor([&] { return form.Notifications()->Available(); }));
    EngineActionQueue& actions = form.Live()->Actions();
    actions.PostActionTextPair(kActionShowBalloon, "Now playing", "Band A - First");
    QTRY_COMPARE(form.Notifications()->LastId(), 100u);
    actions.PostActionTextPair(kActionShowBalloon, "Now playing", "Band B - Second");
    QTRY_COMPARE(desktop.calls.size(), std::size_t{2});
    QCOMPARE(desktop.calls[0].replacesId, 0u);
    QCOMPARE(desktop.calls[1].replacesId, 100u);
    QCOMPARE(desktop.calls[1].body, QStringLiteral("Band B - Second"));
    QVERIFY(balloons_.empty());
  }

  // A service that refuses: that announcement still shows, at the tray, and
  // the activity list says why; the next songs go to the tray directly.
  void aRefusedAnnouncementFallsBackToTheTrayOnce() {
    Prepare(true);
    test::PrivateBus bus;
    if (bus.Address().isEmpty()) QSKIP(qPrintable(bus.Error()));
    test::FakeNotificationService desktop(bus.Address());
    desktop.answer = test::FakeNotificationService::Answer::kError;
    QVERIFY(desktop.Start());
    MainWindow form(Environment(bus.Address()));
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QTest::qWaitFor([&] { return form.Notifications()->Available(); }));
    form.MinimizeToTray();
    QTRY_VERIFY(form.Tray()->Visible());
    EngineActionQueue& actions = form.Live()->Actions();
    actions.PostActionTextPair(kActionShowBalloon, "Now playing", "Band A - First");
    QTRY_COMPARE(balloons_.size(), std::size_t{1});
    QCOMPARE(balloons_[0].text, QStringLiteral("Band A - First"));
    const QStringList attention = Lines(form, ActivityKind::Attention);
    QCOMPARE(attention.size(), 1);
    QVERIFY2(attention[0].startsWith(QStringLiteral("Desktop notifications failed (the test refuses)")),
             qPrintable(attention[0]));

    actions.PostActionTextPair(kActionShowBalloon, "Now playing", "Band B - Second");
    actions.PostActionTextPair(kActionShowBalloon, "Now playing", "Band C - Third");
    QTRY_COMPARE(balloons_.size(), std::size_t{3});
    QTest::qWait(200);
    QCOMPARE(desktop.calls.size(), std::size_t{1});
    QCOMPARE(Lines(form, ActivityKind::Attention).size(), 1);
    QCOMPARE(balloons_[2].text, QStringLiteral("Band C - Third"));
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::MainWindowAnnouncementTest)
#include "main_window_announcement_test.moc"
