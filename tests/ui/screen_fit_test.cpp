// The windows on a small, highly scaled screen: 1280x1024 pixels at the scale
// that KAZ_TEST_SCALE gives (2 unless set; the toolkit then sees 640x512).
// Every window opens inside the screen's free area and not larger than it;
// the preferences keep their rows apart however small they are made, and
// their "&Ok" and "&Cancel" stay reachable.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/idle_capture_source.h"
#include "preferences_fixture.h"
#include "ui/about_dialog.h"
#include "ui/event_options_dialog.h"
#include "ui/fingerprint_properties.h"
#include "ui/first_steps_tip.h"
#include "ui/hour_strip.h"
#include "ui/jump_to_fingerprint.h"
#include "ui/kind_icons.h"
#include "ui/main_window.h"
#include "ui/sound_clips_list.h"
#include "ui/widget_wait_dialog.h"
#include "ui/window_fitter.h"

namespace kaz::ui {
namespace {

QString Describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Recomputed on each call, and in the toolkit's scaled units, the same units as the widget
// rectangles it is compared with.
QRect FreeArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// The widget's rectangle on the screen.
QRect OnScreen(const QWidget& widget) { return {widget.mapToGlobal(QPoint(0, 0)), widget.size()}; }

// A macro and not a function, because QVERIFY2 returns from the function it stands in: a failure
// thus ends the test itself, and the message quotes the checked expression. A rectangle that
// touches the edges or fills the whole free area passes.
#define VERIFY_INSIDE_SCREEN(rect)                                                                     \
  QVERIFY2(FreeArea().contains(rect), qPrintable(QStringLiteral(#rect " is ") + Describe(rect) +       \
                                                 QStringLiteral(", the free area ") + Describe(FreeArea())))

// The page of the preferences' tab: what holds their groups.
QWidget* PreferencesPage(const QWidget& dialog) {
  for (QGroupBox* group : dialog.findChildren<QGroupBox*>()) {
    // The group is found by its title, so renaming it in the dialog makes this return null.
    if (group->title() == QLatin1String("Folders and Files")) return group->parentWidget();
  }
  // Callers check for null before they use the page.
  return nullptr;
}

// The controls on a page, none of which may cover another.
QList<QWidget*> PageControls(const QWidget& page) {
  QList<QWidget*> controls;
  // The search is recursive, so controls inside the page's groups are found too.
  for (QWidget* widget : page.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QLabel*>(widget) || qobject_cast<QComboBox*>(widget) ||
                         qobject_cast<QCheckBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                         qobject_cast<QPushButton*>(widget) || qobject_cast<QListWidget*>(widget) ||
                         qobject_cast<HourStrip*>(widget);
    // Visibility is asked relative to the page: a control scrolled out of view still counts, one
    // hidden explicitly does not. The window comparison leaves out descendants that live in a
    // window of their own, such as a combo box's open list.
    if (control && widget->isVisibleTo(&page) && widget->window() == page.window()) controls << widget;
  }
  return controls;
}

bool IsAncestor(const QWidget* ancestor, const QWidget* widget) {
  // Starts at the parent, so a widget is not its own ancestor.
  for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (w == ancestor) return true;
  }
  return false;
}

// Fails with the first two controls of the page that overlap.
void VerifyNoControlsOverlap(const QWidget& page) {
  const QList<QWidget*> controls = PageControls(page);
  // With an empty list the loops below would compare nothing and pass. At least 21 controls are
  // needed, which gives 210 pairs.
  QVERIFY(controls.size() > 20);
  for (int i = 0; i < controls.size(); ++i) {
    // Starting after i compares each pair once and no control with itself.
    for (int j = i + 1; j < controls.size(); ++j) {
      const QWidget* a = controls[i];
      const QWidget* b = controls[j];
      // A child lies within its parent by design, such as the line edit inside an editable combo
      // box, so such a pair is no overlap.
      if (IsAncestor(a, b) || IsAncestor(b, a)) continue;
      // Controls in different groups have different parents, so their own geometry is not
      // comparable; both are mapped to the page first. Neighbours may touch: x 0 to 9 and x 10 to
      // 19 do not intersect.
      const QRect ra(a->mapTo(&page, QPoint(0, 0)), a->size());
      const QRect rb(b->mapTo(&page, QPoint(0, 0)), b->size());
      // Adds a label's text, which tells labels apart even where they have no object name.
      const auto name = [](const QWidget* w) {
        const auto* label = qobject_cast<const QLabel*>(w);
        return w->objectName() + (label != nullptr ? QStringLiteral(" \"%1\"").arg(label->text()) : QString());
      };
      QVERIFY2(!ra.intersects(rb), qPrintable(name(a) + QStringLiteral(" ") + Describe(ra) + QStringLiteral(" overlaps ") +
                                              name(b) + QStringLiteral(" ") + Describe(rb)));
    }
  }
}

}  // namespace

// Relies on main() having set up the screen and the scale before the application was created. Each
// test builds its own windows, waits until they are exposed and only then measures them, since
// positions and sizes are settled by showing.
class ScreenFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Installed once, before any test shows a window.
    WindowFitter::Install();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Read back from what main() set, so the expected size follows the scale: 2 gives 640x512, and
    // 1.5 gives 853x683 after rounding.
    const double scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
    QCOMPARE(screen.width(), qRound(1280 / scale));
    QCOMPARE(screen.height(), qRound(1024 / scale));
  }

  void mainWindowOpensInsideTheScreen() {
    // Declared before the window, so the directory is removed only after the window is destroyed.
    QTemporaryDir settings;
    MainWindow::Environment environment;
    environment.settingsFile = settings.filePath(QStringLiteral("KaZiderOD.conf"));
    // An earlier run's fingerprint folder with a fingerprint: no first-steps
    // tip opens over the window.
    QDir().mkpath(settings.filePath(QStringLiteral("prints")));
    QFile(settings.filePath(QStringLiteral("prints/clip.kaf"))).open(QIODevice::WriteOnly);
    // The temporary QSettings writes its value to the file when it is destroyed at the end of this
    // statement, before the window is created on that file.
    QSettings(environment.settingsFile, QSettings::IniFormat)
        .setValue(QStringLiteral("FpFolder"), settings.filePath(QStringLiteral("prints/")));
    environment.captureSource = [] { return std::make_unique<IdleCaptureSource>(); };
    environment.tray.trayAvailable = [] { return true; };
    MainWindow window(environment);
    window.StartUp({});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The frame geometry includes any title bar and borders, which the window's own geometry
    // leaves out.
    VERIFY_INSIDE_SCREEN(window.frameGeometry());
    VERIFY_INSIDE_SCREEN(OnScreen(*window.menuBar()));
  }

  void preferencesOpenInsideTheScreen() {
    test::PreferencesFixture fixture;
    PreferencesDialog& dialog = fixture.Shown();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    VERIFY_INSIDE_SCREEN(dialog.frameGeometry());
    for (const char* button : {"Button1", "Button2"}) {
      VERIFY_INSIDE_SCREEN(OnScreen(fixture.Find<QPushButton>(button)));
    }
    QWidget* page = PreferencesPage(dialog);
    QVERIFY(page != nullptr);
    VerifyNoControlsOverlap(*page);
  }

  // Made as small as it allows, the dialog still fits the screen, and its
  // rows scroll rather than run into each other.
  void preferencesKeepTheirRowsApartAtTheirSmallest() {
    test::PreferencesFixture fixture;
    PreferencesDialog& dialog = fixture.Shown();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY2(dialog.minimumSize().width() <= FreeArea().width() && dialog.minimumSize().height() <= FreeArea().height(),
             qPrintable(QStringLiteral("minimum %1x%2").arg(dialog.minimumSize().width()).arg(dialog.minimumSize().height())));
    dialog.resize(dialog.minimumSize());
    // A resize may take effect later, so the size is waited for; the events processed next let
    // pending layout work finish before positions are read.
    QTRY_COMPARE(dialog.size(), dialog.minimumSize());
    QCoreApplication::processEvents();
    QWidget* page = PreferencesPage(dialog);
    QVERIFY(page != nullptr);
    VerifyNoControlsOverlap(*page);
    for (const char* button : {"Button1", "Button2"}) {
      QVERIFY(fixture.Find<QPushButton>(button).isVisible());
      VERIFY_INSIDE_SCREEN(OnScreen(fixture.Find<QPushButton>(button)));
    }
  }

  // At the toolkit's own scale the preferences need no scrolling on a
  // 1100x800 screen: their whole page shows at the size they ask for, with
  // room for a title bar.
  void preferencesFitASmallScreenWithoutScrollingAtScaleOne() {
    // The default run at scale 2 skips this test.
    if (qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() != 1.0) QSKIP("the 1x run checks this");
    constexpr int kTitleBar = 40;
    test::PreferencesFixture fixture;
    PreferencesDialog& dialog = fixture.Shown();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QSize wanted = dialog.sizeHint();
    // A size hint up to 760 high passes, as the title bar takes the other 40.
    QVERIFY2(wanted.width() <= 1100 && wanted.height() + kTitleBar <= 800,
             qPrintable(QStringLiteral("size hint %1x%2").arg(wanted.width()).arg(wanted.height())));
    dialog.resize(wanted);
    QTRY_COMPARE(dialog.size(), wanted);
    QCoreApplication::processEvents();
    auto* area = dialog.findChild<QScrollArea*>();
    QVERIFY(area != nullptr);
    QVERIFY(!area->verticalScrollBar()->isVisible());
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QWidget* page = PreferencesPage(dialog);
    QVERIFY(page != nullptr);
    VerifyNoControlsOverlap(*page);
  }

  // The test below runs once for each row. A name added here needs its own branch there, or it
  // falls to the last one and opens the message box again.
  void everyDialogOpensInsideTheScreen_data() {
    QTest::addColumn<QString>("dialog");
    for (const char* name : {"About", "First steps", "Event Options", "Please wait", "Fingerprint Properties",
                             "Jump to fingerprint", "Message box"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }

  void everyDialogOpensInsideTheScreen() {
    QFETCH(QString, dialog);
    // Declared before the window, so both outlive the dialog that is given the list.
    KindIcons icons;
    SoundClipsList clips(icons);
    std::unique_ptr<QWidget> window;
    if (dialog == QLatin1String("About")) {
      window = std::make_unique<AboutDialog>();
    } else if (dialog == QLatin1String("First steps")) {
      window = std::make_unique<FirstStepsTip>();
    } else if (dialog == QLatin1String("Event Options")) {
      window = std::make_unique<EventOptionsDialog>();
    } else if (dialog == QLatin1String("Please wait")) {
      window = std::make_unique<WidgetWaitDialog>(nullptr);
    } else if (dialog == QLatin1String("Fingerprint Properties")) {
      auto properties = std::make_unique<FingerprintProperties>();
      // A path of 224 characters: a dialog that widened to show it whole would not fit the screen.
      properties->SetFileName(QStringLiteral("/home/someone/Music/") + QString(200, QLatin1Char('x')) +
                              QStringLiteral(".kaf"));
      // Held by its own type until here, because SetFileName cannot be called through a QWidget
      // pointer.
      window = std::move(properties);
    } else if (dialog == QLatin1String("Jump to fingerprint")) {
      window = std::make_unique<JumpToFingerprint>(clips, QStringLiteral("d"));
    } else {
      window = std::make_unique<QMessageBox>(
          QMessageBox::Warning, QStringLiteral("KaZiderOD"),
          QStringLiteral("The settings could not be written to \"/home/someone/.config/KaZiderOD/KaZiderOD.conf\". "
                         "Please check that the folder exists and that you may write to it."));
    }
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    VERIFY_INSIDE_SCREEN(window->frameGeometry());
  }
};

}  // namespace kaz::ui

// The screen is chosen before the application starts.
int main(int argc, char* argv[]) {
  const QByteArray scale = qEnvironmentVariableIsSet("KAZ_TEST_SCALE") ? qgetenv("KAZ_TEST_SCALE") : QByteArray("2");
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screen.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return 1;
  // The screen itself adds no scaling, with a ratio of 1 and equal DPI values, so QT_SCALE_FACTOR
  // alone decides the scale.
  file.write(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1280, "height": 1024,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  // Closing flushes the text to disk, where the platform plugin reads it when the application is
  // created.
  file.close();
  // Both variables are read while QApplication is constructed; set later, they would have no
  // effect on the screen.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
  qputenv("QT_SCALE_FACTOR", scale);
  QApplication application(argc, argv);
  kaz::ui::ScreenFitTest test;
  // The exit code is zero only when no test failed.
  return QTest::qExec(&test, argc, argv);
}

#include "screen_fit_test.moc"
