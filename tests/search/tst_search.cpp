// The search rules on an events table of the test's own: case folding, the fields, the count
// that asks first, the order and the result lines.
#include "search/casefold.h"
#include "search/searchgui.h"
#include "search/searchindex.h"
#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/icsparse.h"
#include "dialogs/popupservice.h"
#include "support/testsupport.h"

#include <random>

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace velmora;

namespace {

// One event in short form. The note and the category default to empty, so a row may stop after the
// title.
struct SampleEvent {
    Edate date;
    QString calendar;
    QString summary;
    QString description = {};
    QString category = {};
};

// The serial becomes the UID, so callers must give a different one to each event of a table.
void addEvent(EventsTable &table, const SampleEvent &sample, int serial)
{
    EventRecordPtr record(new EventData);
    record->uid = QStringLiteral("uid-%1").arg(serial);
    record->calendar = sample.calendar;
    record->summary = sample.summary;
    record->description = sample.description;
    record->category = sample.category;
    // The day is created on its first event, and the table takes over the record.
    table[sample.date].insert(std::move(record));
}

CalendarTables tablesOf(const QList<SampleEvent> &samples)
{
    CalendarTables tables;
    int serial = 0;
    // Serials start at 1, which makes the UIDs uid-1, uid-2 and so on in the order of the list.
    for (const SampleEvent &sample : samples)
        addEvent(tables.events, sample, ++serial);
    return tables;
}

// A calendar file of one event per (summary, description) pair, each line as given: the
// values keep their escapes and folds, as a load leaves them until they are read.
QByteArray calendarFile(const QList<std::pair<QByteArray, QByteArray>> &texts)
{
    QByteArray file = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:test\r\n";
    int serial = 0;
    for (const auto &[summary, description] : texts) {
        // The day runs from 10 to 27, so it has two digits and stays within March however many
        // events there are: serial 1 falls on the 11th, serial 18 on the 10th. The UIDs u1, u2 and
        // the category Work are relied on by tests below.
        file += "BEGIN:VEVENT\r\nUID:u" + QByteArray::number(++serial) + "\r\nDTSTAMP:20260101T000000Z\r\n"
                "DTSTART;VALUE=DATE:202603" + QByteArray::number(10 + serial % 18) + "\r\nSUMMARY:" + summary
            + "\r\nDESCRIPTION:" + description + "\r\nCATEGORIES:Work\r\nEND:VEVENT\r\n";
    }
    return file + "END:VCALENDAR\r\n";
}

// What the screen's index finds against what decoding and folding each event finds.
void compareWithPlainSearch(const CalendarTables &tables, const QString &term, const QString &field)
{
    // The plain search takes the field by its shown name and the index by its enum value; this
    // table keeps the two calls on the same field.
    static const QHash<QString, SearchField> fields = {{"All", SearchField::All},
                                                       {"Title", SearchField::Title},
                                                       {"Note", SearchField::Note},
                                                       {"Calendar", SearchField::Calendar},
                                                       {"Category", SearchField::Category}};
    SearchIndex index;
    index.build(tables.events);
    // Both searches expect a term that is already folded, so it is folded once and shared.
    const QString folded = fullCaseFolded(term);
    const std::vector<MatchRecord> plain = SearchGUI::find_matches(tables.events, folded, field);
    const std::vector<MatchRecord> indexed = index.find(folded, fields.value(field));
    // The records themselves are compared, order included, not just their number. QFAIL leaves
    // this helper and not the test that called it, so a caller that loops has to ask
    // currentTestFailed().
    if (indexed != plain)
        QFAIL(qPrintable(QStringLiteral("term \"%1\" in %2: the index found %3 events, the plain search %4")
                             .arg(term, field)
                             .arg(indexed.size())
                             .arg(plain.size())));
}

QStringList resultLines(const SearchGUI &search)
{
    QStringList lines;
    // Reads through the model's text role, so the tests compare the line text the model hands out.
    const SearchResultsModel *model = search.searchresults();
    for (int row = 0; row < model->rowCount(); ++row)
        lines << model->data(model->index(row), SearchResultsModel::TextRole).toString();
    return lines;
}

// The message of the popup on top once the posted work has run; empty if none.
QString topMessage(PopupService &popups)
{
    // Popups are posted rather than opened at once; without this the stack would still show the
    // state before the search.
    testing::runPostedWork();
    const Popup *top = popups.popupStack()->top();
    return top && top->body ? top->body->message() : QString();
}

// Whether any of the screen's timers runs.
bool anyTimerActive(const SearchGUI &search)
{
    // Finds the timers by ownership, so a timer that is not a child of the screen, directly or
    // further down, would go unnoticed.
    const QList<QTimer *> timers = search.findChildren<QTimer *>();
    return std::any_of(timers.begin(), timers.end(), [](const QTimer *timer) { return timer->isActive(); });
}

// 300 events titled "Meeting 1" to "Meeting 300" in Home.ics, some twenty a day.
CalendarTables meetings()
{
    QList<std::pair<QByteArray, QByteArray>> texts;
    // Spread over 18 days, 300 events make 16 or 17 a day. The room number in the note runs from 0
    // to 6.
    for (int i = 1; i <= 300; ++i)
        texts.append({"Meeting " + QByteArray::number(i), "Room " + QByteArray::number(i % 7)});
    CalendarTables tables;
    // Parsed from file bytes instead of built with addEvent, so that the index meets the texts in
    // the state a load leaves them in.
    parseOneIcsFile(calendarFile(texts), "Home.ics", tables);
    return tables;
}

// The event whose UID is given, and its day.
std::pair<Edate, EventData *> eventOf(const CalendarTables &tables, const QString &uid)
{
    // Walks the days because a UID alone does not tell the date. The table keeps owning the event,
    // so the pointer is good only until that event is deleted. With no match the pointer is null,
    // which callers check first.
    for (const auto &[date, day] : tables.events)
        if (EventData *event = day.find(QStringLiteral("Home.ics"), uid))
            return {date, event};
    return {};
}

} // namespace

// Holds two searches against each other. SearchGUI::find_matches goes through the events directly
// and serves as the reference; the index must return the same records from text folded in advance.
// Further tests cover the screen around them: refused input, the question before a long list, the
// order of lines, and an index that is prepared in slices on a timer and has to follow edits made
// before, during and after that.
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
    void foldedUtf8AgreesForEveryCharacter();
    void indexAgreesWithPlainSearch_data();
    void indexAgreesWithPlainSearch();
    void indexAgreesOnRandomTexts();
    void indexFollowsEdits();
    void indexPreparedWithoutSearch();
    void changeDuringPreparation_data();
    void changeDuringPreparation();
    void preparationWaitsForTheLoadWorker();
    void editInDialogPreparesIndex();
};

void TestSearch::caseFolding_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    QTest::newRow("small finds capitals") << "meeting" << "TEAM MEETING" << true;
    QTest::newRow("capitals find small") << "MEETING" << "team meeting" << true;
    // Full folding may lengthen a text: the sharp s becomes "ss", so both sides end up as
    // "strasse". A folding of one character to one would miss this.
    QTest::newRow("sharp s finds ss") << "straße" << "STRASSE" << true;
    QTest::newRow("ss finds sharp s") << "STRASSE" << "Straße" << true;
    // U+01C4, U+01C5 and U+01C6 are the capital, title-case and small form of one letter, and all
    // three fold to the small one.
    QTest::newRow("title-case digraph finds capital") << QString::fromUtf16(u"\u01C5") << QString::fromUtf16(u"x\u01C4x") << true;
    QTest::newRow("title-case digraph finds small") << QString::fromUtf16(u"\u01C5") << QString::fromUtf16(u"\u01C6") << true;
    QTest::newRow("capital digraph finds title case") << QString::fromUtf16(u"\u01C4") << QString::fromUtf16(u"\u01C5") << true;
    QTest::newRow("accents fold one to one") << "ZÜRICH CAFÉ" << "zürich café" << true;
    // U+FB03 is a single character that folds to the three letters "ffi", which makes the text
    // "office".
    QTest::newRow("ligature") << "office" << QString::fromUtf16(u"O\uFB03ce") << true;
    // The text folds to "strasse", with one s more than the term has.
    QTest::newRow("different word") << "strase" << "Straße" << false;
}

void TestSearch::caseFolding()
{
    QFETCH(QString, term);
    QFETCH(QString, text);
    QFETCH(bool, found);
    // foldedContains folds the text itself but expects the term folded. The next line folds both
    // in full and must come to the same answer.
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
    // Event 1 matches in its title and in its note but counts once; event 2 is the second record.
    QTest::newRow("title and note both match: one record") << "budget" << "All" << 2;
    QTest::newRow("title only") << "budget" << "Title" << 1;
    // Finds events 1 and 3, the two in Work.ics, by the calendar name alone.
    QTest::newRow("calendar name in any case, All") << "WORK.ICS" << "All" << 2;
    QTest::newRow("calendar field") << "home" << "Calendar" << 1;
    QTest::newRow("category") << "errand" << "Category" << 1;
    // The term is not trimmed. No text here has two blanks in a row, so nothing is found.
    QTest::newRow("blanks are searched as they are") << "  " << "All" << 0;
}

void TestSearch::fieldsAndRecords()
{
    QFETCH(QString, term);
    QFETCH(QString, field);
    QFETCH(int, records);
    // The third event leaves out note and category, so empty fields are searched as well.
    CalendarTables tables = tablesOf({
        {Edate(3, 7, 2026), "Work.ics", "Budget review", "the budget for Q2"},
        {Edate(3, 8, 2026), "Home.ics", "Groceries", "BUDGET shopping", "Errand"},
        {Edate(3, 9, 2026), "Work.ics", "Standup"},
    });
    QCOMPARE(int(SearchGUI::find_matches(tables.events, fullCaseFolded(term), field).size()), records);
    PopupService popups;
    SearchGUI search(popups, tables);
    // The screen's search takes the term as typed and folds it itself, unlike the static call
    // above.
    QCOMPARE(int(search.find_indexed_matches(term, field).size()), records);
}

void TestSearch::refusedValues_data()
{
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty term") << "" << "All" << "Empty \"Search for\" value";
    // The names of the fields are compared exactly; "title" is not "Title".
    QTest::newRow("field in small letters") << "x" << "title" << "Invalid \"Search in\" value";
    QTest::newRow("unknown field") << "x" << "Where" << "Invalid \"Search in\" value";
    QTest::newRow("nothing found") << "nowhere" << "All" << "No matches found";
}

void TestSearch::refusedValues()
{
    QFETCH(QString, term);
    QFETCH(QString, field);
    QFETCH(QString, message);
    const CalendarTables tables = tablesOf({{Edate(3, 7, 2026), "Work.ics", "Budget"}});
    PopupService popups;
    SearchGUI search(popups, tables);
    // A search that succeeds comes first, so there is a list that the refused one could wrongly
    // clear.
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
    CalendarTables tables;
    EventsTable &table = tables.events;
    // The 200 events share the 28 days from January 1 to 28. The last title differs in case and
    // length, so the count of 200 also depends on folding.
    for (int i = 0; i < 200; ++i)
        addEvent(table, {Edate(1, 1 + i % 28, 2026), "Work.ics",
                         i < 199 ? QStringLiteral("Often") : QStringLiteral("often once more")}, i);
    // Serial 1000 keeps clear of the serials 0 to 199 used above.
    addEvent(table, {Edate(2, 1, 2026), "Home.ics", "Rare"}, 1000);
    PopupService popups;
    SearchGUI search(popups, tables);

    search.setSearchfor(QStringLiteral("rare"));
    search.on_search_button();
    QCOMPARE(resultLines(search).size(), 1);

    search.setSearchfor(QStringLiteral("often"));
    search.on_search_button(201); // 200 records, below this limit: filled at once
    QCOMPARE(resultLines(search).size(), 200);
    QVERIFY(topMessage(popups).isEmpty());

    // Brings the list back to one line, so that cancelling, which keeps it, can be told from
    // filling it with 200.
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
    // The answer no closes the popup and leaves both the list and the label of the earlier search.
    confirm->body->trigger(QStringLiteral("onno"));
    QVERIFY(popups.popupStack()->empty());
    QCOMPARE(resultLines(search), QStringList{QStringLiteral("2026-Feb-01 (Home.ics)")});
    QCOMPARE(search.resultslabel(), QStringLiteral("Matching Days: 1"));

    // The term is still set after cancelling, so the same search asks again, and this time the
    // answer is yes.
    search.on_search_button();
    testing::runPostedWork();
    popups.popupStack()->top()->body->trigger(QStringLiteral("onyes"));
    QVERIFY(popups.popupStack()->empty());
    QCOMPARE(resultLines(search).size(), 200);
    // The label counts the records, not the different days: these 200 lie on 28 days.
    QCOMPARE(search.resultslabel(), QStringLiteral("Matching Days: 200"));
}

void TestSearch::orderAndLines()
{
    // Given out of order on purpose, with one date in two calendars and one calendar twice on the
    // same day.
    const CalendarTables tables = tablesOf({
        {Edate(3, 7, 2026), "Home.ics", "Trip"},
        {Edate(12, 25, 2025), "Work.ics", "Trip"},
        {Edate(3, 7, 2026), "Work.ics", "Trip"},
        {Edate(4, 1, 2026), "Alpha.ics", "Trip"},
        {Edate(3, 7, 2026), "Work.ics", "Trip again"},
        {Edate(1, 5, 999), "Old.ics", "Trip"},
    });
    PopupService popups;
    SearchGUI search(popups, tables);
    search.setSearchfor(QStringLiteral("trip"));
    search.on_search_button();
    // Six records on four different dates. Two of them give the same line, and both are kept.
    QCOMPARE(search.resultslabel(), QStringLiteral("Matching Days: 6"));
    // Newest date first, and within a date the calendar names run backwards, so Work.ics stands
    // before Home.ics. The year is padded to four places with a blank, as in " 999".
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
    // The blank that pads a short year must not stop the line from being read back.
    QTest::newRow("short year") << " 999-Jan-05 (Old.ics)" << QDate(999, 1, 5);
    // Text that is no result line gives an invalid date instead of a guess.
    QTest::newRow("not a result") << "Matching Days: 3" << QDate();
}

void TestSearch::resultLineReadBack()
{
    QFETCH(QString, line);
    QFETCH(QDate, date);
    QCOMPARE(SearchGUI::result_date(line), date);
    // Empty tables are enough: the tap takes its date from the line and does not look the event
    // up.
    const CalendarTables tables;
    PopupService popups;
    SearchGUI search(popups, tables);
    QSignalSpy asked(&search, &SearchGUI::gotoDateRequested);
    search.on_result_tap(line);
    // A line without a date asks for nothing. The check below is needed too, since first() must
    // not be called on an empty list.
    QCOMPARE(asked.size(), date.isValid() ? 1 : 0);
    if (date.isValid())
        QCOMPARE(asked.first().first().toDate(), date);
}

void TestSearch::foldedUtf8AgreesForEveryCharacter()
{
    // Every character, in runs of 256 so that each run's neighbours meet too.
    QString run;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are halves of a UTF-16 pair and not characters, so they have no UTF-8 form to
        // compare.
        if (c >= 0xD800 && c < 0xE000)
            continue;
        run.append(QStringView(QChar::fromUcs4(c)));
        // The size counts UTF-16 units, so beyond U+FFFF a run holds 128 characters. The second
        // condition makes sure that the last run is compared, full or not.
        if (run.size() >= 256 || c == 0x10FFFF) {
            QByteArray folded;
            // The function appends, so each run starts with a fresh array.
            appendFullCaseFoldedUtf8(folded, run);
            // The reference folds in UTF-16 and converts afterwards, while the tested function
            // writes UTF-8 directly; the bytes must be equal.
            if (folded != fullCaseFolded(run).toUtf8())
                QFAIL(qPrintable(QStringLiteral("the folding differs in the run before U+%1").arg(quint32(c), 0, 16)));
            run.clear();
        }
    }
}

// The texts are given as file bytes and the terms as a user types them. Each row's file holds a
// second event, "other" with the note "nothing", in the same calendar and category; rows that
// match by calendar or category therefore expect 2.
void TestSearch::indexAgreesWithPlainSearch_data()
{
    QTest::addColumn<QByteArray>("summary");     // as in the file
    QTest::addColumn<QByteArray>("description"); // as in the file
    QTest::addColumn<QString>("term");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("records");
    QTest::newRow("ascii, capitals") << QByteArray("Team MEETING") << QByteArray("") << "meeting" << "All" << 1;
    QTest::newRow("ascii, other field") << QByteArray("Team meeting") << QByteArray("") << "meeting" << "Note" << 0;
    QTest::newRow("escaped comma") << QByteArray("a\\, b") << QByteArray("") << "a, b" << "Title" << 1;
    // The escape stands for a line break. Dropping just the backslash would leave "xny" and find
    // it wrongly.
    QTest::newRow("escape is no letter") << QByteArray("x\\ny") << QByteArray("") << "xny" << "All" << 0;
    QTest::newRow("escaped line break") << QByteArray("") << QByteArray("one\\nTWO") << "one\ntwo" << "Note" << 1;
    QTest::newRow("escaped backslash") << QByteArray("C:\\\\temp") << QByteArray("") << "c:\\temp" << "Title" << 1;
    QTest::newRow("backslash and quote") << QByteArray("say \\\"hi\\\"") << QByteArray("") << "say \"hi\"" << "All" << 1;
    // The bytes =5C are read as a backslash. The next row makes sure that the bytes themselves
    // cannot be found.
    QTest::newRow("retained backslash") << QByteArray("a=5Cb") << QByteArray("") << "a\\b" << "Title" << 1;
    QTest::newRow("retained backslash is no text") << QByteArray("a=5Cb") << QByteArray("") << "5c" << "All" << 0;
    // A line break followed by a blank is a fold and vanishes when the value is read, which leaves
    // "dentist visit".
    QTest::newRow("folded line") << QByteArray("") << QByteArray("dent\r\n ist visit") << "dentist" << "Note" << 1;
    // The fold splits the two bytes of é, so the line has to be joined before its UTF-8 is
    // decoded.
    QTest::newRow("folded inside a character") << QByteArray("caf\xC3\r\n \xA9") << QByteArray("") << "CAFÉ" << "All" << 1;
    QTest::newRow("non-ascii") << QByteArray("Zürich") << QByteArray("") << "ZÜRICH" << "Title" << 1;
    QTest::newRow("sharp s finds ss") << QByteArray("Straße") << QByteArray("") << "STRASSE" << "All" << 1;
    QTest::newRow("ss finds sharp s") << QByteArray("STRASSE") << QByteArray("") << "straße" << "Title" << 1;
    // The literal is split because the E after \x9E would be read as a further hex digit.
    QTest::newRow("capital sharp s") << QByteArray("STRA\xE1\xBA\x9E" "E") << QByteArray("") << "strasse" << "All" << 1;
    QTest::newRow("kelvin sign folds to k") << QByteArray("5 \xE2\x84\xAA") << QByteArray("") << "5 k" << "All" << 1;
    // Split for the same reason: the letter a is a hex digit as well.
    QTest::newRow("title-case digraph") << QByteArray("\xC7\x85" "ak") << QByteArray("") << "ǆAK" << "All" << 1;
    // U+10400 folds to U+10428. Both take two UTF-16 units and four UTF-8 bytes, so neither form
    // can be folded unit by unit.
    QTest::newRow("beyond the plane") << QByteArray("\xF0\x90\x90\x80") << QByteArray("") << "𐐨" << "All" << 1;
    // For All, the fields are joined with line breaks, so a term may run from the title into the
    // note. In the next row the same term in Title must stop at the title's end.
    QTest::newRow("all joins title and note") << QByteArray("lunch") << QByteArray("Call") << "lunch\ncall" << "All" << 1;
    QTest::newRow("a field ends at its end") << QByteArray("lunch") << QByteArray("Call") << "lunch\ncall" << "Title" << 0;
    QTest::newRow("calendar name in any case") << QByteArray("x") << QByteArray("") << "WORK.ICS" << "All" << 2;
    QTest::newRow("calendar field") << QByteArray("work") << QByteArray("") << "work" << "Calendar" << 2;
    // In the joined text the category comes directly before the calendar name.
    QTest::newRow("category then calendar") << QByteArray("x") << QByteArray("") << "work\nwork.ics" << "All" << 2;
    QTest::newRow("category field") << QByteArray("x") << QByteArray("") << "wor" << "Category" << 2;
    QTest::newRow("title and note: one record") << QByteArray("gym") << QByteArray("gym") << "GYM" << "All" << 1;
}

void TestSearch::indexAgreesWithPlainSearch()
{
    QFETCH(QByteArray, summary);
    QFETCH(QByteArray, description);
    QFETCH(QString, term);
    QFETCH(QString, field);
    QFETCH(int, records);
    CalendarTables tables;
    parseOneIcsFile(calendarFile({{summary, description}, {"other", "nothing"}}), "work.ics", tables);
    // Compares the two searches with each other; the count at the end compares with a known
    // number, in case both are wrong in the same way.
    compareWithPlainSearch(tables, term, field);
    PopupService popups;
    SearchGUI search(popups, tables);
    QCOMPARE(int(search.find_indexed_matches(term, field).size()), records);
}

void TestSearch::indexAgreesOnRandomTexts()
{
    // Pieces where the file's bytes, the shown text and its folding part ways.
    const QList<QByteArray> pieces = {"a", "B", "s", "S", "ss", " ", "\\n", "\\,", "\\;", "\\\\", "\\\"", "=5C",
                                      "\r\n ", "\xC3\x9F", "\xC3\xA9", "\xC3\x89", "\xC7\x84", "\xC7\x85",
                                      "\xC4\xB0", "\xEF\xAC\x83", "\xE2\x84\xAA", "\xF0\x90\x90\x80", "k", "i"};
    const QStringList terms = {"a", "ss", "ß", "SS", "\n", ",", "\\", "\"", "5c", "é", "ǆ", "i̇", "ffi", "k", "𐐨",
                               "s a", "as", "b\nb", "ss\nwork"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated. The numbers
    // are reduced with % because the standard fixes the generator's output but not that of its
    // distributions.
    std::mt19937 random(20260105);
    // Strings together one piece and up to seven more, so escapes, folds and multi-byte characters
    // meet in many orders.
    auto text = [&] {
        QByteArray out = pieces[int(random() % pieces.size())];
        for (int n = int(random() % 8); n > 0; --n) {
            QByteArray piece = pieces[int(random() % pieces.size())];
            if (piece.startsWith("\r\n") && out.endsWith("\\"))
                continue; // not to fold a lone backslash away from its escape
            out += piece;
        }
        // A value that would begin with a fold gets a letter in front of it.
        return out.startsWith("\r\n") ? "x" + out : out;
    };
    QList<std::pair<QByteArray, QByteArray>> events;
    for (int i = 0; i < 400; ++i)
        events.append({text(), text()});
    CalendarTables tables;
    parseOneIcsFile(calendarFile(events), "Work.ics", tables);
    for (const QString &term : terms)
        for (const QString &field : SearchGUI::nicefields()) {
            compareWithPlainSearch(tables, term, field);
            // A failure ends only the helper; without this check the loops would go on and report
            // further mismatches.
            if (QTest::currentTestFailed())
                return;
        }
}

void TestSearch::indexFollowsEdits()
{
    CalendarTables tables;
    parseOneIcsFile(calendarFile({{"Dentist", ""}, {"Lunch", ""}}), "Home.ics", tables);
    PopupService popups;
    SearchGUI search(popups, tables);
    // The first search builds the index, so the edits below meet one that is already complete.
    QCOMPARE(search.find_indexed_matches("dentist", "All").size(), size_t(1));

    // The file puts Dentist on March 11 and Lunch on March 12, so the first day of the table holds
    // Dentist.
    const Edate day = tables.events.begin()->first;
    // The reference is used again for the deletion further down, so the update has to change this
    // record in place and not replace it.
    EventData &dentist = **tables.events.begin()->second.begin();
    EventData changed;
    changed.calendar = dentist.calendar;
    changed.summary = QStringLiteral("Orthodontist");
    update_event_data(day, dentist, changed, tables);
    // "Orthodontist" contains "dontist" but not "dentist", so a hit here would come from the old
    // title.
    QCOMPARE(search.find_indexed_matches("dentist", "All").size(), size_t(0));
    QCOMPARE(search.find_indexed_matches("ortho", "Title").size(), size_t(1));

    EventData added;
    added.uid = QStringLiteral("new-uid");
    added.calendar = QStringLiteral("Home.ics");
    added.summary = QStringLiteral("Dentist again");
    add_event_data(Edate(4, 1, 2026), added, tables);
    QCOMPARE(search.find_indexed_matches("dentist", "All").size(), size_t(1));

    delete_event_data(day, dentist, tables);
    QCOMPARE(search.find_indexed_matches("ortho", "All").size(), size_t(0));
    // The event added on April 1 has to survive the deletion of the other one.
    QCOMPARE(search.find_indexed_matches("dentist", "All").size(), size_t(1));

    tables.clear();
    // Clearing the tables removes many events without a call for each, and the index must notice
    // that too.
    QCOMPARE(search.find_indexed_matches("dentist", "All").size(), size_t(0));
}

void TestSearch::indexPreparedWithoutSearch()
{
    CalendarTables tables = meetings();
    PopupService popups;
    SearchGUI search(popups, tables);
    search.setIndexSliceBudget(std::chrono::nanoseconds(0)); // a few dozen events a slice
    search.prepare_index();
    // The call only arranges the work. Nothing is finished until the event loop runs, which
    // QTRY_VERIFY lets it do.
    QVERIFY(!search.index_current());
    QTRY_VERIFY(search.index_current());
    QCOMPARE(search.search_index().eventCount(), qsizetype(300));
    // Once the index is complete the timer must stop, or it would keep waking an idle program.
    QTRY_VERIFY(!anyTimerActive(search));

    // Asked again with nothing to do: one look, and the timer stops.
    search.prepare_index();
    QTRY_VERIFY(!anyTimerActive(search));
    // The term is in small letters and so already folded, as the plain search requires. It finds
    // two events, Meeting 30 and Meeting 300.
    QCOMPARE(search.find_indexed_matches("meeting 30", "Title"),
             SearchGUI::find_matches(tables.events, "meeting 30", "Title"));
}

// A change of the events while the index is half made, and then a search at once or after the
// preparation has finished: the records are those of the plain search, the change included.
void TestSearch::changeDuringPreparation_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("searchAtOnce");
    QTest::addColumn<QString>("term");
    QTest::addColumn<int>("records");
    // Each change runs twice, because a search at once must complete the half-made index itself,
    // while the other case leaves that to the timer.
    for (const bool atOnce : {true, false}) {
        const char *when = atOnce ? "search at once" : "search when prepared";
        QTest::addRow("none, %s", when) << "none" << atOnce << "meeting" << 300;
        // One event in 300 is retitled, added or deleted, which gives the counts 1, 301 and 299.
        QTest::addRow("folded event retitled, %s", when) << "retitle" << atOnce << "zebra" << 1;
        QTest::addRow("event added, %s", when) << "add" << atOnce << "meeting" << 301;
        QTest::addRow("folded event deleted, %s", when) << "delete" << atOnce << "meeting" << 299;
    }
}

void TestSearch::changeDuringPreparation()
{
    QFETCH(QString, change);
    QFETCH(bool, searchAtOnce);
    QFETCH(QString, term);
    QFETCH(int, records);
    CalendarTables tables = meetings();
    PopupService popups;
    SearchGUI search(popups, tables);
    search.setIndexSliceBudget(std::chrono::nanoseconds(0));
    search.prepare_index();
    // The slices are called by hand and the event loop does not run in between, so the index is
    // certain to be half made when the change comes.
    search.prepare_index_slice();
    search.prepare_index_slice();
    // Confirms that state: some events are folded and some are not. Otherwise the rows would test
    // nothing of interest.
    QVERIFY(search.search_index().eventCount() > 0);
    QVERIFY(search.search_index().eventCount() < 300);
    QVERIFY(!search.index_current());

    const auto [day, first] = eventOf(tables, QStringLiteral("u1")); // folded by the first slice
    QVERIFY(first);
    if (change == QLatin1String("retitle")) {
        EventData changed;
        changed.calendar = first->calendar;
        changed.summary = QStringLiteral("Zebra crossing");
        update_event_data(day, *first, changed, tables);
    } else if (change == QLatin1String("add")) {
        EventData added;
        added.uid = QStringLiteral("new-uid");
        added.calendar = QStringLiteral("Home.ics");
        added.summary = QStringLiteral("Meeting again");
        // The new event goes to the day of u1, where folding has already begun, so a day once
        // visited has to be looked at again.
        add_event_data(day, added, tables);
    } else if (change == QLatin1String("delete")) {
        delete_event_data(day, *first, tables);
    }
    if (!searchAtOnce)
        QTRY_VERIFY(search.index_current());
    const std::vector<MatchRecord> found = search.find_indexed_matches(term, "All");
    QCOMPARE(int(found.size()), records);
    QCOMPARE(found, SearchGUI::find_matches(tables.events, term, "All"));
    // Holds on both paths: the search leaves a complete index behind even when it came before the
    // preparation was done.
    QVERIFY(search.index_current());
    // A search that finished the work early must not leave the slice timer running.
    QTRY_VERIFY(!anyTimerActive(search));
}

void TestSearch::preparationWaitsForTheLoadWorker()
{
    CalendarTables tables = meetings();
    PopupService popups;
    SearchGUI search(popups, tables);
    // A load's busy popup: its worker fills the tables, which no one else may read meanwhile.
    QObject *busy = popups.postBusyPopup(QStringLiteral("loading"), QStringLiteral("/cals"));
    // The request is accepted, but with the busy popup up the preparation gives up: the timer
    // stops and no event has been read.
    search.prepare_index();
    QTRY_VERIFY(!anyTimerActive(search));
    QCOMPARE(search.search_index().eventCount(), qsizetype(0));
    QVERIFY(!search.index_current());

    // The load's completion, on the GUI thread: the tables are free again.
    popups.finalizeBusyPopup(busy);
    // Asked for once more, since the timer stopped during the load.
    search.prepare_index();
    QTRY_VERIFY(search.index_current());
    QTRY_VERIFY(!anyTimerActive(search));
}

void TestSearch::editInDialogPreparesIndex()
{
    CalendarTables tables = meetings();
    PopupService popups;
    SearchGUI search(popups, tables);
    search.prepare_index();
    QTRY_VERIFY(search.index_current());
    QTRY_VERIFY(!anyTimerActive(search));

    // As an event dialog does it: the dialog closes, then the edit is made.
    auto *dialog = popups.postPopup(QStringLiteral("Edit Event"), new DialogBody(QStringLiteral("EventDialog")));
    // An open dialog alone changes no event, so the index stays current.
    QTRY_VERIFY(search.index_current());
    const auto [day, first] = eventOf(tables, QStringLiteral("u1"));
    QVERIFY(first);
    // The order matters: when the edit comes, the popup is already gone, so its closing cannot be
    // what announces the change.
    QVERIFY(popups.dismiss_popup(dialog));
    EventData changed;
    changed.calendar = first->calendar;
    changed.summary = QStringLiteral("Zebra crossing");
    update_event_data(day, *first, changed, tables);
    QVERIFY(!search.index_current());
    // The test does not call prepare_index again after the edit; the screen has to start the
    // preparation by itself.
    QTRY_VERIFY(search.index_current());
    QTRY_VERIFY(!anyTimerActive(search));
    QCOMPARE(search.find_indexed_matches("zebra", "Title").size(), size_t(1));
}

// The QCoreApplication made here has the event loop that the timers and posted popups above depend
// on, and it needs no display.
QTEST_GUILESS_MAIN(TestSearch)
#include "tst_search.moc"
