// Robustness: valid calendars, mutated a few thousand times with a fixed seed (cut short, bytes
// changed, lines inserted, dropped, doubled or swapped). Every mutant either loads whole, and
// then writes back exactly what it read, or fails with a reason and leaves the tables as they
// were; reading it in two parts at once never changes the outcome.
#include "coretestutil.h"
#include "calendar_storage/icsparse.h"

#include <QRandomGenerator>
#include <QTest>

using namespace velmora;
using velmora::test::crlf;
using velmora::test::snapshot;

namespace {

// Mixes many constructs for the mutations to break: folded lines, one of them inside a quoted
// parameter, escapes, multi-byte characters, an override with RECURRENCE-ID, a VTODO, an all-day
// event and a blank line after the calendar. Unmutated it must load, so keep edits to it valid.
const QByteArray kRich = crlf(
    "BEGIN:VCALENDAR\n"
    "PRODID:-//Example Corp.//Calendar 2.1//EN\n"
    "VERSION:2.0\n"
    "CALSCALE:GREGORIAN\n"
    "X-WR-CALNAME:Family\n"
    "BEGIN:VTIMEZONE\n"
    "TZID:Europe/Berlin\n"
    "BEGIN:DAYLIGHT\n"
    "TZOFFSETFROM:+0100\n"
    "TZOFFSETTO:+0200\n"
    "DTSTART:19700329T020000\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
    "END:DAYLIGHT\n"
    "BEGIN:STANDARD\n"
    "TZOFFSETFROM:+0200\n"
    "TZOFFSETTO:+0100\n"
    "DTSTART:19701025T030000\n"
    "END:STANDARD\n"
    "END:VTIMEZONE\n"
    "BEGIN:VEVENT\n"
    "UID:040000008200E00074C5B7101A82E008@example.com\n"
    "DTSTAMP:20250110T101010Z\n"
    "CREATED:20250109T090000Z\n"
    "DTSTART;TZID=Europe/Berlin:20260112T183000\n"
    "DTEND;TZID=Europe/Berlin:20260112T200000\n"
    "RRULE:FREQ=WEEKLY;WKST=MO;BYDAY=MO;UNTIL=20260630T000000Z\n"
    "EXDATE;TZID=Europe/Berlin:20260209T183000,20260216T183000\n"
    "SUMMARY:Chor\\, Probe\n"
    "DESCRIPTION:Noten mitbringen. Bitte pünktlich: wir fangen um halb sieben a\n"
    " n\\; danach gemütliches Beisammensein 🍻\n"
    "ORGANIZER;CN=\"Müller, Anna\":mailto:anna@example.com\n"
    "ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;PARTSTAT=ACCEPTED;CN=\"Bob; the \n"
    " bass\":mailto:bob@example.com\n"
    "CATEGORIES:Music,Home\n"
    "X-MICROSOFT-CDO-BUSYSTATUS:BUSY\n"
    "BEGIN:VALARM\n"
    "ACTION:DISPLAY\n"
    "DESCRIPTION:Reminder\n"
    "TRIGGER;RELATED=START:-PT30M\n"
    "END:VALARM\n"
    "END:VEVENT\n"
    "BEGIN:VEVENT\n"
    "UID:override-1@example.com\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20260119T183000\n"
    "DTSTAMP:20250110T101010Z\n"
    "DTSTART;TZID=Europe/Berlin:20260120T183000\n"
    "SUMMARY:Chor (verschoben)\n"
    "END:VEVENT\n"
    "BEGIN:VTODO\n"
    "UID:todo-1\n"
    "SUMMARY:Steuer\n"
    "END:VTODO\n"
    "BEGIN:VEVENT\n"
    "UID:allday@example.com\n"
    "DTSTAMP:20250101T000000Z\n"
    "DTSTART;VALUE=DATE:20260301\n"
    "DTEND;VALUE=DATE:20260304\n"
    "SUMMARY:Ski =5C trip \\\"Alps\\\"\n"
    "DESCRIPTION:\n"
    "CATEGORIES:\n"
    "END:VEVENT\n"
    "END:VCALENDAR\n"
    "\n");

// Has bare LF breaks, so what is written cannot equal the raw input; outcome() compares with the
// normalised text instead. It also serves as the baseline calendar that is in the tables before a
// mutant is loaded.
const QByteArray kLfOnly = "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:Velmora 4.0.0\n"
                           "BEGIN:VEVENT\nUID:a\nSUMMARY:One\nDTSTART;VALUE=DATE:20260105\nDTSTAMP:20260101T100000\n"
                           "CREATED:20260101T100000\nDESCRIPTION:x\nCATEGORIES:Red\nEND:VEVENT\n"
                           "BEGIN:VEVENT\nUID:b\nSUMMARY:Two\nDTSTART;VALUE=DATE:20260105\nDTSTAMP:20260102T100000\n"
                           "CREATED:20260102T100000\nDESCRIPTION:\nCATEGORIES:\nEND:VEVENT\nEND:VCALENDAR\n";

// The byte-order mark is a literal of its own because the hex escape would otherwise run on into
// the B and E of BEGIN. The text holds no LF, so line mutations see it as one line: dropping that
// line leaves nothing, and doubling it gives two whole calendars.
const QByteArray kBomCr = "\xEF\xBB\xBF"
                          "BEGIN:VCALENDAR\rBEGIN:VEVENT\rUID:c\rDTSTAMP:20260101T000000Z\rDTSTART:20260107\r"
                          "SUMMARY:Café\rEND:VEVENT\rEND:VCALENDAR";

// Big enough for a split into two parts.
QByteArray manyEvents()
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 0; i < 60; ++i) {
        // UIDs repeat after 40 events while the days repeat after 15, so a repeated UID can fall
        // on another day: event 0 is m0 on 20260110, event 40 is m0 again on 20260120.
        text += "BEGIN:VEVENT\r\nUID:m" + QByteArray::number(i % 40) + "\r\nDTSTAMP:20250101T000000Z\r\nDTSTART:202601"
                + QByteArray::number(10 + i % 15) + "\r\nSUMMARY:Event " + QByteArray::number(i)
                + "\\, ok\r\nDESCRIPTION:Some text that is long enough to be folded once, and then it goes o\r\n n\r\n";
        if (i % 4 == 0)
            text += "BEGIN:VALARM\r\nTRIGGER:-PT5M\r\nACTION:AUDIO\r\nEND:VALARM\r\n";
        text += "END:VEVENT\r\n";
    }
    return text + "END:VCALENDAR\r\n";
}

// Entries carry no final break. One that starts with a blank or tab becomes a continuation of the
// line above it, and "A\rB" turns into two lines, because a lone CR also ends a line.
const QList<QByteArray> kLinePool = {
    "BEGIN:VEVENT", "END:VEVENT", "BEGIN:VALARM", "END:VALARM", "BEGIN:VCALENDAR", "END:VCALENDAR", "BEGIN:X-Y",
    "END:X-Y", "UID:dup", "UID:", "DTSTART:20260230", "DTSTART:20260101", "DTSTART;VALUE=DATE:2026", "DTSTAMP:x",
    "DTSTAMP:20250101T000000Z", "CREATED:20250101", "SUMMARY:x", "SUMMARY:\\", "DESCRIPTION:\\\"", " folded", "\t",
    "", ":", "X;Y=\"", "X;Y=a:b", "X;=a:b", "CATEGORIES:", "\xC3", "\xF0\x9F\x98", "BEGIN:", "END:", "begin:vevent",
    "SUMMARY;LANGUAGE=en:=5C\\\"", "\xEF\xBB\xBF", "\r", "A\rB"};

// One generator runs through the whole test, so a mutant depends on the seed and on each draw made
// before it. Adding a case, a pool line or an extra draw changes the mutants that follow, and a
// reported mutant number then means another text.
class Mutator
{
public:
    explicit Mutator(quint32 seed) : m_random(seed) {}

    QByteArray mutate(QByteArray text)
    {
        const int count = 1 + int(m_random.bounded(3));
        // Stops once the text is empty: mutateOnce() takes a position modulo the size, which would
        // divide by zero.
        for (int i = 0; i < count && !text.isEmpty(); ++i)
            text = mutateOnce(text);
        return text;
    }

private:
    // Ranges from 0 to the size inclusive, so a cut or an insertion can also fall at the very end.
    // A caller that indexes a byte has to reduce the result first.
    qsizetype position(const QByteArray &text) { return qsizetype(m_random.bounded(quint32(text.size() + 1))); }

    QByteArray mutateOnce(QByteArray text)
    {
        // Split at LF only, so a CR stays at the end of its line. The list has at least one entry
        // even without an LF, which keeps the bound in randomLine above zero.
        QList<QByteArray> lines = text.split('\n');
        auto randomLine = [&] { return qsizetype(m_random.bounded(quint32(lines.size()))); };
        switch (m_random.bounded(8)) {
        case 0: // cut short
            return text.left(position(text));
        case 1: { // a byte changed
            // The modulo maps the position just past the end to byte 0.
            const qsizetype at = position(text) % text.size();
            text[at] = char(m_random.bounded(256));
            return text;
        }
        case 2: { // a bit flipped
            const qsizetype at = position(text) % text.size();
            // Flipping bit 5 turns B (0x42) into b (0x62), for instance, which changes only the
            // case of a name; flipping bit 7 makes an ASCII byte invalid as UTF-8.
            text[at] = char(text[at] ^ (1 << m_random.bounded(8)));
            return text;
        }
        case 3: { // a tricky line inserted
            const QByteArray &line = kLinePool[qsizetype(m_random.bounded(quint32(kLinePool.size())))];
            // Half of the inserted lines get a CR, so that both kinds of break occur next to each
            // other. Insertion is before the drawn line; in a text that ends with LF the last
            // entry is empty, so the end can be reached too.
            lines.insert(randomLine(), line + (m_random.bounded(2) ? "\r" : ""));
            break;
        }
        case 4: // a line dropped
            lines.removeAt(randomLine());
            break;
        case 5: { // a line doubled
            const qsizetype at = randomLine();
            lines.insert(at, lines[at]);
            break;
        }
        case 6: // two lines swapped
            // Both draws may give the same line, which leaves the text as it was.
            lines.swapItemsAt(randomLine(), randomLine());
            break;
        default: { // random bytes inserted
            QByteArray noise;
            for (quint32 n = m_random.bounded(1, 6); n > 0; --n)
                noise.append(char(m_random.bounded(256)));
            text.insert(position(text), noise);
            return text;
        }
        }
        // Reached only by the cases that edit the list of lines; the others change the text itself
        // and return early.
        return lines.join('\n');
    }

    QRandomGenerator m_random;
};

// What loading the mutant does to tables that already hold a calendar.
QString outcome(const QByteArray &mutant, qsizetype parallelFrom, const QByteArray &baseline)
{
    CalendarTables tables;
    // The tables must not be empty beforehand, or a failed load that wiped them would look the
    // same as one that left them alone.
    parseOneIcsFile(baseline, QStringLiteral("base.ics"), tables);
    const QString before = snapshot(tables);
    try {
        parseOneIcsFile(mutant, QStringLiteral("m.ics"), tables, parallelFrom);
    } catch (const IcsParseError &error) {
        if (snapshot(tables) != before)
            return QStringLiteral("PARTIAL COMMIT");
        if (error.reason().isEmpty() || error.lineNumber() < 0 || error.lineNumber() > mutant.count('\n') + mutant.count('\r') + 1)
            return QStringLiteral("BAD ERROR %1").arg(QString::fromUtf8(error.what()));
        return QStringLiteral("error at %1: %2").arg(error.lineNumber()).arg(error.reason());
    }
    // Loaded: whole, and written back exactly as read.
    const ics::Document &document = **tables.calendars.find(QStringLiteral("m.ics"));
    const QByteArray written = document.serialize();
    if (written != test::normalisedLineBreaks(mutant))
        return QStringLiteral("NOT LOSSLESS");
    // Records point into the component tree, so a record of this calendar must refer to a VEVENT
    // that the stored document still holds.
    const auto vevents = document.root().walk("VEVENT");
    for (const auto &[day, events] : tables.events)
        for (const auto &record : events)
            if (record->calendar == QLatin1String("m.ics") && !vevents.contains(record->veventobj))
                return QStringLiteral("RECORD OUTSIDE ITS TREE");
    // What was written loads again to the same.
    CalendarTables again;
    // The second set of tables needs the same baseline, since the snapshots cover both calendars.
    parseOneIcsFile(baseline, QStringLiteral("base.ics"), again);
    parseOneIcsFile(written, QStringLiteral("m.ics"), again);
    if (snapshot(again) != snapshot(tables))
        return QStringLiteral("RELOAD DIFFERS");
    return QStringLiteral("loaded\n") + snapshot(tables);
}

} // namespace

class TestIcsMutation : public QObject
{
    Q_OBJECT

private slots:
    void fixturesLoad()
    {
        // If a fixture failed unmutated, the failures of its mutants would prove nothing. kLfOnly
        // is loaded beside itself here, so the same UIDs occur in two calendars.
        for (const QByteArray &fixture : {kRich, kLfOnly, kBomCr, manyEvents()})
            QVERIFY2(outcome(fixture, ics::kReadInPartsFrom, kLfOnly).startsWith(QLatin1String("loaded")),
                     fixture.left(40).constData());
    }

    void mutantsLoadWholeOrNotAtAll()
    {
        const QList<QByteArray> fixtures = {kRich, kLfOnly, kBomCr, manyEvents()};
        Mutator mutator(20260105);
        int loaded = 0;
        int failed = 0;
        constexpr int kMutants = 3000;
        for (int i = 0; i < kMutants; ++i) {
            // The fixtures take turns, which gives 750 mutants of each.
            const QByteArray mutant = mutator.mutate(fixtures[i % fixtures.size()]);
            const QString inOne = outcome(mutant, ics::kReadInPartsFrom, kLfOnly);
            // A threshold of 0 asks for reading in parts even for small texts.
            const QString inParts = outcome(mutant, 0, kLfOnly);
            // Equal results are not enough: a verdict such as PARTIAL COMMIT or NOT LOSSLESS fails
            // the test even when both ways of reading agree on it.
            if (inOne != inParts || !(inOne.startsWith(QLatin1String("loaded")) || inOne.startsWith(QLatin1String("error"))))
                QFAIL(qPrintable(QStringLiteral("mutant %1: %2 / %3\n%4")
                                     .arg(i)
                                     .arg(inOne.left(200), inParts.left(200), QString::fromUtf8(mutant.toPercentEncoding(" :;=\r\n")))));
            (inOne.startsWith(QLatin1String("loaded")) ? loaded : failed)++;
        }
        // Both kinds of outcome must occur, or the mutations test nothing.
        qInfo("%d mutants loaded, %d failed", loaded, failed);
        // With 3000 mutants this asks for more than 150 loaded, and the next check for more than
        // 750 failed.
        QVERIFY(loaded > kMutants / 20);
        QVERIFY(failed > kMutants / 4);
    }
};

QTEST_GUILESS_MAIN(TestIcsMutation)
#include "tst_ics_mutation.moc"
