// The text split into labels of at most 20 lines, the completeness check, and a refill that
// keeps the labels.
#include "dialogs/splitlabeltext.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;

namespace {

// The last line gets no line feed after it, so numberedLines(45) holds 44 breaks; a row that wants
// a final break adds it itself.
QString numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class TestSplitLabelText : public QObject
{
    Q_OBJECT

private slots:
    void chunks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("linesPerChunk");
        QTest::addColumn<QString>("lastChunk");
        QTest::newRow("45 lines") << numberedLines(45) << QList<int>{20, 20, 5} << numberedLines(45).section('\n', 40);
        // The final break opens a 41st, empty line. It gets a chunk of its own, which must hold a
        // space and not be empty.
        QTest::newRow("40 lines and a final line break") << numberedLines(40) + "\n" << QList<int>{20, 20, 1} << " ";
        QTest::newRow("20 lines") << numberedLines(20) << QList<int>{20} << numberedLines(20);
        QTest::newRow("one line") << "Help" << QList<int>{1} << "Help";
        QTest::newRow("empty") << "" << QList<int>{1} << " ";
    }
    void chunks()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, linesPerChunk);
        QFETCH(QString, lastChunk);
        const QStringList chunks = SplitLabelText::split_label_text(text);
        // Compared before the loop, because a failed QCOMPARE leaves the function and so keeps
        // linesPerChunk[i] in range.
        QCOMPARE(chunks.size(), linesPerChunk.size());
        for (qsizetype i = 0; i < chunks.size(); ++i)
            QCOMPARE(chunks[i].count(QLatin1Char('\n')) + 1, linesPerChunk[i]);
        QCOMPARE(chunks.last(), lastChunk);
    }

    void refillKeepsTheLabels()
    {
        SplitLabelText split;
        QSignalSpy resets(&split, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&split, &QAbstractItemModel::dataChanged);
        split.set_split_label_text(numberedLines(45).replace("line 1\n", "[size=40]line 1[/size]\n"));
        QCOMPARE(resets.size(), 1);
        QCOMPARE(split.rowCount(), 3);
        // New header sizes, the same lines: the labels stay and take the new texts.
        split.set_split_label_text(numberedLines(45).replace("line 1\n", "[size=50]line 1[/size]\n"));
        QCOMPARE(resets.size(), 1);
        // The whole refill is announced by a single dataChanged, not one for each chunk.
        QCOMPARE(changes.size(), 1);
        QVERIFY(split.chunks().first().startsWith("[size=50]"));
        // Without reuse, or with another number of chunks, the labels are made anew.
        split.set_split_label_text(numberedLines(45), false);
        QCOMPARE(resets.size(), 2);
        // Ten lines fit one chunk where there were three, so this resets the model although reuse
        // was not turned off.
        split.set_split_label_text(numberedLines(10));
        QCOMPARE(resets.size(), 3);
        QCOMPARE(split.rowCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSplitLabelText)
#include "tst_splitlabeltext.moc"
