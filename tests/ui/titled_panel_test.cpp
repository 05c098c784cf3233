// The collapsible title panel: its expanded/collapsed rules, its corner
// images against the sub-sample formula worked out here pixel by pixel, the
// drawn title, and toggling by mouse and keyboard.
#include <QAccessible>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/titled_panel.h"
#include "ui/toolkit_style.h"

using kaz::ui::TitledPanel;
using kaz::ui::ToolkitColor;

namespace {

// Tests a title panel that folds down to its title bar, driving it through its public methods,
// synthetic mouse and key events, and screenshots taken with grab(). Most tests build their own
// panel, set handlers that count, act on it and then compare height, counts or pixels. The helpers
// above the test class work out the expected colours on their own, so the drawn corners and
// gradient are checked against separate arithmetic. Functions ending in _data fill the rows for
// the test of the same name, which QTest then runs once per row.
struct Counters {
  int expands = 0;
  int collapses = 0;
};

// Handlers that count, and fold the panel as an owner would.
void Fold(TitledPanel& panel, Counters& counters) {
  // Collapse() only raises the event; the folding happens here, in CollapseNow(). The lambdas
  // refer to the caller's panel and counters, so both must still exist whenever an event is
  // raised.
  panel.SetOnCollapse([&] {
    ++counters.collapses;
    panel.CollapseNow();
  });
  panel.SetOnExpand([&] {
    ++counters.expands;
    panel.ExpandNow();
  });
}

// Rows in the corner test fill this by position, so the order left, right, body, background, frame
// must not change without changing them too.
struct CornerColours {
  QColor left, right, body, background, frame;
};

// One pixel of a rounded corner: nine sub-samples, each classified by its
// squared distance from the circle's centre. Along an axis where the arc
// lies at the low end the distance counts from the far edge of the image.
QRgb ExpectedRounded(int r, int x, int y, bool arcLeft, bool arcTop, const QColor& fill, const QColor& outer,
                     const QColor& frame) {
  // Distances are in sub-samples, so the radius is 3 * r. The ring between 3r - 3 and 3r is three
  // sub-samples, or one pixel, wide. Sub-samples of one pixel lie at most about 2.83 apart, so no
  // pixel mixes fill and outer directly.
  int inside = 0, outside = 0, ring = 0;
  for (int k = 0; k < 3; ++k) {
    for (int l = 0; l < 3; ++l) {
      const int u = 3 * x + l;
      const int v = 3 * y + k;
      // u and v run from 0 to 3r - 1 over the image. With the arc on the left, u = 0 is the
      // farthest column from the centre, hence the mirrored count. For r = 3, u = 0 gives du = 8
      // and u = 8 gives du = 0.
      const int du = arcLeft ? 3 * r - 1 - u : u;
      const int dv = arcTop ? 3 * r - 1 - v : v;
      const int d = du * du + dv * dv;
      // Both limits belong to the ring: a sub-sample at exactly (3r - 3)² or 9r² counts as frame.
      // For r = 3 that is 36 to 81 inclusive.
      if (d < (3 * r - 3) * (3 * r - 3))
        ++inside;
      else if (d > 9 * r * r)
        ++outside;
      else
        ++ring;
    }
  }
  // Each share is rounded by itself before the sum, which can differ from rounding once. Four
  // inside samples of 200 and five ring samples of 100 give 89 + 56 = 145, while the unrounded sum
  // 144.4 would give 144.
  const auto mix = [&](int f, int o, int fr) {
    const double sum = std::round(inside / 9.0 * f) + std::round(outside / 9.0 * o) + std::round(ring / 9.0 * fr);
    return std::min(255, static_cast<int>(sum));
  };
  return qRgb(mix(fill.red(), outer.red(), frame.red()), mix(fill.green(), outer.green(), frame.green()),
              mix(fill.blue(), outer.blue(), frame.blue()));
}

// Chooses arc direction and colours for each image number. 0 to 3 round the title's end colours
// against the background; 4 and 5 round them against the body, with a straight frame line on the
// outer column; 6 and 7 round the body against the background. 8 and 9 have no arc, just a frame
// line along the bottom and the outer side.
QRgb ExpectedCorner(int k, int r, int x, int y, const CornerColours& c) {
  const QRgb frame = c.frame.rgb();
  switch (k) {
    case 0: return ExpectedRounded(r, x, y, true, true, c.left, c.background, c.frame);
    case 1: return ExpectedRounded(r, x, y, false, true, c.right, c.background, c.frame);
    case 2: return ExpectedRounded(r, x, y, true, false, c.left, c.background, c.frame);
    case 3: return ExpectedRounded(r, x, y, false, false, c.right, c.background, c.frame);
    case 4: return x == 0 ? frame : ExpectedRounded(r, x, y, true, false, c.left, c.body, c.frame);
    case 5: return x == r - 1 ? frame : ExpectedRounded(r, x, y, false, false, c.right, c.body, c.frame);
    case 6: return ExpectedRounded(r, x, y, true, false, c.body, c.background, c.frame);
    case 7: return ExpectedRounded(r, x, y, false, false, c.body, c.background, c.frame);
    case 8: return (y == r - 1 || x == 0) ? frame : c.left.rgb();
    default: return (y == r - 1 || x == r - 1) ? frame : c.right.rgb();
  }
}

// The blend runs over the w - 2r columns between the corners, so w must exceed 2r. For w = 120 and
// r = 8, column 8 is pure left and column 60 is the even mix, since 52 / 104 = 0.5. The last
// column, 111, still holds 1/104 of left.
QRgb Gradient(const QColor& left, const QColor& right, int x, int r, int w) {
  const double t = 1.0 - static_cast<double>(x - r) / (w - 2 * r);
  const auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a * t + b * (1.0 - t))); };
  return qRgb(mix(left.red(), right.red()), mix(left.green(), right.green()), mix(left.blue(), right.blue()));
}

QString Hex(QRgb c) { return QColor(c).name(); }

}  // namespace

// Lets QTest carry the struct as a data column. The macro has to stand at global scope, after the
// struct is complete.
Q_DECLARE_METATYPE(CornerColours)

class TitledPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void HeightDecidesTheStateAndSettingTitleHeightRaisesNothing() {
    TitledPanel panel;
    Counters counters;
    Fold(panel, counters);
    panel.resize(200, panel.TitleHeight());
    QVERIFY(!panel.Expanded());
    panel.resize(200, 90);
    QVERIFY(panel.Expanded());
    // The title grows to the panel's current height, which makes the panel count as collapsed
    // although its height never changed. No handler may run for that.
    panel.SetTitleHeight(90);
    QVERIFY(!panel.Expanded());
    QCOMPARE(panel.height(), 90);
    // The sum is enough because neither counter ever goes down.
    QCOMPARE(counters.collapses + counters.expands, 0);
    // The body's margins follow the title height.
    QCOMPARE(panel.contentsMargins(), QMargins(8, 98, 8, 8));
  }

  void ExpandNeedsAnExpandHandler_data() {
    QTest::addColumn<bool>("collapseHandler");
    QTest::newRow("collapse handler set") << true;
    QTest::newRow("no handlers") << false;
  }
  void ExpandNeedsAnExpandHandler() {
    QFETCH(bool, collapseHandler);
    TitledPanel panel;
    panel.resize(200, panel.TitleHeight());
    int collapses = 0;
    if (collapseHandler) panel.SetOnCollapse([&] { ++collapses; });
    // The panel is collapsed, so both calls ask for an expansion. Without an expand handler
    // nothing may happen, and the request must not end up at the collapse handler either.
    panel.Expand();
    panel.Toggle();
    QCOMPARE(collapses, 0);
    QCOMPARE(panel.height(), panel.TitleHeight());

    int expands = 0;
    // This handler counts without unfolding the panel, so the test sees just the event.
    panel.SetOnExpand([&] { ++expands; });
    panel.Toggle();
    QCOMPARE(expands, 1);
  }

  void CollapsingTwiceRaisesOnceAndKeepsTheFirstHeight() {
    TitledPanel panel;
    panel.resize(200, 150);
    Counters counters;
    Fold(panel, counters);
    panel.Collapse();
    // The panel is already 30 high here. A second event, or remembering 30 in place of 150, would
    // break the checks below.
    panel.Collapse();
    QCOMPARE(counters.collapses, 1);
    QCOMPARE(panel.height(), 30);
    // While collapsed, the content height comes from the remembered height: 150 - 30 = 120. After
    // the expansion the same figure comes out again.
    QCOMPARE(panel.ContentHeight(), 120);
    panel.Toggle();
    QCOMPARE(counters.expands, 1);
    QCOMPARE(panel.height(), 150);
    QCOMPARE(panel.ContentHeight(), 120);
  }

  void CollapseWithoutHandlerOnlyRemembersTheHeight() {
    TitledPanel panel;
    panel.resize(200, 140);
    panel.Collapse();
    QCOMPARE(panel.height(), 140);
    panel.resize(200, 170);
    // While expanded, the current height counts and not the remembered 140: 170 - 30 = 140.
    QCOMPARE(panel.ContentHeight(), 140);
    panel.CollapseNow();
    QCOMPARE(panel.height(), 30);
    // Collapsing by CollapseNow alone does not remember: the Collapse
    // before it did, at 140.
    QCOMPARE(panel.ContentHeight(), 110);
    panel.ExpandNow();
    QCOMPARE(panel.height(), 140);
  }

  void FixedHeightMovesWithTheFold() {
    QWidget owner;
    auto* layout = new QVBoxLayout(&owner);
    auto* panel = new TitledPanel(&owner);
    // A fixed height sets minimum and maximum alike, so folding has to move these limits along
    // with the height, or the layout would hold the panel at 100.
    panel->setFixedHeight(100);
    layout->addWidget(panel);
    // The stretch takes up the space that the folded panel gives back.
    layout->addStretch(1);
    owner.resize(240, 300);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    // No handler is set, so this call just remembers the height of 100. CollapseNow() does not
    // remember by itself, so the order matters for the expansion below.
    panel->Collapse();
    panel->CollapseNow();
    // Gives the layout its turn, so the height checked is the one that survives a new layout pass.
    QCoreApplication::processEvents();
    QCOMPARE(panel->height(), 30);
    QCOMPARE(panel->maximumHeight(), 30);
    panel->ExpandNow();
    QCoreApplication::processEvents();
    QCOMPARE(panel->height(), 100);
  }

  void CornerImagesFollowTheSubSampleFormula_data() {
    QTest::addColumn<int>("radius");
    QTest::addColumn<CornerColours>("colours");
    QTest::newRow("defaults, radius 8")
        << 8 << CornerColours{ToolkitColor(16766659), ToolkitColor(16774127), ToolkitColor(16774127),
                              QColor(240, 240, 240), ToolkitColor(15387325)};
    QTest::newRow("About box, radius 22")
        << 22 << CornerColours{ToolkitColor(16176326), ToolkitColor(16708334), ToolkitColor(0xFFFFFF),
                               ToolkitColor(16708591), ToolkitColor(14327417)};
    // Each role has a colour of its own here, so an image that swaps two roles cannot match by
    // chance.
    QTest::newRow("primaries, radius 3")
        << 3 << CornerColours{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 0),
                              QColor(0, 0, 0)};
    QTest::newRow("all white, radius 5")
        << 5 << CornerColours{Qt::white, Qt::white, Qt::white, Qt::white, Qt::white};
  }
  void CornerImagesFollowTheSubSampleFormula() {
    QFETCH(int, radius);
    QFETCH(CornerColours, colours);
    TitledPanel panel;
    panel.SetColorLeft(colours.left);
    panel.SetColorRight(colours.right);
    panel.SetColor(colours.body);
    panel.SetBackgroundColor(colours.background);
    panel.SetFrameColor(colours.frame);
    panel.SetRoundRadius(radius);
    // All ten images are compared with the formula pixel by pixel. The masks drop the alpha byte,
    // so only red, green and blue have to agree, and the first difference ends the row with its
    // position and both colours.
    for (int k = 0; k < 10; ++k) {
      const QImage image = panel.CornerImage(k);
      QCOMPARE(image.size(), QSize(radius, radius));
      for (int y = 0; y < radius; ++y)
        for (int x = 0; x < radius; ++x)
          if ((image.pixel(x, y) & 0xFFFFFF) != (ExpectedCorner(k, radius, x, y, colours) & 0xFFFFFF))
            QFAIL(qPrintable(QStringLiteral("image %1 pixel (%2, %3): %4, expected %5")
                                 .arg(k)
                                 .arg(x)
                                 .arg(y)
                                 .arg(Hex(image.pixel(x, y)), Hex(ExpectedCorner(k, radius, x, y, colours)))));
    }
    // The arc of the top-left image lies at its top left: background there
    // (beyond the ring once the radius is large enough), fill at the corner
    // that touches the title's interior.
    const QImage topLeft = panel.CornerImage(0);
    // At radius 5 the sub-sample nearest the centre in this pixel has 12² + 12² = 288, above 225,
    // so all nine are background. At radius 3 it has 6² + 6² = 72, below 81, and the frame still
    // has a share of one ninth.
    if (radius >= 5) QCOMPARE(Hex(topLeft.pixel(0, 0)), colours.background.name());
    QCOMPARE(Hex(topLeft.pixel(radius - 1, radius - 1)), colours.left.name());
  }

  void DrawnTitleAndBody_data() {
    QTest::addColumn<int>("radius");
    QTest::newRow("radius 0: no corners, gradient over the full width") << 0;
    QTest::newRow("radius 8") << 8;
  }
  void DrawnTitleAndBody() {
    QFETCH(int, radius);
    TitledPanel panel;
    const QColor left(200, 0, 0), right(0, 0, 200), body(10, 250, 10), background(250, 250, 10), frame(5, 5, 5);
    panel.SetColorLeft(left);
    panel.SetColorRight(right);
    panel.SetColor(body);
    panel.SetBackgroundColor(background);
    panel.SetFrameColor(frame);
    panel.SetRoundRadius(radius);
    const int w = 120, h = panel.TitleHeight(), height = 80;
    panel.resize(w, height);
    const QImage shot = panel.grab().toImage();
    // The image is measured in device pixels, so this expects a screen scale of 1.
    QCOMPARE(shot.size(), QSize(w, height));
    QCOMPARE(panel.CornerImage(0).isNull(), radius == 0);

    // The middle row lies clear of the corner rounding, and no caption is set that could cover the
    // gradient.
    const int mid = h / 2;
    for (int x = 0; x < w; ++x) {
      // For columns inside the corners this value lies outside the blend and is replaced below.
      // With radius 0 neither branch applies, so the gradient has to reach both edges with no
      // frame at the sides.
      QRgb expected = Gradient(left, right, x, radius, w);
      if (radius > 0 && (x == 0 || x == w - 1)) expected = frame.rgb();
      else if (x < radius) expected = left.rgb();
      else if (x >= w - radius) expected = right.rgb();
      QVERIFY2((shot.pixel(x, mid) & 0xFFFFFF) == (expected & 0xFFFFFF),
               qPrintable(QStringLiteral("x %1: %2, expected %3").arg(x).arg(Hex(shot.pixel(x, mid)), Hex(expected))));
    }
    QCOMPARE(Hex(shot.pixel(radius, 0)), frame.name());
    QCOMPARE(Hex(shot.pixel(w / 2, h - 1)), frame.name());
    // Without rounding the frame line runs into the very corner; with radius 8 the corner pixel
    // lies outside the arc and shows the background.
    QCOMPARE(Hex(shot.pixel(0, 0)), radius == 0 ? frame.name() : background.name());
    QCOMPARE(Hex(shot.pixel(w - 1, height - 1)), radius == 0 ? frame.name() : background.name());
    QCOMPARE(Hex(shot.pixel(w / 2, (h + height) / 2)), body.name());
    QCOMPARE(Hex(shot.pixel(w / 2, height - 1)), frame.name());

    // Collapsed, the bottom corners turn round towards the background.
    panel.CollapseNow();
    const QImage collapsed = panel.grab().toImage();
    QCOMPARE(collapsed.size(), QSize(w, h));
    QCOMPARE(Hex(collapsed.pixel(0, h - 1)), radius == 0 ? frame.name() : background.name());
  }

  void CaptionStartsAtTheBorders() {
    TitledPanel panel;
    // Everything but the caption is painted white, so any dark pixel found below belongs to the
    // letter.
    panel.SetColorLeft(Qt::white);
    panel.SetColorRight(Qt::white);
    panel.SetFrameColor(Qt::white);
    panel.SetBackgroundColor(Qt::white);
    QFont font = panel.CaptionFont();
    font.setPixelSize(16);
    panel.SetCaptionFont(font);
    panel.SetCaption(QStringLiteral("H"));
    panel.SetBorderLeft(31);
    panel.SetBorderTop(4);
    panel.resize(120, 30);
    const QImage shot = panel.grab().toImage();
    // Both start past the image, so if no dark pixel turns up the checks below fail.
    int left = shot.width(), top = shot.height();
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x)
        if (qGray(shot.pixel(x, y)) < 128) {
          left = std::min(left, x);
          top = std::min(top, y);
        }
    // The text cell's top-left corner is at the borders; the letter's ink
    // starts a little inside it (side bearing, internal leading).
    const QFontMetrics metrics(font);
    QVERIFY2(left >= 31 && left <= 31 + 3, qPrintable(QString::number(left)));
    // The baseline lies one ascent below the top border, and the flat top of the H one cap height
    // above the baseline.
    const int capTop = 4 + metrics.ascent() - metrics.capHeight();
    QVERIFY2(std::abs(top - capTop) <= 1, qPrintable(QStringLiteral("%1 vs %2").arg(top).arg(capTop)));
  }

  void ClickTogglesOnlyWhileFocused() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    auto* panel = new TitledPanel(&window);
    panel->setFixedHeight(100);
    layout->addWidget(edit);
    layout->addWidget(panel);
    window.show();
    // A widget has keyboard focus only in an active window, so the focus checks need this wait.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    int toggles = 0;
    panel->SetOnCollapse([&] { ++toggles; });

    const QPoint title(40, 10);
    // The edit has the focus, so this click merely moves it to the panel. The body click and the
    // right click that follow must not toggle either, although the panel is focused by then.
    QTest::mouseClick(panel, Qt::LeftButton, {}, title);
    QCOMPARE(toggles, 0);
    QVERIFY(panel->hasFocus());
    QTest::mouseClick(panel, Qt::LeftButton, {}, QPoint(40, 60));
    QCOMPARE(toggles, 0);
    QTest::mouseClick(panel, Qt::RightButton, {}, title);
    QCOMPARE(toggles, 0);
    QTest::mouseClick(panel, Qt::LeftButton, {}, title);
    QCOMPARE(toggles, 1);
  }

  void KeysToggle_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("onPress");
    QTest::newRow("Enter on key down") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter on key down") << int(Qt::Key_Enter) << true;
    QTest::newRow("Space on key up") << int(Qt::Key_Space) << false;
  }
  void KeysToggle() {
    QFETCH(int, key);
    QFETCH(bool, onPress);
    TitledPanel panel;
    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    panel.setFocus();
    int toggles = 0;
    // The handler does not fold the panel, so it stays expanded and every further toggle would
    // show up in this count.
    panel.SetOnCollapse([&] { ++toggles; });
    QTest::keyPress(&panel, Qt::Key(key));
    QCOMPARE(toggles, onPress ? 1 : 0);
    // For Enter the release must not add a second toggle; for Space it brings the first.
    QTest::keyRelease(&panel, Qt::Key(key));
    QCOMPARE(toggles, 1);
    // Keys that reach an unfocused panel (passed on by a child) do nothing.
    panel.clearFocus();
    QTest::keyClick(&panel, Qt::Key(key));
    QCOMPARE(toggles, 1);
  }

  void HandCursorOverTheTitleWhileCollapsible() {
    TitledPanel panel;
    // An empty handler is enough to make the panel collapsible.
    panel.SetOnCollapse([] {});
    const auto move = [&](QPoint at) {
      // The move is sent straight to the panel, so the test does not depend on where the real
      // pointer is, and the cursor can be read right after.
      QMouseEvent event(QEvent::MouseMove, at, panel.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&panel, &event);
    };
    move({20, 10});
    QCOMPARE(panel.cursor().shape(), Qt::PointingHandCursor);
    move({20, 60});
    QCOMPARE(panel.cursor().shape(), Qt::ArrowCursor);
  }

  void ScreenReadersFindItUnderItsCaption() {
    TitledPanel panel;
    panel.SetCaption(QStringLiteral("Channels Overview"));
    // Qt owns this interface, so it is not deleted here. The same one is asked again after the
    // fold and must report the new state.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&panel);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Channels Overview"));
    QCOMPARE(accessible->role(), QAccessible::Grouping);
    QVERIFY(accessible->state().expanded);
    panel.CollapseNow();
    QVERIFY(accessible->state().collapsed);
    QCOMPARE(panel.accessibleDescription(), QStringLiteral("collapsed"));
  }
};

// The .moc file included next holds the meta-object code of the test class, which is needed
// because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TitledPanelTest)
#include "titled_panel_test.moc"
