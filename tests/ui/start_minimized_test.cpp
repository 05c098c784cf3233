// The main window started as main() starts it, with and without
// --minimized: shown as laid out, minimised into the tray, or minimised on
// the taskbar where the settings or the desktop keep it out of the tray; and
// the desktop session's start with the start-up options on.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/desktop_command_line.h"
#include "app/fingerprint_library.h"
#include "app/idle_capture_source.h"
#include "app/job_queue.h"
#include "app/live_listening.h"
#include "store/fingerprint_data.h"
#include "store/fingerprint_file.h"
#include "store/fingerprint_slots.h"
#include "support/scoped_env.h"
#include "ui/main_window.h"
#include "ui/tray_icon.h"

namespace kaz::ui {

class StartMinimizedTest : public QObject {
  Q_OBJECT

 private:
  // A window on the test's own settings and folders; the desktop has a tray
  // when trayAvailable_ says so.
  std::unique_ptr<MainWindow> NewWindow() {
    MainWindow::Environment environment;
    environment.settingsFile = SettingsFile();
    environment.captureSource = [] { return std::make_unique<IdleCaptureSource>(); };
    environment.tray.trayAvailable = [this] { return trayAvailable_; };
    environment.tray.supportsMessages = [] { return false; };
    return std::make_unique<MainWindow>(environment);
  }

  QString SettingsFile() const { return dir_->filePath(QStringLiteral("KaZiderOD.conf")); }
  QString Prints() const { return dir_->filePath(QStringLiteral("prints/")); }

  // The settings an earlier run left, with a fingerprint folder that holds a
  // fingerprint (so that no first-steps tip opens over the window).
  void Seed(const std::vector<std::pair<QString, QVariant>>& values) {
    QVERIFY(QDir().mkpath(Prints()));
    WriteFingerprint(Prints() + QStringLiteral("Song.kaf"), "Artist - Song");
    QSettings stored(SettingsFile(), QSettings::IniFormat);
    stored.setValue(QStringLiteral("FpFolder"), Prints());
    for (const auto& [name, value] : values) stored.setValue(name, value);
  }

  static void WriteFingerprint(const QString& file, const std::string& name) {
    std::mt19937 random(3);
    std::vector<std::uint32_t> keys(300);
    for (std::uint32_t& key : keys) key = random() | 1u;
    FingerprintData fingerprint;
    fingerprint.AddKeys(keys);
    WriteFingerprintFile(fingerprint, name, file.toStdString());
  }

  // What main() does with the arguments once the window exists.
  static void StartAsMain(MainWindow& window, const std::vector<std::string>& arguments) {
    const DesktopCommandLine line = DesktopCommandLine::Parse(arguments);
    QCOMPARE(line.action, DesktopCommandLine::Action::Run);
    QStringList files;
    for (const std::string& file : line.files) files << QString::fromStdString(file);
    window.StartUp(files);
    QCoreApplication::processEvents();
    window.ShowAtStart(line.minimized);
    QCoreApplication::processEvents();
  }

  std::unique_ptr<QTemporaryDir> dir_;
  // The user's home, cache and configuration stay out of it.
  std::vector<std::unique_ptr<test_support::ScopedEnv>> environment_;
  bool trayAvailable_ = true;

 private slots:
  void init() {
    environment_.clear();
    dir_ = std::make_unique<QTemporaryDir>();
    for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"}) {
      const QString folder = dir_->filePath(QString::fromLatin1(name));
      QVERIFY(QDir().mkpath(folder));
      environment_.push_back(std::make_unique<test_support::ScopedEnv>(name, folder.toStdString()));
    }
    trayAvailable_ = true;
  }

  void cleanup() { environment_.clear(); }

  void theWindowStartsAsAskedAndTheSettingsSay_data() {
    QTest::addColumn<bool>("minimized");
    QTest::addColumn<int>("systray");
    QTest::addColumn<bool>("tray");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("inTray");
    QTest::newRow("as laid out") << false << 1 << true << true << false;
    QTest::newRow("minimized into the tray") << true << 1 << true << false << true;
    QTest::newRow("minimized, tray option off") << true << 0 << true << true << false;
    QTest::newRow("minimized, no tray on the desktop") << true << 1 << false << true << false;
  }
  void theWindowStartsAsAskedAndTheSettingsSay() {
    QFETCH(bool, minimized);
    QFETCH(int, systray);
    QFETCH(bool, tray);
    QFETCH(bool, visible);
    QFETCH(bool, inTray);
    trayAvailable_ = tray;
    Seed({{QStringLiteral("Systray"), systray}});
    auto window = NewWindow();
    std::vector<std::string> arguments;
    if (minimized) arguments.push_back("--minimized");
    StartAsMain(*window, arguments);

    if (inTray) {
      QVERIFY(!window->isVisible());
      QVERIFY(window->Tray()->Visible());
    } else {
      QCOMPARE(window->windowState().testFlag(Qt::WindowMinimized), minimized);
      QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // Later turns of the event loop (the window system's reports, a
    // minimise's way to the tray) change nothing of it.
    QTest::qWait(100);
    QCOMPARE(window->isVisible(), visible);
    QCOMPARE(window->Tray()->Visible(), inTray);
    if (!inTray) QCOMPARE(window->windowState().testFlag(Qt::WindowMinimized), minimized);
    // Out of the tray (or off the taskbar) it comes back as laid out.
    window->Activate();
    QVERIFY(window->isVisible());
    QVERIFY(!window->isMinimized());
  }

  // The desktop session's start with both start-up options: the program
  // listens from the tray with the folder's fingerprints in memory, and a
  // file handed on the command line besides.
  void theSessionStartListensFromTheTray() {
    const QString handed = dir_->filePath(QStringLiteral("Handed.kaf"));
    WriteFingerprint(handed, "Someone - Handed Over");
    Seed({{QStringLiteral("LoadAtStart"), 1}, {QStringLiteral("ListenAtStart"), 1}});
    auto window = NewWindow();
    StartAsMain(*window, {"--minimized", handed.toStdString()});
    QVERIFY(!window->isVisible());
    QVERIFY(window->Tray()->Visible());
    QVERIFY(window->Live()->ChannelActive());
    QTRY_VERIFY(window->Jobs().Idle());
    const FingerprintSlots& memory = window->Library()->SongList();
    QCOMPARE(memory.NamedCount(), 2);
    QVERIFY(memory.FindByName("Artist - Song") >= 0);
    QVERIFY(memory.FindByName("Someone - Handed Over") >= 0);
    QVERIFY(window->Library()->KeyIndex().Sorted());
  }

  // Off (the default), neither happens: the memory holds only what was
  // handed, and the channel waits for F5.
  void withoutTheOptionsNothingIsLoadedAndNothingListens() {
    Seed({});
    auto window = NewWindow();
    StartAsMain(*window, {"--minimized"});
    QTRY_VERIFY(window->Jobs().Idle());
    QVERIFY(!window->Live()->ChannelActive());
    QCOMPARE(window->Library()->SongList().NamedCount(), 0);
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::StartMinimizedTest)
#include "start_minimized_test.moc"
