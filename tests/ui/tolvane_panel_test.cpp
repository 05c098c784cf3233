// The "Tolvane" panel of the main window: its switches reach the finder of
// recurring clips and the settings file, "Clear cache" asks and empties the
// cache, the cache's amount in words, and what a screen reader finds.
#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "app/activity_log.h"
#include "app/fake_clip_view.h"
#include "app/fake_clock.h"
#include "app/fake_memory_status.h"
#include "app/fake_message_box.h"
#include "app/fake_settings_host.h"
#include "app/fake_wait_dialog.h"
#include "app/idle_capture_source.h"
#include "app/job_queue.h"
#include "app/program_services.h"
#include "app/settings_store.h"
#include "app/tolvane_service.h"
#include "common/date_time.h"
#include "engine/key_listener.h"
#include "support/scoped_env.h"
#include "ui/main_window.h"
#include "ui/titled_panel.h"
#include "ui/tolvane_panel.h"

namespace kaz::ui {

class TolvanePanelTest : public QObject {
  Q_OBJECT

 private:
  QString SettingsFile() const { return dir_->filePath(QStringLiteral("KaZiderOD.conf")); }

  MainWindow::Environment Environment() {
    MainWindow::Environment environment;
    environment.settingsFile = SettingsFile();
    environment.captureSource = [] { return std::make_unique<IdleCaptureSource>(); };
    environment.tray.trayAvailable = [] { return true; };
    environment.tray.supportsMessages = [] { return false; };
    return environment;
  }

  void Seed(bool tolvane, bool scheduled, const QString& hours = QString(24, QLatin1Char('1'))) {
    QSettings stored(SettingsFile(), QSettings::IniFormat);
    // Settings that exist name their fingerprint folder; one in the test's
    // home is made at the start.
    stored.setValue(QStringLiteral("FpFolder"), dir_->filePath(QStringLiteral("home/prints/")));
    stored.setValue(QStringLiteral("Tolvane"), int{tolvane});
    stored.setValue(QStringLiteral("TolvaneScheduled"), int{scheduled});
    stored.setValue(QStringLiteral("TolvaneHours"), hours);
  }

  QVariant Stored(const char* name) const {
    return QSettings(SettingsFile(), QSettings::IniFormat).value(QString::fromLatin1(name));
  }

  // The service may hold the newest steps back for a while (until the
  // recognition has told which of their keys belong to a named
  // fingerprint); this many more steps push every step before them through.
  static constexpr int kPushThroughSteps = 100;

  // One step of input as the engine hands it over: 32 keys and a block.
  void Step(TolvaneService& tolvane, std::span<const std::uint32_t> keys) {
    StepKeys step;
    step.keys = keys;
    step.block = block_;
    step.time = time_;
    tolvane.KeysComputed(step);
    time_ += 4096.0 / 11025.0 / kSecondsPerDay;
  }
  void Noise(TolvaneService& tolvane, int steps) {
    std::array<std::uint32_t, 32> keys{};
    for (int s = 0; s < steps; ++s) {
      for (std::uint32_t& key : keys) key = random_() | 1u;
      Step(tolvane, keys);
    }
  }
  // A clip of 20 steps (about 7 seconds) played twice between noise.
  void ClipTwice(TolvaneService& tolvane) {
    std::vector<std::uint32_t> clip(20 * 32);
    for (std::uint32_t& key : clip) key = random_() | 1u;
    for (int play = 0; play < 2; ++play) {
      Noise(tolvane, 40);
      for (int s = 0; s < 20; ++s) Step(tolvane, std::span(clip).subspan(static_cast<std::size_t>(s) * 32, 32));
    }
    Noise(tolvane, 20 + kPushThroughSteps);
  }
  // The worker is through and the window thread has taken its signals.
  static void Settle(TolvaneService& tolvane) {
    tolvane.WaitIdle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<test_support::ScopedEnv> home_;
  std::unique_ptr<test_support::ScopedEnv> cache_;
  std::mt19937 random_{20240611};
  std::array<std::int16_t, 4096> block_{};
  DateTime time_ = test::FakeClock::kStart;

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    home_.reset();
    cache_.reset();
    home_ = std::make_unique<test_support::ScopedEnv>("HOME", dir_->filePath(QStringLiteral("home")).toStdString());
    cache_ = std::make_unique<test_support::ScopedEnv>("XDG_CACHE_HOME",
                                                       dir_->filePath(QStringLiteral("cache")).toStdString());
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("home"))));
    time_ = test::FakeClock::kStart;
  }

  void cleanup() {
    cache_.reset();
    home_.reset();
  }

  void amountsInWords_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("cached");
    QTest::newRow("nothing") << 0.0 << "0 seconds" << "Cached: nothing";
    QTest::newRow("under a second") << 0.4 << "0 seconds" << "Cached: less than a second of sound";
    QTest::newRow("one second") << 1.0 << "1 second" << "Cached: 1 second of sound";
    QTest::newRow("59 s") << 59.0 << "59 seconds" << "Cached: 59 seconds of sound";
    // Never more than there is: 59.9 s are not yet a minute.
    QTest::newRow("59.9 s") << 59.9 << "59 seconds" << "Cached: 59 seconds of sound";
    QTest::newRow("one minute") << 60.0 << "1 minute" << "Cached: 1 minute of sound";
    QTest::newRow("1 min 30 s") << 90.0 << "1 minute 30 seconds" << "Cached: 1 minute 30 seconds of sound";
    QTest::newRow("30 min") << 1800.0 << "30 minutes" << "Cached: 30 minutes of sound";
    QTest::newRow("one hour") << 3600.0 << "1 hour" << "Cached: 1 hour of sound";
    QTest::newRow("1 h 1 min") << 3660.0 << "1 hour 1 minute" << "Cached: 1 hour 1 minute of sound";
    // The seconds beside hours are left out.
    QTest::newRow("3 h 12 min 59 s") << 11579.0 << "3 hours 12 minutes" << "Cached: 3 hours 12 minutes of sound";
    QTest::newRow("24 h") << 86400.0 << "24 hours" << "Cached: 24 hours of sound";
  }

  void amountsInWords() {
    QFETCH(double, seconds);
    QFETCH(QString, duration);
    QFETCH(QString, cached);
    QCOMPARE(TolvanePanel::DurationText(seconds), duration);
    QCOMPARE(TolvanePanel::CachedText(seconds), cached);
  }

  void panelShowsTheStoredStateAtStart_data() {
    QTest::addColumn<bool>("tolvane");
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("both off") << false << false;
    QTest::newRow("on") << true << false;
    QTest::newRow("scheduled only") << false << true;
    QTest::newRow("on and scheduled") << true << true;
  }

  void panelShowsTheStoredStateAtStart() {
    QFETCH(bool, tolvane);
    QFETCH(bool, scheduled);
    Seed(tolvane, scheduled);
    MainWindow form(Environment());
    TolvanePanel* panel = form.TolvaneControls();
    QVERIFY(panel != nullptr);
    // Nothing to switch before the start-up has finished.
    QVERIFY(!panel->ToggleButton()->isEnabled());
    QVERIFY(!panel->ScheduleCheck()->isEnabled());
    QVERIFY(!panel->ClearButton()->isEnabled());
    form.StartUp({});
    QVERIFY(panel->ToggleButton()->isEnabled());
    QVERIFY(panel->ScheduleCheck()->isEnabled());
    QCOMPARE(panel->ToggleButton()->isChecked(), tolvane);
    QCOMPARE(panel->ScheduleCheck()->isChecked(), scheduled);
    QCOMPARE(form.Services().Tolvane()->On(), tolvane);
    QCOMPARE(panel->ExpirationValue()->text(), QStringLiteral("24 hours"));
    Settle(*form.Services().Tolvane());
    // A new cache holds nothing: nothing to clear.
    QVERIFY(!panel->ClearButton()->isEnabled());
    QCOMPARE(panel->ExpirationValue()->toolTip(), QStringLiteral("Cached: nothing"));
    QCOMPARE(panel->toolTip(), QStringLiteral("Cached: nothing"));
    QCOMPARE(form.TolvanePanel()->toolTip(), QStringLiteral("Cached: nothing"));
  }

  void theToggleSwitchesTheServiceAndWritesTheSetting() {
    MainWindow form(Environment());
    form.StartUp({});
    TolvanePanel* panel = form.TolvaneControls();
    TolvaneService* tolvane = form.Services().Tolvane();
    QVERIFY(!panel->ToggleButton()->isChecked());
    QVERIFY(!tolvane->On());
    QCOMPARE(Stored("Tolvane").toInt(), 0);
    QCOMPARE(panel->ToggleButton()->toolTip(),
             QStringLiteral("Find sound clips that recur in the input and offer them as unnamed fingerprints"));

    for (bool on : {true, false, true}) {
      panel->ToggleButton()->click();
      QCOMPARE(panel->ToggleButton()->isChecked(), on);
      QCOMPARE(tolvane->On(), on);
      QCOMPARE(form.Settings().Model().tolvane, on);
      QCOMPARE(Stored("Tolvane").toInt(), int{on});
    }
    // The service takes the keys it is handed from now on.
    Noise(*tolvane, 10 + kPushThroughSteps);
    Settle(*tolvane);
    QVERIFY(tolvane->CachedSeconds() > 0);
    // The scheduling was not touched.
    QCOMPARE(Stored("TolvaneScheduled").toInt(), 0);
  }

  // The schedule box reaches the service: with every hour unmarked, a clip
  // played twice is found only while scheduling is off.
  void theScheduleBoxWritesItsSettingAndReachesTheService_data() {
    QTest::addColumn<bool>("scheduled");
    QTest::newRow("scheduling on") << true;
    QTest::newRow("scheduling off") << false;
  }

  void theScheduleBoxWritesItsSettingAndReachesTheService() {
    QFETCH(bool, scheduled);
    // Stored the other way, so that the click makes the state under test.
    Seed(true, !scheduled, QString(24, QLatin1Char('0')));
    MainWindow form(Environment());
    form.StartUp({});
    TolvanePanel* panel = form.TolvaneControls();
    TolvaneService* tolvane = form.Services().Tolvane();
    QCOMPARE(panel->ScheduleCheck()->isChecked(), !scheduled);
    QVERIFY(panel->ScheduleCheck()->toolTip().contains(QStringLiteral("hours marked in the preferences")));

    panel->ScheduleCheck()->click();
    QCOMPARE(panel->ScheduleCheck()->isChecked(), scheduled);
    QCOMPARE(form.Settings().Model().tolvaneScheduled, scheduled);
    QCOMPARE(Stored("TolvaneScheduled").toInt(), int{scheduled});
    // Tolvane itself stays on.
    QCOMPARE(Stored("Tolvane").toInt(), 1);
    QVERIFY(tolvane->On());

    ClipTwice(*tolvane);
    Settle(*tolvane);
    form.Jobs().RunUntilIdle();
    QCOMPARE(tolvane->Unnamed().size(), scheduled ? std::size_t{0} : std::size_t{1});
  }

  void clearCacheAsksAndEmptiesTheCache() {
    Seed(true, false);
    MainWindow form(Environment());
    form.StartUp({});
    TolvanePanel* panel = form.TolvaneControls();
    TolvaneService* tolvane = form.Services().Tolvane();
    QStringList asked;
    bool answer = false;
    panel->SetAsker([&](const QString& question) {
      asked << question;
      return answer;
    });
    Settle(*tolvane);
    QVERIFY(!panel->ClearButton()->isEnabled());

    // The cache's report enables the button, without waiting for the timer.
    Noise(*tolvane, 30 + kPushThroughSteps);
    Settle(*tolvane);
    const double cached = tolvane->CachedSeconds();
    QVERIFY(cached > 10);
    QVERIFY(panel->ClearButton()->isEnabled());
    const QString text = TolvanePanel::CachedText(cached);
    QVERIFY(text.startsWith(QStringLiteral("Cached: ")) && text.endsWith(QStringLiteral(" of sound")));
    QCOMPARE(panel->ExpirationValue()->toolTip(), text);
    QCOMPARE(form.TolvanePanel()->toolTip(), text);

    // No keeps it.
    panel->ClearButton()->click();
    QCOMPARE(asked, QStringList{QStringLiteral("Clear the Tolvane cache? The sound heard so far is forgotten; the "
                                               "unnamed fingerprints stay.")});
    Settle(*tolvane);
    QCOMPARE(tolvane->CachedSeconds(), cached);
    QVERIFY(panel->ClearButton()->isEnabled());

    // Yes empties it.
    answer = true;
    panel->ClearButton()->click();
    QCOMPARE(asked.size(), 2);
    Settle(*tolvane);
    QCOMPARE(tolvane->CachedSeconds(), 0.0);
    QVERIFY(!panel->ClearButton()->isEnabled());
    QCOMPARE(panel->ExpirationValue()->toolTip(), QStringLiteral("Cached: nothing"));
    QCOMPARE(form.TolvanePanel()->toolTip(), QStringLiteral("Cached: nothing"));
    // Still on, and hearing.
    QVERIFY(tolvane->On());
  }

  // The window's timer brings the panel in line with the settings, also
  // when they changed behind its back.
  void theTimerKeepsThePanelCurrent() {
    MainWindow form(Environment());
    form.StartUp({});
    TolvanePanel* panel = form.TolvaneControls();
    QVERIFY(!panel->ToggleButton()->isChecked());
    form.Settings().Model().tolvane = true;
    form.Settings().Model().tolvaneScheduled = true;
    QTRY_VERIFY_WITH_TIMEOUT(panel->ToggleButton()->isChecked() && panel->ScheduleCheck()->isChecked(), 3000);
  }

  void aScreenReaderFindsTheControlsAndTheirStates() {
    MainWindow form(Environment());
    form.StartUp({});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    TolvanePanel* panel = form.TolvaneControls();

    QAccessibleInterface* toggle = QAccessible::queryAccessibleInterface(panel->ToggleButton());
    QVERIFY(toggle != nullptr);
    QCOMPARE(toggle->text(QAccessible::Name), QStringLiteral("Tolvane"));
    // A toggle button: a button that is pressed and checked while on.
    QCOMPARE(toggle->role(), QAccessible::Button);
    QVERIFY(toggle->state().checkable);
    QVERIFY(!toggle->state().checked);
    QVERIFY(!toggle->state().pressed);
    QVERIFY(!toggle->state().disabled);
    QAccessibleInterface* schedule = QAccessible::queryAccessibleInterface(panel->ScheduleCheck());
    QCOMPARE(schedule->text(QAccessible::Name), QStringLiteral("Tolvane scheduling enabled"));
    QCOMPARE(schedule->role(), QAccessible::CheckBox);
    QAccessibleInterface* clear = QAccessible::queryAccessibleInterface(panel->ClearButton());
    QCOMPARE(clear->text(QAccessible::Name), QStringLiteral("Clear cache"));
    QCOMPARE(clear->role(), QAccessible::Button);
    QAccessibleInterface* value = QAccessible::queryAccessibleInterface(panel->ExpirationValue());
    QCOMPARE(value->text(QAccessible::Name), QStringLiteral("Expiration time for cached data"));
    QCOMPARE(panel->ExpirationValue()->text(), QStringLiteral("24 hours"));
    // What it shows is its value and its text, not hidden by its name.
    QCOMPARE(value->text(QAccessible::Value), QStringLiteral("24 hours"));
    QVERIFY(value->state().readOnly);
    QAccessibleTextInterface* shown = value->textInterface();
    QVERIFY(shown != nullptr);
    QCOMPARE(shown->characterCount(), 8);
    QCOMPARE(shown->text(0, shown->characterCount()), QStringLiteral("24 hours"));
    QCOMPARE(value->text(QAccessible::Description), QStringLiteral("Cached: nothing"));
    QCOMPARE(panel->ExpirationCaption()->text(), QStringLiteral("Expiration time for cached data: "));
    // Tab reaches the switches in the order they are read.
    QVERIFY(panel->ToggleButton()->focusPolicy() & Qt::TabFocus);
    QCOMPARE(panel->ToggleButton()->nextInFocusChain(), panel->ScheduleCheck());

    // The state a screen reader reads follows each click, and a change made
    // elsewhere reaches it at the next refresh.
    panel->ToggleButton()->click();
    QVERIFY(toggle->state().checked);
    QVERIFY(toggle->state().pressed);
    panel->ToggleButton()->click();
    QVERIFY(!toggle->state().checked);
    QVERIFY(!toggle->state().pressed);
    // A screen reader's own press works as a click: the setting follows.
    QAccessibleActionInterface* actions = toggle->actionInterface();
    QVERIFY(actions != nullptr);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    actions->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(toggle->state().checked);
    QVERIFY(form.Services().Tolvane()->On());
    QCOMPARE(Stored("Tolvane").toInt(), 1);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!toggle->state().pressed);
    QCOMPARE(Stored("Tolvane").toInt(), 0);
    form.Settings().Model().tolvane = true;
    panel->Refresh();
    QVERIFY(toggle->state().checked);
    QVERIFY(toggle->state().pressed);
    QVERIFY(!schedule->state().checked);
    panel->ScheduleCheck()->click();
    QVERIFY(schedule->state().checked);
  }

  // Services that made no finder of recurring clips: the switches still
  // store their settings, and there is no cache to clear.
  void withoutTheServiceTheSwitchesStillStoreTheirSettings() {
    test::FakeClock clock;
    ActivityLog activity(clock);
    test::FakeWaitDialog wait;
    test::FakeMessageBox messages;
    test::FakeClipView clips;
    test::FakeMemoryStatus memory;
    test::FakeSettingsHost host;
    UserFolders folders;
    folders.home = dir_->filePath(QStringLiteral("home"));
    SettingsStore settings(SettingsFile(), folders, host, messages);
    ProgramServices services(ProgramServices::Services{activity, clock, wait, messages, clips, memory, settings}, {});
    TolvanePanel panel;
    panel.Attach(services);
    QVERIFY(panel.ToggleButton()->isEnabled());
    QVERIFY(!panel.ClearButton()->isEnabled());
    QCOMPARE(panel.ExpirationValue()->text(), QStringLiteral("-"));
    panel.ToggleButton()->click();
    panel.ScheduleCheck()->click();
    QVERIFY(settings.Model().tolvane);
    QVERIFY(settings.Model().tolvaneScheduled);
    QCOMPARE(Stored("Tolvane").toInt(), 1);
    QCOMPARE(Stored("TolvaneScheduled").toInt(), 1);
    QVERIFY(messages.shown.empty());
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::TolvanePanelTest)
#include "tolvane_panel_test.moc"
