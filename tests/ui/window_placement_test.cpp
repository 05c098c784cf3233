// Where a window may open: its frame cut to the screen's free area and moved
// into it, never below its minimum; a window that still does not fit sits at
// the area's top left, where its title bar and menus are.
#include <QtTest>

#include "ui/window_placement.h"

namespace kaz::ui {

class WindowPlacementTest : public QObject {
  Q_OBJECT

 private slots:
  void fitIntoArea_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");
    const QRect desk(0, 0, 1280, 1024);
    // A panel on top and one on the left take part of the screen.
    const QRect paneled(48, 32, 1232, 992);
    // 1280x1024 at twice the scale, as the toolkit sees it.
    const QRect doubled(0, 0, 640, 512);
    QTest::newRow("fits: unchanged") << QRect(100, 80, 833, 695) << QSize(640, 400) << desk << QRect(100, 80, 833, 695);
    QTest::newRow("off the right and the bottom: moved in")
        << QRect(900, 800, 400, 300) << QSize() << desk << QRect(880, 724, 400, 300);
    QTest::newRow("off the left and the top: moved in")
        << QRect(-194, -184, 400, 300) << QSize() << desk << QRect(0, 0, 400, 300);
    QTest::newRow("under a panel: moved below it")
        << QRect(10, 0, 400, 300) << QSize() << paneled << QRect(48, 32, 400, 300);
    QTest::newRow("main window at 2x: the whole area")
        << QRect(-97, -92, 833, 695) << QSize(640, 467) << doubled << QRect(0, 0, 640, 512);
    QTest::newRow("preferences at 2x: cut to the area")
        << QRect(0, 0, 804, 619) << QSize(220, 180) << doubled << QRect(0, 0, 640, 512);
    QTest::newRow("taller only: height cut, left kept")
        << QRect(100, 50, 300, 700) << QSize() << doubled << QRect(100, 0, 300, 512);
    QTest::newRow("minimum larger than the area: kept, at the top left")
        << QRect(300, 300, 700, 600) << QSize(700, 600) << doubled << QRect(0, 0, 700, 600);
    QTest::newRow("paneled area, too large: at the area's corner")
        << QRect(0, 0, 2000, 2000) << QSize() << paneled << paneled;
  }

  void fitIntoArea() {
    QFETCH(QRect, frame);
    QFETCH(QSize, minimum);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(FitIntoArea(frame, minimum, area), fitted);
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::WindowPlacementTest)
#include "window_placement_test.moc"
