/*
 * Checks a list widget that shows clip names with durations and identifies each item by a slot
 * number. Each test builds its own list on a KindIcons declared before it, so the icons outlive
 * the list. The tests change the list through calls that take a slot, then read the rows back from
 * top to bottom, as names and as slots, because names may repeat and slots tell such rows apart.
 * The default locale and the application palette belong to the whole process, so they are put back
 * after use.
 */
#include "ui/sound_clips_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QtTest>
#include <algorithm>

#include "app/counting_engine_pause.h"
#include "app/fake_activity_sink.h"
#include "app/fake_clock.h"
#include "store/fingerprint_slots.h"

namespace kaz::ui {
namespace {

QStringList Names(const SoundClipsList& list) {
  QStringList names;
  for (int row = 0; row < list.topLevelItemCount(); ++row) names << list.topLevelItem(row)->text(0);
  return names;
}

// Reads the slots in the order shown; beside Names() this reveals which of two equal names stands
// first.
QList<int> Slots(const SoundClipsList& list) {
  QList<int> found;
  for (int row = 0; row < list.topLevelItemCount(); ++row) found << SoundClipsList::SlotOfItem(*list.topLevelItem(row));
  return found;
}

}  // namespace

class SoundClipsListTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after every test. Without it the Swedish or German order would carry over into the tests
  // that follow, which expect the C locale.
  void cleanup() { QLocale::setDefault(QLocale::c()); }

  void keepsTheNamesInTheOrderOfTheUsersLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("shown");
    const QStringList mixed = {"b", "Ä", "a", "Zebra", "zz", "Apfel"};
    QStringList reversed = mixed;
    std::reverse(reversed.begin(), reversed.end());
    // German files the umlaut with its base letter, case only breaks ties;
    // Swedish puts it after z. Byte order would give Apfel Zebra a b zz Ä.
    const QStringList german = {"a", "Ä", "Apfel", "b", "Zebra", "zz"};
    QTest::newRow("German") << QStringLiteral("de_DE") << mixed << german;
    // The same six names in three orders of arrival must give one result, so the place has to come
    // from comparing names, not from the order of adding.
    QTest::newRow("German, added the other way round") << QStringLiteral("de_DE") << reversed << german;
    QTest::newRow("German, added in order") << QStringLiteral("de_DE") << german << german;
    QTest::newRow("Swedish") << QStringLiteral("sv_SE") << mixed
                             << QStringList{"a", "Apfel", "b", "Zebra", "zz", "Ä"};
  }
  void keepsTheNamesInTheOrderOfTheUsersLanguage() {
    QFETCH(QString, locale);
    QFETCH(QStringList, added);
    QFETCH(QStringList, shown);
    // Set before the list is built, so that the whole life of the list falls under this language.
    QLocale::setDefault(QLocale(locale));
    const KindIcons icons;
    SoundClipsList list(icons);
    // Slots are even here and run 0, 2, 4 and so on, independent of where the name ends up in the
    // list.
    for (int i = 0; i < added.size(); ++i) list.AddItem(2 * i, added[i].toStdString(), "0:05");
    QCOMPARE(Names(list), shown);
  }

  void itemsCarryTheirSlotDurationAndIcon() {
    const KindIcons icons;
    SoundClipsList list(icons);
    list.AddItem(4, "Same", "3:07");
    list.AddItem(8, "Other", "0:42");
    list.AddItem(2, "Same", "1:00");
    // "Other" came second but sorts first.
    QCOMPARE(Names(list), (QStringList{"Other", "Same", "Same"}));
    // Equal names stay in the order in which they came.
    QCOMPARE(Slots(list), (QList<int>{8, 4, 2}));
    QCOMPARE(list.FindSlot(4)->text(SoundClipsList::kDurationColumn), QStringLiteral("3:07"));
    QCOMPARE(list.FindSlot(2)->text(SoundClipsList::kDurationColumn), QStringLiteral("1:00"));
    // QIcon has no equality operator. Copies of one icon share their cache key, so equal keys mean
    // the same icon.
    QCOMPARE(list.FindSlot(8)->icon(0).cacheKey(), icons.KindIcon(KindIcons::kEnabledFingerprint).cacheKey());
    // A slot that was not added gives null, not a neighbouring item.
    QVERIFY(list.FindSlot(6) == nullptr);
  }

  void removeItemTakesExactlyThatSlot() {
    const KindIcons icons;
    SoundClipsList list(icons);
    list.AddItem(0, "Same", "0:01");
    // Shares its name with slot 0, so a removal that went by name could take the wrong one.
    list.AddItem(2, "Same", "0:02");
    list.AddItem(4, "Third", "0:03");
    QCOMPARE(list.ItemCount(), 3);

    list.RemoveItem(2);
    QCOMPARE(list.ItemCount(), 2);
    QCOMPARE(Slots(list), (QList<int>{0, 4}));

    // Removing a slot without an item leaves the list as it is.
    list.RemoveItem(6);
    QCOMPARE(list.ItemCount(), 2);

    list.ClearItems();
    QCOMPARE(list.ItemCount(), 0);
    // The columns survive the clearing.
    QCOMPARE(list.headerItem()->text(0), QStringLiteral("Fingerprint name"));
  }

  void disabledFingerprintsShowIconOneAndSayIt() {
    const KindIcons icons;
    SoundClipsList list(icons);
    list.AddItem(0, "Song", "0:10");
    list.AddItem(2, "Tune", "0:20");

    // Only slot 2 changes; slot 0 is looked at as well to show that the icon is set per item.
    list.SetDisabledIcon(2, true);
    QCOMPARE(list.FindSlot(2)->icon(0).cacheKey(), icons.KindIcon(KindIcons::kDisabledFingerprint).cacheKey());
    QCOMPARE(list.FindSlot(0)->icon(0).cacheKey(), icons.KindIcon(KindIcons::kEnabledFingerprint).cacheKey());
    // The state must also reach screen readers, which cannot see the icon.
    QVERIFY(list.FindSlot(2)->data(0, Qt::AccessibleTextRole).toString().contains(QStringLiteral("disabled")));

    list.SetDisabledIcon(2, false);
    QCOMPARE(list.FindSlot(2)->icon(0).cacheKey(), icons.KindIcon(KindIcons::kEnabledFingerprint).cacheKey());
    QVERIFY(!list.FindSlot(2)->data(0, Qt::AccessibleTextRole).toString().contains(QStringLiteral("disabled")));
  }

  void aRenamedItemMovesToItsPlaceAndKeepsItsState() {
    const KindIcons icons;
    SoundClipsList list(icons);
    list.AddItem(0, "Alpha", "0:10");
    list.AddItem(2, "Beta", "0:20");
    list.AddItem(4, "Gamma", "0:30");
    // The disabled state, the current item and the selection are set up first, because taking an
    // item out of a tree and putting it back can lose them.
    list.SetDisabledIcon(0, true);
    list.setCurrentItem(list.FindSlot(0));

    // "Delta" belongs between "Beta" and "Gamma", so the slots go from 0, 2, 4 to 2, 0, 4.
    list.RenameItem(0, "Delta");

    QCOMPARE(Names(list), (QStringList{"Beta", "Delta", "Gamma"}));
    QCOMPARE(Slots(list), (QList<int>{2, 0, 4}));
    QCOMPARE(list.currentItem(), list.FindSlot(0));
    QVERIFY(list.FindSlot(0)->isSelected());
    QCOMPARE(list.FindSlot(0)->text(1), QStringLiteral("0:10"));
    QVERIFY(SoundClipsList::ShowsDisabled(*list.FindSlot(0)));
    // The accessible text is made of name and state, so a rename has to rebuild it with the new
    // name and keep the "disabled".
    QCOMPARE(list.FindSlot(0)->data(0, Qt::AccessibleTextRole).toString(), QStringLiteral("Delta, disabled"));

    // Renaming a slot without an item must not create one.
    list.RenameItem(6, "Nobody");
    QCOMPARE(list.ItemCount(), 3);
  }

  void captionGoesToTheReceiver() {
    const KindIcons icons;
    SoundClipsList list(icons);
    QStringList captions;
    list.SetCaptionReceiver([&captions](QString caption) { captions << caption; });
    list.AddItem(0, "Song", "0:10");
    list.AddItem(2, "Tune", "0:20");

    // The fingerprint memory writes the caption from the list's own count.
    test::FakeActivitySink activity;
    test::FakeClock clock;
    test::CountingEnginePause engine;
    FingerprintSlots memory(activity, clock, list, engine);
    // The caption says 0 although two items were added, so the list is emptied before its count is
    // taken.
    memory.ClearNamed();
    list.SetCaption("Sound clips (12)");

    QCOMPARE(list.ItemCount(), 0);
    // Exactly two captions: neither adding items nor building the FingerprintSlots sends one.
    QCOMPARE(captions, (QStringList{"Sound clips (0)", "Sound clips (12)"}));
  }

  void nameTakesTheWidthTheDurationLeaves() {
    const KindIcons icons;
    SoundClipsList list(icons);
    list.resize(400, 200);
    list.show();
    // The column widths depend on the viewport, which gets its final size when the window is
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.header()->sectionSize(SoundClipsList::kDurationColumn), 60);
    // Measured against the viewport and not the 400 of the widget, since a frame takes part of
    // that width.
    QCOMPARE(list.header()->sectionSize(SoundClipsList::kNameColumn) + 60, list.viewport()->width());
    list.resize(600, 200);
    QCOMPARE(list.header()->sectionSize(SoundClipsList::kDurationColumn), 60);
    QCOMPARE(list.header()->sectionSize(SoundClipsList::kNameColumn) + 60, list.viewport()->width());
  }

  void selectionKeepsItsColourWhenTheListLosesTheFocus() {
    const QPalette original = QApplication::palette();
    // Gives the inactive group colours unlike the active ones. A list that simply followed the
    // application would turn light grey without the focus.
    auto applicationPalette = [&original](const QColor& active) {
      QPalette colours = original;
      colours.setColor(QPalette::Active, QPalette::Highlight, active);
      colours.setColor(QPalette::Inactive, QPalette::Highlight, Qt::lightGray);
      colours.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
      colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
      QApplication::setPalette(colours);
      // The widgets hear of it through posted events.
      QCoreApplication::processEvents();
    };
    applicationPalette(Qt::darkBlue);
    {
      const KindIcons icons;
      QWidget window;
      // Declared after its parent window, so it is destroyed first and the window does not delete
      // it a second time.
      SoundClipsList list(icons, &window);
      QCOMPARE(list.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::darkBlue));
      QCOMPARE(list.palette().color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));

      // A new colour scheme while the list exists.
      applicationPalette(Qt::darkRed);
      // Both groups are checked: the active colour must follow the new scheme, and the inactive
      // one must be copied from it again.
      QCOMPARE(list.palette().color(QPalette::Active, QPalette::Highlight), QColor(Qt::darkRed));
      QCOMPARE(list.palette().color(QPalette::Inactive, QPalette::Highlight), QColor(Qt::darkRed));
    }
    QApplication::setPalette(original);
  }
};

}  // namespace kaz::ui

// Creates the QApplication that widgets need and runs the private slots. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(kaz::ui::SoundClipsListTest)
#include "sound_clips_list_test.moc"
