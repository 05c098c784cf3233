// The "Unnamed" sheet on real unnamed clips, as an earlier run of the finder
// of recurring clips left them in its folder or as the finder finds them:
// its rows, columns and caption; refreshes that keep the selection; naming
// through F2 and deleting through the program's jobs in the main window; the
// preview buttons, on a missing preview and on a private sound server.
#include "ui/unnamed_sheet.h"

#include <unistd.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "app/fingerprint_library.h"
#include "app/idle_capture_source.h"
#include "app/job_queue.h"
#include "app/preview_playback.h"
#include "app/settings_model.h"
#include "app/settings_store.h"
#include "app/tolvane_service.h"
#include "discover/unnamed_clips.h"
#include "store/fingerprint_file.h"
#include "support/pulse_server.h"
#include "support/scoped_env.h"
#include "support/test_signal.h"
#include "ui/context_menu_key.h"
#include "ui/fingerprint_properties.h"
#include "ui/main_window.h"
#include "ui/sound_clips_list.h"

namespace kaz::ui {
namespace {

namespace fs = std::filesystem;

// 10 and 23 seconds of keys (a key every 128 samples of 11025 Hz).
constexpr int kTenSeconds = 861;
constexpr int kTwentyThreeSeconds = 1981;

struct EarlierClip {
  std::string name;
  int keys;
  int heard;
  DateTime discoveredAt;
};

std::vector<std::uint32_t> RandomKeys(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> keys(static_cast<std::size_t>(count));
  for (std::uint32_t& key : keys) key = rng() | 1u;
  return keys;
}

// The clips an earlier run left in the finder's folder, in this order.
void LeaveClips(const fs::path& tolvaneFolder, const std::vector<EarlierClip>& clips) {
  UnnamedClips unnamed(tolvaneFolder / TolvaneService::kUnnamedFolder);
  unsigned seed = 7;
  for (const EarlierClip& clip : clips) {
    const std::vector<std::int16_t> preview = test_support::TestSignal::Tone(880.0, 1.0, 11025, 1).Samples;
    unnamed.Add(clip.name, RandomKeys(clip.keys, seed++), preview, clip.heard, clip.discoveredAt);
  }
}

const std::vector<EarlierClip>& TwoClips() {
  static const std::vector<EarlierClip> clips = {
      {"Unnamed 2024-01-01 10:00:00", kTenSeconds, 3, test::FakeClock::kStart + 10.0 / 24},
      {"Unnamed 2024-01-01 12:30:00", kTwentyThreeSeconds, 2, test::FakeClock::kStart + 12.5 / 24},
  };
  return clips;
}

const std::vector<EarlierClip>& ThreeClips() {
  static const std::vector<EarlierClip> clips = {
      TwoClips()[0], TwoClips()[1], {"Unnamed 2024-01-02 08:15:00", kTenSeconds, 4, test::FakeClock::kStart + 1.3}};
  return clips;
}

QStringList Column(const QTreeWidget& list, int column) {
  QStringList texts;
  for (int row = 0; row < list.topLevelItemCount(); ++row) texts << list.topLevelItem(row)->text(column);
  return texts;
}

QString SelectedName(const QTreeWidget& list) {
  const QList<QTreeWidgetItem*> selected = list.selectedItems();
  return selected.isEmpty() ? QString() : selected.first()->text(UnnamedSheet::kNameColumn);
}

void SelectRow(QTreeWidget& list, int row) { list.setCurrentItem(list.topLevelItem(row)); }

bool PulseaudioInstalled() {
  const char* path = std::getenv("PATH");
  const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t begin = 0;
  while (begin <= folders.size()) {
    const std::size_t end = std::min(folders.find(':', begin), folders.size());
    const fs::path candidate = fs::path(folders.substr(begin, end - begin)) / "pulseaudio";
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    begin = end + 1;
  }
  return false;
}

std::vector<char> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the sheet told screen readers.
struct Told {
  QAccessible::Event type;
  QObject* object;
  int child;
  QString name;
};

// The sheet alone on a finder of recurring clips that read the clips an
// earlier run left; naming and deleting are recorded.
struct SheetFixture {
  explicit SheetFixture(const std::vector<EarlierClip>& earlier) {
    LeaveClips(folder, earlier);
    TolvaneService::Options options{folder};
    // Half an hour of keys is plenty here, and every step reaches the
    // discovery at once: no named fingerprint plays that it must wait for.
    options.expirySeconds = 1800.0;
    options.delaySteps = 0;
    service = std::make_unique<TolvaneService>(TolvaneService::Services{activity, {}, {}}, options);
    Settle();
    sheet.SetCaptionReceiver([this](const QString& caption) { captions << caption; });
    sheet.SetAccessibilityUpdater([this](QAccessibleEvent& event) {
      QAccessibleInterface* told = event.accessibleInterface();
      told_.push_back({event.type(), event.object(), event.child(),
                       told != nullptr ? told->text(QAccessible::Name) : QString()});
    });
  }

  void Attach(PreviewPlayback* playback = nullptr) {
    sheet.Attach(UnnamedSheet::Services{
        *service, activity,
        [this](int id, const std::string& name, std::function<void(bool)> done) {
          named.push_back({id, name});
          done(false);
        },
        [this](int id) { removed.push_back(id); }, playback});
  }

  // Lets the worker finish and the window thread take what it sent.
  void Settle() {
    service->WaitIdle();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }

  QTreeWidget& List() const { return *sheet.List(); }
  fs::path PreviewOf(int row) const {
    return service->PreviewFile(UnnamedSheet::IdOfItem(*List().topLevelItem(row)));
  }
  std::vector<Told> TellsOf(QAccessible::Event type) const {
    std::vector<Told> told;
    for (const Told& event : told_) {
      if (event.type == type) told.push_back(event);
    }
    return told;
  }
  std::vector<std::string> ErrorLines() const {
    std::vector<std::string> errors;
    for (const auto& line : activity.lines) {
      if (line.kind == ActivityKind::Error) errors.push_back(line.text);
    }
    return errors;
  }

  QTemporaryDir temp;
  const fs::path folder{temp.path().toStdString() + "/cache/"};
  test::FakeActivitySink activity;
  std::unique_ptr<TolvaneService> service;
  QStringList captions;
  std::vector<Told> told_;
  std::vector<std::pair<int, std::string>> named;
  std::vector<int> removed;
  // Before the service goes: it holds the service.
  UnnamedSheet sheet;
};

// Steps of keys and audio as the engine hands them to the finder: noise,
// and one clip that can be played again.
class StepFeeder {
 public:
  static constexpr int kStepKeys = 32;
  static constexpr int kBlock = 4096;
  static constexpr int kClipSteps = 20;

  explicit StepFeeder(TolvaneService& service) : service_(service) {
    for (std::uint32_t& key : clipKeys_) key = rng_() | 1u;
  }

  void Noise(int steps) {
    std::array<std::uint32_t, kStepKeys> keys{};
    for (int s = 0; s < steps; ++s) {
      for (std::uint32_t& key : keys) key = rng_() | 1u;
      Step(keys);
    }
  }
  void Clip() {
    for (int s = 0; s < kClipSteps; ++s) {
      Step(std::span(clipKeys_).subspan(static_cast<std::size_t>(s * kStepKeys), kStepKeys));
    }
  }

 private:
  void Step(std::span<const std::uint32_t> keys) {
    std::array<std::int16_t, kBlock> block{};
    for (int i = 0; i < kBlock; ++i) {
      block[static_cast<std::size_t>(i)] = static_cast<std::int16_t>((keys[0] >> 20) + static_cast<unsigned>(i % 64));
    }
    StepKeys step;
    step.keys = keys;
    step.block = block;
    step.time = time_;
    service_.KeysComputed(step);
    time_ += kBlock / 11025.0 / kSecondsPerDay;
  }

  TolvaneService& service_;
  std::mt19937 rng_{20260105};
  std::array<std::uint32_t, kClipSteps * kStepKeys> clipKeys_{};
  DateTime time_ = test::FakeClock::kStart + 2.0;
};

// The main window with its program services, in a home and a cache folder
// of the test's own, where an earlier run left unnamed clips.
class WindowFixture {
 public:
  explicit WindowFixture(const std::vector<EarlierClip>& earlier)
      : home_("HOME", temp_.filePath(QStringLiteral("home")).toStdString()),
        cache_("XDG_CACHE_HOME", temp_.filePath(QStringLiteral("cache")).toStdString()) {
    QDir().mkpath(temp_.filePath(QStringLiteral("home")));
    LeaveClips(TolvaneService::DefaultFolder(), earlier);
    MainWindow::Environment environment;
    environment.settingsFile = temp_.filePath(QStringLiteral("KaZiderOD.conf"));
    environment.captureSource = [] { return std::make_unique<IdleCaptureSource>(); };
    environment.tray.trayAvailable = [] { return true; };
    environment.tray.supportsMessages = [] { return false; };
    form = std::make_unique<MainWindow>(environment);
    form->StartUp({});
    form->Jobs().RunUntilIdle();
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>()) {
      if (tabs->accessibleName() == QLatin1String("Memory overview")) pages = tabs;
    }
    UnnamedSheet::Hooks hooks;
    hooks.ask = [this](const QString& question) {
      asked << question;
      return answer;
    };
    hooks.runNameDialog = [this](FingerprintProperties& dialog) {
      shownNames << dialog.NameField()->text();
      shownFiles << dialog.FileField()->text();
      shownDurations << dialog.DurationText()->text();
      if (typeName) typeName(dialog);
    };
    Sheet().SetHooks(std::move(hooks));
  }

  UnnamedSheet& Sheet() const { return *form->Unnamed(); }
  QTreeWidget& List() const { return *Sheet().List(); }
  QString UnnamedCaption() const { return pages->tabText(pages->indexOf(&Sheet())); }
  fs::path FingerprintFolder() const { return form->Settings().Model().FingerprintFolderPath(); }
  fs::path UnnamedFolder() const { return TolvaneService::DefaultFolder() / TolvaneService::kUnnamedFolder; }
  int ClipId(int row) const { return UnnamedSheet::IdOfItem(*List().topLevelItem(row)); }

  // Shows the window with the "Unnamed" sheet up front and the list in the
  // keyboard focus, where the main menu's shortcuts compete for the keys.
  bool ShowWithTheListFocused() {
    form->show();
    if (!QTest::qWaitForWindowActive(form.get())) return false;
    pages->setCurrentWidget(&Sheet());
    List().setFocus(Qt::OtherFocusReason);
    QElapsedTimer waited;
    waited.start();
    while (QApplication::focusWidget() != &List() && waited.elapsed() < 5000) QCoreApplication::processEvents();
    return QApplication::focusWidget() == &List();
  }

  // Closes the next message box when it comes up, noting its text.
  void CloseNextMessageBox() {
    QTimer::singleShot(0, form.get(), [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        messages << box->text();
        box->accept();
      }
    });
  }

  // The user's part in the name dialog; empty: cancel.
  std::function<void(FingerprintProperties&)> typeName;
  QStringList shownNames;
  QStringList shownFiles;
  QStringList shownDurations;
  QStringList asked;
  bool answer = false;
  QStringList messages;

 private:
  QTemporaryDir temp_;
  test_support::ScopedEnv home_;
  test_support::ScopedEnv cache_;

 public:
  std::unique_ptr<MainWindow> form;
  QTabWidget* pages = nullptr;
};

// Types `name` into the dialog and presses "&Ok".
std::function<void(FingerprintProperties&)> Type(const QString& name) {
  return [name](FingerprintProperties& dialog) {
    dialog.NameField()->setText(name);
    dialog.OkButton()->click();
  };
}

}  // namespace

class UnnamedSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void showsEachClipWithItsDurationAndHowOftenItWasHeard() {
    SheetFixture f(TwoClips());
    // Nothing to show before the services come.
    QCOMPARE(f.List().topLevelItemCount(), 0);
    QVERIFY(!f.sheet.PlayButton()->isEnabled());
    QVERIFY(!f.sheet.StopButton()->isEnabled());

    f.sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
    f.Attach();

    QCOMPARE(f.List().headerItem()->text(0), QStringLiteral("Temporary fingerprint name"));
    QCOMPARE(f.List().headerItem()->text(1), QStringLiteral("Duration"));
    QCOMPARE(f.List().headerItem()->text(2), QStringLiteral("Heard"));
    // In the order found, oldest first.
    QCOMPARE(Column(f.List(), UnnamedSheet::kNameColumn),
             (QStringList{"Unnamed 2024-01-01 10:00:00", "Unnamed 2024-01-01 12:30:00"}));
    QCOMPARE(Column(f.List(), UnnamedSheet::kDurationColumn), (QStringList{"0:10", "0:23"}));
    QCOMPARE(Column(f.List(), UnnamedSheet::kHeardColumn), (QStringList{"3", "2"}));
    for (int row = 0; row < 2; ++row) {
      QVERIFY(f.List().topLevelItem(row)->textAlignment(UnnamedSheet::kHeardColumn) & Qt::AlignRight);
    }
    QCOMPARE(f.captions, QStringList{QStringLiteral("Unnamed (2)")});

    // A screen reader hears the whole row on its first cell, and the count
    // with what it counts.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&f.List());
    QVERIFY(list != nullptr && list->tableInterface() != nullptr);
    QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Unnamed"));
    QVERIFY(!list->text(QAccessible::Description).isEmpty());
    QAccessibleTableInterface* table = list->tableInterface();
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 3; ++column) QVERIFY(table->cellAt(row, column) != nullptr);
    }
    QCOMPARE(table->cellAt(0, UnnamedSheet::kNameColumn)->text(QAccessible::Name),
             QStringLiteral("Unnamed 2024-01-01 10:00:00, 0:10, heard 3 times"));
    QCOMPARE(table->cellAt(1, UnnamedSheet::kNameColumn)->text(QAccessible::Name),
             QStringLiteral("Unnamed 2024-01-01 12:30:00, 0:23, heard 2 times"));
    QCOMPARE(table->cellAt(0, UnnamedSheet::kHeardColumn)->text(QAccessible::Name), QStringLiteral("heard 3 times"));

    // The buttons by their names, and the play button once a clip is chosen.
    QCOMPARE(f.sheet.PlayButton()->accessibleName(), QStringLiteral("Play"));
    QCOMPARE(f.sheet.StopButton()->accessibleName(), QStringLiteral("Stop"));
    QVERIFY(!f.sheet.PlayButton()->toolTip().isEmpty());
    QVERIFY(!f.sheet.StopButton()->toolTip().isEmpty());
    QVERIFY(!f.sheet.PlayButton()->isEnabled());
    SelectRow(f.List(), 1);
    QVERIFY(f.sheet.PlayButton()->isEnabled());
    QVERIFY(!f.sheet.StopButton()->isEnabled());
  }

  void aRefreshKeepsTheSelectionOnItsClip() {
    SheetFixture f(ThreeClips());
    f.Attach();
    SelectRow(f.List(), 2);
    const int chosen = UnnamedSheet::IdOfItem(*f.List().currentItem());

    // A clip above it goes: the chosen one moves up a row and stays chosen.
    f.service->DeleteClip(UnnamedSheet::IdOfItem(*f.List().topLevelItem(0)));
    QCOMPARE(Column(f.List(), UnnamedSheet::kNameColumn),
             (QStringList{"Unnamed 2024-01-01 12:30:00", "Unnamed 2024-01-02 08:15:00"}));
    QCOMPARE(SelectedName(f.List()), QStringLiteral("Unnamed 2024-01-02 08:15:00"));
    QCOMPARE(UnnamedSheet::IdOfItem(*f.List().currentItem()), chosen);
    QVERIFY(f.sheet.PlayButton()->isEnabled());

    // Read again with nothing changed: the same rows, the same choice.
    f.sheet.Refresh();
    QCOMPARE(f.List().topLevelItemCount(), 2);
    QCOMPARE(SelectedName(f.List()), QStringLiteral("Unnamed 2024-01-02 08:15:00"));

    // The chosen clip itself goes: its neighbour is chosen, as in any list
    // after a deletion, and the buttons follow.
    f.service->DeleteClip(chosen);
    QCOMPARE(Column(f.List(), UnnamedSheet::kNameColumn), QStringList{QStringLiteral("Unnamed 2024-01-01 12:30:00")});
    QCOMPARE(SelectedName(f.List()), QStringLiteral("Unnamed 2024-01-01 12:30:00"));
    QVERIFY(f.sheet.PlayButton()->isEnabled());
    // The last one goes: nothing to choose, nothing to play.
    f.service->DeleteClip(UnnamedSheet::IdOfItem(*f.List().topLevelItem(0)));
    QCOMPARE(f.List().topLevelItemCount(), 0);
    QVERIFY(!f.sheet.PlayButton()->isEnabled());
    QVERIFY(!f.sheet.DeleteAction().isEnabled());
    QCOMPARE(f.captions, (QStringList{"Unnamed (3)", "Unnamed (2)", "Unnamed (1)", "Unnamed (0)"}));
  }

  void aClipFoundWhileShownIsAddedAndAnnounced() {
    SheetFixture f(TwoClips());
    f.sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
    f.Attach();
    SelectRow(f.List(), 0);
    SettingsModel model{QStringLiteral("/nonexistent-home")};
    model.tolvane = true;
    f.service->Apply(model);
    StepFeeder feeder(*f.service);
    feeder.Noise(10);
    feeder.Clip();
    feeder.Noise(40);
    feeder.Clip();
    feeder.Noise(20);
    f.Settle();

    QCOMPARE(f.List().topLevelItemCount(), 3);
    const QString found = f.List().topLevelItem(2)->text(UnnamedSheet::kNameColumn);
    QVERIFY2(QRegularExpression(QStringLiteral("^Unnamed \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")).match(found).hasMatch(),
             qPrintable(found));
    QCOMPARE(f.List().topLevelItem(2)->text(UnnamedSheet::kHeardColumn), QStringLiteral("2"));
    QCOMPARE(SelectedName(f.List()), QStringLiteral("Unnamed 2024-01-01 10:00:00"));
    QCOMPARE(f.captions, (QStringList{"Unnamed (2)", "Unnamed (3)"}));

    // Each cell of the new row is told as a new object, and no other row.
    std::vector<Told> created = f.TellsOf(QAccessible::ObjectCreated);
    // The first two rows came with the list read at the start.
    QCOMPARE(static_cast<int>(created.size()), 3 * 3);
    created.erase(created.begin(), created.begin() + 6);
    QStringList names;
    for (const Told& told : created) names << told.name;
    QCOMPARE(names.size(), 3);
    QVERIFY2(names[0].startsWith(found + QStringLiteral(", 0:0")) && names[0].endsWith(QStringLiteral(", heard 2 times")),
             qPrintable(names[0]));
    QCOMPARE(names[2], QStringLiteral("heard 2 times"));
  }

  void eachWayOfPlayingStartsTheSelectedPreview_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Play button") << QStringLiteral("button");
    QTest::newRow("Enter") << QStringLiteral("enter");
    QTest::newRow("double click") << QStringLiteral("double click");
    QTest::newRow("context menu") << QStringLiteral("menu");
  }

  // The preview file is gone: the play starts and ends with the reason,
  // which goes to the activity list as an error, and the buttons come back.
  void eachWayOfPlayingStartsTheSelectedPreview() {
    QFETCH(QString, way);
    SheetFixture f(TwoClips());
    f.Attach();
    f.sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.sheet));
    SelectRow(f.List(), 1);
    const fs::path preview = f.PreviewOf(1);
    QVERIFY(fs::remove(preview));
    QSignalSpy stopped(f.sheet.Playback(), &PreviewPlayback::stopped);

    if (way == QLatin1String("button")) {
      f.sheet.PlayButton()->click();
    } else if (way == QLatin1String("enter")) {
      QTest::keyClick(&f.List(), Qt::Key_Return);
    } else if (way == QLatin1String("double click")) {
      // On the other row first: the double click chooses its row itself.
      SelectRow(f.List(), 0);
      const QPoint at = f.List().visualItemRect(f.List().topLevelItem(1)).center();
      // A double click is the second click of a pair.
      QTest::mouseClick(f.List().viewport(), Qt::LeftButton, {}, at);
      QTest::mouseDClick(f.List().viewport(), Qt::LeftButton, {}, at);
    } else {
      f.sheet.ContextMenu().aboutToShow();
      f.sheet.PlayAction().trigger();
    }
    QVERIFY(f.sheet.Playback()->Playing());
    QVERIFY(f.sheet.StopButton()->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 10000);
    QVERIFY(!f.sheet.StopButton()->isEnabled());
    QVERIFY(f.sheet.PlayButton()->isEnabled());
    const std::vector<std::string> errors = f.ErrorLines();
    QCOMPARE(static_cast<int>(errors.size()), 1);
    QVERIFY2(errors[0].rfind("Could not play \"" + preview.string() + "\": ", 0) == 0, errors[0].c_str());
  }

  void previewsPlayAndStopOnASoundServer() {
    if (!PulseaudioInstalled()) QSKIP("pulseaudio is not installed");
    std::unique_ptr<test_support::PulseServer> server;
    try {
      server = std::make_unique<test_support::PulseServer>();
    } catch (const std::exception& e) {
      QFAIL(e.what());
    }
    // The sheet's own playback, on the default output: the server's null sink.
    SheetFixture f(TwoClips());
    f.Attach();
    QSignalSpy started(f.sheet.Playback(), &PreviewPlayback::started);
    QSignalSpy stopped(f.sheet.Playback(), &PreviewPlayback::stopped);
    SelectRow(f.List(), 0);

    f.sheet.PlayButton()->click();
    QVERIFY(f.sheet.StopButton()->isEnabled());
    QTRY_COMPARE(started.count(), 1);
    QVERIFY(f.sheet.StopButton()->isEnabled());
    f.sheet.StopButton()->click();
    QVERIFY(!f.sheet.StopButton()->isEnabled());
    QTRY_COMPARE(stopped.count(), 1);
    QCOMPARE(stopped.at(0).at(0).toString(), QString());

    // A second preview plays to its end (a second of sound) by itself.
    SelectRow(f.List(), 1);
    f.sheet.PlayButton()->click();
    QVERIFY(f.sheet.StopButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 2, 15000);
    QCOMPARE(stopped.at(1).at(0).toString(), QString());
    QCOMPARE(started.count(), 2);
    QVERIFY(!f.sheet.StopButton()->isEnabled());
    QVERIFY(f.ErrorLines().empty());
  }

  void theContextMenuOffersPlayRenameAndDeleteForTheSelection() {
    SheetFixture f(TwoClips());
    f.Attach();
    QStringList texts;
    for (const QAction* action : f.sheet.ContextMenu().actions()) texts << action->text();
    QCOMPARE(texts, (QStringList{"&Play preview", "&Rename...", "&Delete"}));
    for (QAction* action : {&f.sheet.PlayAction(), &f.sheet.RenameAction(), &f.sheet.DeleteAction()}) {
      QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
    }

    // Shift+F10 opens it on the chosen clip, as the Menu key does.
    ContextMenuKey::Install();
    f.sheet.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.sheet));
    SelectRow(f.List(), 0);
    f.List().setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&f.List()));
    QTest::keyClick(&f.List(), Qt::Key_F10, Qt::ShiftModifier);
    QTRY_VERIFY(f.sheet.ContextMenu().isVisible());
    for (QAction* action : {&f.sheet.PlayAction(), &f.sheet.RenameAction(), &f.sheet.DeleteAction()}) {
      QVERIFY2(action->isEnabled(), qPrintable(action->text()));
    }
    f.sheet.ContextMenu().close();
  }

  void f2NamesTheClipIntoTheFingerprintFolder() {
    WindowFixture w(TwoClips());
    QTRY_COMPARE(w.List().topLevelItemCount(), 2);
    QCOMPARE(w.UnnamedCaption(), QStringLiteral("Unnamed (2)"));
    const QString temporary = QStringLiteral("Unnamed 2024-01-01 10:00:00");
    // Loaded as unnamed fingerprints: not in the "Sound clips" list.
    QVERIFY(w.form->Library()->SongList().FindByName(temporary.toStdString()) >= 0);
    QCOMPARE(w.form->Clips()->topLevelItemCount(), 0);
    std::vector<Told> told;
    w.Sheet().SetAccessibilityUpdater([&told](QAccessibleEvent& event) {
      told.push_back({event.type(), event.object(), event.child(), {}});
    });

    QVERIFY(w.ShowWithTheListFocused());
    SelectRow(w.List(), 0);
    w.typeName = Type(QStringLiteral("Station - Jingle"));
    QTest::keyClick(&w.List(), Qt::Key_F2);
    w.form->Jobs().RunUntilIdle();

    // The dialog came prefilled with the temporary name, its file and length.
    QCOMPARE(w.shownNames, QStringList{temporary});
    QCOMPARE(w.shownFiles,
             QStringList{QString::fromStdString((w.UnnamedFolder() / "Unnamed 2024-01-01 10_00_00.kaf").string())});
    QCOMPARE(w.shownDurations, QStringList{QStringLiteral("0:10")});

    const fs::path named = w.FingerprintFolder() / "Station - Jingle.kaf";
    QVERIFY(fs::is_regular_file(named));
    QCOMPARE(QString::fromStdString(ReadFingerprintFile(named)->Name()), QStringLiteral("Station - Jingle"));
    QVERIFY(!fs::exists(w.UnnamedFolder() / "Unnamed 2024-01-01 10_00_00.kaf"));
    QVERIFY(!fs::exists(w.UnnamedFolder() / "Unnamed 2024-01-01 10_00_00.flac"));
    QCOMPARE(Column(w.List(), UnnamedSheet::kNameColumn), QStringList{QStringLiteral("Unnamed 2024-01-01 12:30:00")});
    QCOMPARE(w.UnnamedCaption(), QStringLiteral("Unnamed (1)"));
    // The tab's new text is told to screen readers.
    const int page = w.pages->indexOf(&w.Sheet());
    const bool captionTold = std::any_of(told.begin(), told.end(), [&](const Told& t) {
      return t.type == QAccessible::NameChanged && t.object == w.pages->tabBar() && t.child == page;
    });
    QVERIFY(captionTold);
    // Named now: in the "Sound clips" list, the unnamed one out of memory.
    QCOMPARE(Column(*w.form->Clips(), SoundClipsList::kNameColumn), QStringList{QStringLiteral("Station - Jingle")});
    QCOMPARE(w.pages->tabText(0), QStringLiteral("Sound clips (1)"));
    QCOMPARE(w.form->Library()->SongList().FindByName(temporary.toStdString()), -1);
  }

  void aRefusedNameOpensTheDialogAgainWithWhatWasTyped() {
    WindowFixture w(TwoClips());
    QTRY_COMPARE(w.List().topLevelItemCount(), 2);
    // A file of that name lies in the fingerprint folder already.
    fs::create_directories(w.FingerprintFolder());
    const fs::path taken = w.FingerprintFolder() / "Taken.kaf";
    { std::ofstream(taken, std::ios::binary) << "not to be replaced"; }
    const std::vector<char> takenBytes = Bytes(taken);

    QVERIFY(w.ShowWithTheListFocused());
    SelectRow(w.List(), 1);
    int opened = 0;
    w.typeName = [&](FingerprintProperties& dialog) {
      ++opened;
      if (opened == 1) {
        w.CloseNextMessageBox();
        Type(QStringLiteral("Taken"))(dialog);
      } else {
        Type(QStringLiteral("Taken too"))(dialog);
      }
    };
    QTest::keyClick(&w.List(), Qt::Key_F2);
    QTRY_COMPARE(opened, 2);
    w.form->Jobs().RunUntilIdle();

    QCOMPARE(w.messages, QStringList{QStringLiteral("Error: Could not rename fingerprint file.")});
    QCOMPARE(w.shownNames, (QStringList{"Unnamed 2024-01-01 12:30:00", "Taken"}));
    QCOMPARE(Bytes(taken), takenBytes);
    QVERIFY(fs::is_regular_file(w.FingerprintFolder() / "Taken too.kaf"));
    QCOMPARE(Column(w.List(), UnnamedSheet::kNameColumn), QStringList{QStringLiteral("Unnamed 2024-01-01 10:00:00")});
    QCOMPARE(Column(*w.form->Clips(), SoundClipsList::kNameColumn), QStringList{QStringLiteral("Taken too")});
  }

  void cancellingTheNameDialogNamesNothing() {
    WindowFixture w(TwoClips());
    QTRY_COMPARE(w.List().topLevelItemCount(), 2);
    SelectRow(w.List(), 0);
    w.typeName = [](FingerprintProperties& dialog) {
      dialog.NameField()->setText(QStringLiteral("Never"));
      dialog.CancelButton()->click();
    };
    w.Sheet().RenameAction().trigger();
    w.form->Jobs().RunUntilIdle();
    QCOMPARE(w.shownNames.size(), 1);
    QVERIFY(!fs::exists(w.FingerprintFolder() / "Never.kaf"));
    QCOMPARE(w.List().topLevelItemCount(), 2);
  }

  void deleteAsksFirstAndRemovesTheClipOnYes() {
    WindowFixture w(TwoClips());
    QTRY_COMPARE(w.List().topLevelItemCount(), 2);
    const fs::path fingerprint = w.UnnamedFolder() / "Unnamed 2024-01-01 12_30_00.kaf";
    const fs::path preview = w.UnnamedFolder() / "Unnamed 2024-01-01 12_30_00.flac";
    QVERIFY(fs::is_regular_file(fingerprint) && fs::is_regular_file(preview));
    QVERIFY(w.ShowWithTheListFocused());
    SelectRow(w.List(), 1);

    // No keeps it.
    w.answer = false;
    QTest::keyClick(&w.List(), Qt::Key_Delete);
    w.form->Jobs().RunUntilIdle();
    QCOMPARE(w.asked, QStringList{QStringLiteral("Permanently remove this unnamed fingerprint?\n"
                                                 "\"Unnamed 2024-01-01 12:30:00\"")});
    QCOMPARE(w.List().topLevelItemCount(), 2);
    QVERIFY(fs::is_regular_file(fingerprint) && fs::is_regular_file(preview));

    // Yes, from the context menu, takes its row, its files and its fingerprint.
    w.answer = true;
    w.Sheet().ContextMenu().aboutToShow();
    w.Sheet().DeleteAction().trigger();
    w.form->Jobs().RunUntilIdle();
    QCOMPARE(w.asked.size(), 2);
    QCOMPARE(w.asked[1], w.asked[0]);
    QCOMPARE(Column(w.List(), UnnamedSheet::kNameColumn), QStringList{QStringLiteral("Unnamed 2024-01-01 10:00:00")});
    QCOMPARE(w.UnnamedCaption(), QStringLiteral("Unnamed (1)"));
    QVERIFY(!fs::exists(fingerprint));
    QVERIFY(!fs::exists(preview));
    QCOMPARE(w.form->Library()->SongList().FindByName("Unnamed 2024-01-01 12:30:00"), -1);
    QCOMPARE(w.form->Clips()->topLevelItemCount(), 0);
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::UnnamedSheetTest)
#include "unnamed_sheet_test.moc"
