// The search rules on an events table of the test's own: case folding, the fields, the count
// that asks first, the order and the result lines.
#include "search/casefold.h"
#include "search/searchgui.h"
#include "dialogs/popupservice.h"
#include "support/testsupport.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;

namespace {

struct SampleEvent {
    Edate date;
    QString calendar;
    QString summary;
    QString description = {};
    QString category = {};
};

void addEvent(EventsTable &table, const SampleEvent &sample, int serial)
{
    EventRecordPtr record(new EventData);
    record->uid = QStringLiteral("uid-%1").arg(serial);
    record->calendar = sample.calendar;
    record->summary = sample.summary;
    record->description = sample.description;
    record->category = sample.category;
    table[sample.date].insert(std::move(record));
}

EventsTable tableOf(const QList<SampleEvent> &samples)
{
    EventsTable table;
    int serial = 0;
    for (const SampleEvent &sample : samples)
        addEvent(table, sample, ++serial);
    return table;
}

QStringList resultLines(const SearchGUI &search)
{
    QStringList lines;
    const SearchResultsModel *model = search.searchresults();
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->data(model->index(row), SearchResultsModel::TextRole).toString();
    return lines;
}

// The message of the popup on top once the posted work has run; empty if none.
QString topMessage(PopupService &popups)
{
    testing::runPostedWork();
    const Popup *top = popups.popupStack()->top();
    return top && top->body ? top->body->message() : QString();
}

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    void caseFolding_data();
    void caseFolding();
    void fieldsAndRecords_data();
    void fieldsAndRecords();
    void refusedValues_data();
    void refusedValues();
    void manyMatchesAskFirst();
    void orderAndLines();
    void resultLineReadBack_data();
    void resultLineReadBack();
};

void TestSearch::caseFolding_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("small finds capitals") << "meeting" << "TEAM MEETING" << true;
    QTest::newRow("capitals find small") << "MEETING" << "team meeting" << true;
    QTest::newRow("sharp s finds ss") << "straße" << "STRASSE" << true;
    QTest::newRow("ss finds sharp s") << "STRASSE" << "Straße" << true;
    QTest::newRow("title-case digraph finds capital") << QString::fromUtf16(u"\u01C5") << QString::fromUtf16(u"x\u01C4x") << true;
    QTest::newRow("title-case digraph finds small") << QString::fromUtf16(u"\u01C5") << QString::fromUtf16(u"\u01C6") << true;
    QTest::newRow("capital digraph finds title case") << QString::fromUtf16(u"\u01C4") << QString::fromUtf16(u"\u01C5") << true;
    QTest::newRow("accents fold one to one") << "ZÜRICH CAFÉ" << "zürich café" << true;
    QTest::newRow("ligature") << "office" << QString::fromUtf16(u"O\uFB03ce") << true;
    QTest::newRow("different word") << "strase" << "Straße" << false;
}

void TestSearch::caseFolding()
{
    QFETCH(QString, term);
    QFETCH(QString, text);
    QFETCH(bool, found);
    QCOMPARE(foldedContains(text, fullCaseFolded(term)), found);
    QCOMPARE(fullCaseFolded(text).contains(fullCaseFolded(term)), found);
}

void TestSearch::fieldsAndRecords_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("records");
    // Event 1: Work.ics, title and note both hold "budget"; event 2: Home.ics, note "BUDGET".
    QTest::newRow("note in small letters finds capitals") << "budget" << "Note" << 2;
    QTest::newRow("title and note both match: one record") << "budget" << "All" << 2;
    QTest::newRow("title only") << "budget" << "Title" << 1;
    QTest::newRow("calendar name in any case, All") << "WORK.ICS" << "All" << 2;
    QTest::newRow("calendar field") << "home" << "Calendar" << 1;
    QTest::newRow("category") << "errand" << "Category" << 1;
    QTest::newRow("blanks are searched as they are") << "  " << "All" << 0;
}

void TestSearch::fieldsAndRecords()
{
    QFETCH(QString, term);
    QFETCH(QString, field);
    QFETCH(int, records);
    const EventsTable table = tableOf({
        {Edate(3, 7, 2026), "Work.ics", "Budget review", "the budget for Q2"},
        {Edate(3, 8, 2026), "Home.ics", "Groceries", "BUDGET shopping", "Errand"},
        {Edate(3, 9, 2026), "Work.ics", "Standup"},
    });
    QCOMPARE(int(SearchGUI::find_matches(table, fullCaseFolded(term), field).size()), records);
}

void TestSearch::refusedValues_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty term") << "" << "All" << "Empty \"Search for\" value";
    QTest::newRow("field in small letters") << "x" << "title" << "Invalid \"Search in\" value";
    QTest::newRow("unknown field") << "x" << "Where" << "Invalid \"Search in\" value";
    QTest::newRow("nothing found") << "nowhere" << "All" << "No matches found";
}

void TestSearch::refusedValues()
{
    QFETCH(QString, term);
    QFETCH(QString, field);
    QFETCH(QString, message);
    const EventsTable table = tableOf({{Edate(3, 7, 2026), "Work.ics", "Budget"}});
    PopupService popups;
    SearchGUI search(popups, table);
    search.setSearchfor(QStringLiteral("budget"));
    search.on_search_button();
    QCOMPARE(search.resultslabel(), QStringLiteral("Matching Days: 1"));
    popups.popupStack()->pop();

    search.setSearchfor(term);
    search.setSearchin(field);
    search.on_search_button();
    QVERIFY(topMessage(popups).contains(message));
    // The list and its label keep what they showed.
    QCOMPARE(search.resultslabel(), QStringLiteral("Matching Days: 1"));
    QCOMPARE(resultLines(search), QStringList{QStringLiteral("2026-Mar-07 (Work.ics)")});
}

void TestSearch::manyMatchesAskFirst()
{
    EventsTable table;
    for (int i = 0; i < 200; ++i)
        addEvent(table, {Edate(1, 1 + i % 28, 2026), "Work.ics",
                         i < 199 ? QStringLiteral("Often") : QStringLiteral("often once more")}, i);
    addEvent(table, {Edate(2, 1, 2026), "Home.ics", "Rare"}, 1000);
    PopupService popups;
    SearchGUI search(popups, table);

    search.setSearchfor(QStringLiteral("rare"));
    search.on_search_button();
    QCOMPARE(resultLines(search).size(), 1);

    search.setSearchfor(QStringLiteral("often"));
    search.on_search_button(201); // 200 records, below this limit: filled at once
    QCOMPARE(resultLines(search).size(), 200);
    QVERIFY(topMessage(popups).isEmpty());

    search.setSearchfor(QStringLiteral("rare"));
    search.on_search_button();
    search.setSearchfor(QStringLiteral("often"));
    search.on_search_button(); // 200 records at the default limit: asks first
    testing::runPostedWork();
    const Popup *confirm = popups.popupStack()->top();
    QVERIFY(confirm && confirm->body);
    QCOMPARE(confirm->title, QStringLiteral("Confirm Search Results"));
    QCOMPARE(confirm->body->message(),
             QStringLiteral("[b]Many search matches[/b]\n\nYour search found 200 matches, which may cause this app to "
                            "pause or hang.  To avoid this, tap Cancel and refine your search.  To view results "
                            "anyway, tap Confirm and accept the risk."));
    confirm->body->trigger(QStringLiteral("onno"));
    QVERIFY(popups.popupStack()->empty());
    QCOMPARE(resultLines(search), QStringList{QStringLiteral("2026-Feb-01 (Home.ics)")});
    QCOMPARE(search.resultslabel(), QStringLiteral("Matching Days: 1"));

    search.on_search_button();
    testing::runPostedWork();
    popups.popupStack()->top()->body->trigger(QStringLiteral("onyes"));
    QVERIFY(popups.popupStack()->empty());
    QCOMPARE(resultLines(search).size(), 200);
    QCOMPARE(search.resultslabel(), QStringLiteral("Matching Days: 200"));
}

void TestSearch::orderAndLines()
{
    const EventsTable table = tableOf({
        {Edate(3, 7, 2026), "Home.ics", "Trip"},
        {Edate(12, 25, 2025), "Work.ics", "Trip"},
        {Edate(3, 7, 2026), "Work.ics", "Trip"},
        {Edate(4, 1, 2026), "Alpha.ics", "Trip"},
        {Edate(3, 7, 2026), "Work.ics", "Trip again"},
        {Edate(1, 5, 999), "Old.ics", "Trip"},
    });
    PopupService popups;
    SearchGUI search(popups, table);
    search.setSearchfor(QStringLiteral("trip"));
    search.on_search_button();
    QCOMPARE(search.resultslabel(), QStringLiteral("Matching Days: 6"));
    QCOMPARE(resultLines(search), (QStringList{
                                      "2026-Apr-01 (Alpha.ics)",
                                      "2026-Mar-07 (Work.ics)",
                                      "2026-Mar-07 (Work.ics)",
                                      "2026-Mar-07 (Home.ics)",
                                      "2025-Dec-25 (Work.ics)",
                                      " 999-Jan-05 (Old.ics)",
                                  }));
}

void TestSearch::resultLineReadBack_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QDate>("date");
    QTest::newRow("plain") << "2026-Mar-07 (Work.ics)" << QDate(2026, 3, 7);
    QTest::newRow("December") << "2025-Dec-31 (a b.ics)" << QDate(2025, 12, 31);
    QTest::newRow("short year") << " 999-Jan-05 (Old.ics)" << QDate(999, 1, 5);
    QTest::newRow("not a result") << "Matching Days: 3" << QDate();
}

void TestSearch::resultLineReadBack()
{
    QFETCH(QString, line);
    QFETCH(QDate, date);
    QCOMPARE(SearchGUI::result_date(line), date);
    const EventsTable table;
    PopupService popups;
    SearchGUI search(popups, table);
    QSignalSpy asked(&search, &SearchGUI::gotoDateRequested);
    search.on_result_tap(line);
    QCOMPARE(asked.size(), date.isValid() ? 1 : 0);
    if (date.isValid())
        QCOMPARE(asked.first().first().toDate(), date);
}

QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
