/*
 * Renders the icons of the set to images and judges them by their pixels: each must have both
 * drawing sizes, cover a middling share of its square and differ from the others. ImageAt brings
 * each icon into one pixel format, on which InkShare and the pairwise comparison work. The last
 * test leaves pixels aside and checks which icon an index or a kind gives, and that indices out of
 * range give a null icon.
 */
#include "ui/kind_icons.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>

namespace kaz::ui {
namespace {

QImage ImageAt(const QIcon& icon, int size) {
  return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Share of the pixels that are at least half opaque.
double InkShare(const QImage& image) {
  int ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) >= 128) ++ink;
    }
  }
  return static_cast<double>(ink) / (image.width() * image.height());
}

}  // namespace

class KindIconsTest : public QObject {
  Q_OBJECT

 private slots:
  void everyIconHasASmallAndALargeDrawing() {
    const KindIcons icons;
    for (int i = 0; i < KindIcons::kCount; ++i) {
      // Asked before rendering, because pixmap() would scale a larger drawing down and so hide a
      // missing small one.
      const QList<QSize> sizes = icons.KindIcon(i).availableSizes();
      QVERIFY2(sizes.contains(QSize(16, 16)), qPrintable(QString::number(i)));
      QVERIFY2(sizes.contains(QSize(32, 32)), qPrintable(QString::number(i)));
      for (const int size : {16, 32}) {
        const QImage image = ImageAt(icons.KindIcon(i), size);
        QCOMPARE(image.size(), QSize(size, size));
        // A mark on a transparent ground: something drawn, not a filled
        // square.
        const double ink = InkShare(image);
        QVERIFY2(ink > 0.1 && ink < 0.9, qPrintable(QStringLiteral("icon %1 at %2: %3").arg(i).arg(size).arg(ink)));
      }
    }
  }

  void theIconsCanBeToldApart() {
    const KindIcons icons;
    for (int a = 0; a < KindIcons::kCount; ++a) {
      for (int b = a + 1; b < KindIcons::kCount; ++b) {
        QVERIFY2(ImageAt(icons.KindIcon(a), 16) != ImageAt(icons.KindIcon(b), 16),
                 qPrintable(QStringLiteral("icons %1 and %2").arg(a).arg(b)));
      }
    }
  }

  void kindsIndexTheirIcons() {
    const KindIcons icons;
    // Copies of one icon share a cache key, so equal keys mean the same icon and not merely a
    // similar picture.
    QCOMPARE(icons.KindIcon(ActivityKind::Error).cacheKey(), icons.KindIcon(4).cacheKey());
    QCOMPARE(icons.KindIcon(ActivityKind::HistoryEntry).cacheKey(), icons.KindIcon(5).cacheKey());
    QVERIFY(icons.KindIcon(-1).isNull());
    QVERIFY(icons.KindIcon(KindIcons::kCount).isNull());
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::KindIconsTest)
#include "kind_icons_test.moc"
