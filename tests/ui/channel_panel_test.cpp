// The channel panel's texts: the clip's title cut to fit, the position in
// brackets, the texts without a clip, and the bars' ranges.
#include <QAccessible>
#include <QtTest>

#include "app/channel_display.h"
#include "ui/channel_panel.h"

namespace kaz::ui {

// Fills ChannelDisplay records by hand, passes them to a ChannelPanel through Show or Refresh, and
// compares the state of the panel's widgets, partly through Qt's accessibility interfaces as a
// screen reader would. Several tests pass a second record to the same panel, so that texts, fonts
// and bar values left from the first would be noticed. The panel is never put on screen, which is
// why hiding is read with isHidden, the widget's own flag, and not with isVisible.
class ChannelPanelTest : public QObject {
  Q_OBJECT

 private slots:
  void shortenedTitleDropsCharactersUntilItFits() {
    QFont font;
    font.setPixelSize(16);
    const QFontMetrics metrics(font);
    const QString title = QStringLiteral("Some Band - A Rather Long Song Title");
    // Wide enough: unchanged.
    QCOMPARE(ChannelPanel::ShortenedTitle(title, metrics, metrics.horizontalAdvance(title)), title);
    // Narrower: the longest start that fits, then "...".
    const int width = metrics.horizontalAdvance(QStringLiteral("Some Band"));
    // The width limits the kept characters alone. With the width of "Some Band" the dots come on
    // top, so the whole result may be wider than the limit.
    const QString shortened = ChannelPanel::ShortenedTitle(title, metrics, width);
    QVERIFY(shortened.endsWith(QStringLiteral("...")));
    const QString kept = shortened.chopped(3);
    QVERIFY(title.startsWith(kept));
    QVERIFY(metrics.horizontalAdvance(kept) <= width);
    // One character more must overflow; together with the check above this proves that the kept
    // start is the longest that fits.
    QVERIFY(metrics.horizontalAdvance(title.left(kept.size() + 1)) > width);
    // Never shorter than one character.
    QCOMPARE(ChannelPanel::ShortenedTitle(title, metrics, 0), QStringLiteral("S..."));
  }

  void clipShowsTitleAndPositionInBold() {
    ChannelPanel panel;
    // Wide enough for the whole title, so the label's text can be compared without a cut.
    panel.resize(700, ChannelPanel::kPanelHeight);
    ChannelDisplay display;
    display.active = true;
    display.hasClip = true;
    display.title = "Rock & Roll Band - Song";
    display.positionText = "1:05";
    display.trackPosition = 650;
    display.integrity = 120;
    display.signal = 40;
    panel.Show(display);
    // The ampersand shows as itself.
    QCOMPARE(panel.ClipLabel()->text(), QStringLiteral("Rock & Roll Band - Song [1:05]"));
    QVERIFY(panel.ClipLabel()->font().bold());
    QVERIFY(!panel.ClipLabel()->font().italic());
    QVERIFY(!panel.TrackBar()->isHidden());
    QCOMPARE(panel.TrackBar()->value(), 650);
    // Integrity above the bar's range shows a full bar.
    QCOMPARE(panel.IntegrityBar()->value(), ChannelPanel::kIntegrityMaximum);
    QCOMPARE(panel.SignalBar()->value(), 40);
    // focusPolicy() is NoFocus, which is 0, when the bar cannot take the keyboard focus; the
    // negation tests for that.
    QVERIFY(!panel.TrackBar()->focusPolicy());

    // The position is free text placed in the brackets as it is, so a word works like a time.
    display.positionText = "ended";
    panel.Show(display);
    QCOMPARE(panel.ClipLabel()->text(), QStringLiteral("Rock & Roll Band - Song [ended]"));
  }

  void withoutClipThePanelSaysWhetherItListens_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("text");
    // The two blanks at the end are part of the label's text and must match here; the accessible
    // name is expected without them.
    QTest::newRow("off") << false << QStringLiteral("Channel is not active  ");
    QTest::newRow("on") << true << QStringLiteral("No sound clip detected  ");
  }

  void withoutClipThePanelSaysWhetherItListens() {
    QFETCH(bool, active);
    QFETCH(QString, text);
    ChannelPanel panel;
    ChannelDisplay clip;
    clip.hasClip = true;
    clip.title = "A";
    clip.positionText = "0:01";
    clip.trackPosition = 5;
    // A clip is shown first so that the next Show has something to undo: the title, the upright
    // font, the visible track bar and its value 5.
    panel.Show(clip);
    ChannelDisplay none;
    none.active = active;
    panel.Show(none);
    QCOMPARE(panel.ClipLabel()->text(), text);
    QVERIFY(panel.ClipLabel()->font().italic());
    QVERIFY(panel.TrackBar()->isHidden());
    QCOMPARE(panel.TrackBar()->value(), 0);
  }

  // A screen reader reads the clip label's name: the whole title, even where
  // the label cuts it, with the position; and what the label is.
  void screenReadersReadTheWholeClipAndItsPosition() {
    ChannelPanel panel;
    panel.resize(320, ChannelPanel::kPanelHeight);
    ChannelDisplay display;
    display.active = true;
    display.hasClip = true;
    display.title = "Bravo Band - Two, the long version with strings and a choir";
    display.positionText = "1:19";
    panel.Show(display);
    // Makes sure the label really is cut at this width; otherwise the full name below would prove
    // nothing about cut titles.
    QVERIFY(panel.ClipLabel()->text().contains(QStringLiteral("...")));
    // Fetched once and asked again after later Show calls, so the name has to be current at the
    // time it is read.
    QAccessibleInterface* clip = QAccessible::queryAccessibleInterface(panel.ClipLabel());
    QVERIFY(clip != nullptr);
    QCOMPARE(clip->text(QAccessible::Name),
             QStringLiteral("Bravo Band - Two, the long version with strings and a choir [1:19]"));
    QCOMPARE(clip->text(QAccessible::Description), QStringLiteral("Recognized sound clip"));

    // The name follows the clip as it plays.
    display.positionText = "1:20";
    panel.Show(display);
    QCOMPARE(clip->text(QAccessible::Name),
             QStringLiteral("Bravo Band - Two, the long version with strings and a choir [1:20]"));

    // Without a clip it says so, without the blanks the label keeps.
    ChannelDisplay listening;
    listening.active = true;
    panel.Show(listening);
    QCOMPARE(clip->text(QAccessible::Name), QStringLiteral("No sound clip detected"));
    // A default record has neither a clip nor an active channel, which gives the text for a
    // channel that is off.
    panel.Show(ChannelDisplay{});
    QCOMPARE(clip->text(QAccessible::Name), QStringLiteral("Channel is not active"));
  }

  // The bars speak their values by name, within their ranges.
  void screenReadersReadTheIntegrityAndTheSignal() {
    ChannelPanel panel;
    ChannelDisplay display;
    display.active = true;
    display.integrity = 47;
    display.signal = 120;
    panel.Show(display);
    struct Bar {
      QWidget* widget;
      const char* name;
      int value;
      int maximum;
    };
    // Integrity 47 lies within its range and comes back unchanged, while signal 120 is expected as
    // kSignalMaximum: the panel limits the value before it is spoken.
    for (const Bar& bar : {Bar{panel.IntegrityBar(), "Integrity", 47, ChannelPanel::kIntegrityMaximum},
                           Bar{panel.SignalBar(), "Signal", ChannelPanel::kSignalMaximum, ChannelPanel::kSignalMaximum}}) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(bar.widget);
      QCOMPARE(accessible->text(QAccessible::Name), QString::fromLatin1(bar.name));
      QAccessibleValueInterface* value = accessible->valueInterface();
      QVERIFY(value != nullptr);
      QCOMPARE(value->currentValue().toInt(), bar.value);
      QCOMPARE(value->maximumValue().toInt(), bar.maximum);
      // The spoken value is the bare number, "47" for the integrity, with no percent sign or other
      // unit.
      QCOMPARE(accessible->text(QAccessible::Value), QString::number(bar.value));
    }
  }

  void refreshSetsTheCheckBoxAndItsCaption() {
    ChannelPanel panel;
    QCOMPARE(panel.ActiveCheck()->text(), QStringLiteral("Channel &active"));
    ChannelDisplay display;
    display.active = true;
    // The ampersand marks the letter for the keyboard shortcut. Once an active channel has been
    // shown through Refresh, the caption is expected without it.
    panel.Refresh(display);
    QVERIFY(panel.ActiveCheck()->isChecked());
    QCOMPARE(panel.ActiveCheck()->text(), QStringLiteral("Channel active"));
  }
};

}  // namespace kaz::ui

QTEST_MAIN(kaz::ui::ChannelPanelTest)
#include "channel_panel_test.moc"
