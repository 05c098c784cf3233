// The word rule of the quick search.
#include "app/clip_search.h"

#include <QtTest>
#include <string>
#include <vector>


namespace kaz {

// Runs SearchWords and MatchesSearch over tables of texts. One slot splits a text and compares the
// words, which come back in upper case; the other asks whether a name holds each word of a text.
// Qt Test runs a slot once for each row its _data namesake adds, and QFETCH reads the columns by
// the names given there.
class ClipSearchTest : public QObject {
  Q_OBJECT

 private slots:
  void splitsIntoWords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("words");
    QTest::newRow("two words") << "ab cd" << QStringList{"AB", "CD"};
    QTest::newRow("hyphen joins") << "a-b" << QStringList{"A-B"};
    QTest::newRow("digits belong to words") << "track 07b" << QStringList{"TRACK", "07B"};
    QTest::newRow("other characters separate") << "rock&roll,live.(2)" << QStringList{"ROCK", "ROLL", "LIVE", "2"};
    // The umlaut is two UTF-8 bytes, and neither joins a word. The literal is cut before the d
    // because the hex escape would otherwise take it as one more digit.
    QTest::newRow("non-ASCII letters separate") << QString::fromUtf8("s\xC3\xBC" "d") << QStringList{"S", "D"};
    QTest::newRow("only separators") << "  .. " << QStringList{};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void splitsIntoWords() {
    QFETCH(QString, text);
    QFETCH(QStringList, words);
    QStringList found;
    for (const std::string& word : SearchWords(text.toStdString())) found << QString::fromStdString(word);
    QCOMPARE(found, words);
  }

  void findsNamesHoldingEveryWord_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // A word may sit inside a longer one: AB is found in Abba and CD in Cd.
    QTest::newRow("both words") << "Abba - Dancing Cd" << "ab cd" << true;
    QTest::newRow("one word missing") << "Abba - Dancing" << "ab cd" << false;
    QTest::newRow("words in any order") << "Abba - Dancing Cd" << "cd ab" << true;
    QTest::newRow("hyphenated word whole") << "A-B Side" << "a-b" << true;
    QTest::newRow("hyphenated word is not two words") << "A B Side" << "a-b" << false;
    QTest::newRow("case of the name does not matter") << "abba" << "ABBA" << true;
    QTest::newRow("empty text finds all") << "Anything" << "" << true;
    // A text without words sets no condition.
    QTest::newRow("separators only find all") << "Anything" << " ; " << true;
    QTest::newRow("non-ASCII name kept") << QString::fromUtf8("Mot\xC3\xB6rhead - Ace") << "mot ace" << true;
  }
  void findsNamesHoldingEveryWord() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(MatchesSearch(name.toStdString(), text.toStdString()), found);
  }
};

}  // namespace kaz

// Only strings are handled, so no window system is needed.
QTEST_GUILESS_MAIN(kaz::ClipSearchTest)
#include "clip_search_test.moc"
