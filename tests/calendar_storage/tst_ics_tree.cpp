// The iCalendar tree: what it reads it writes back byte for byte, edits rewrite only what they
// touch, and malformed text fails with the line and the reason.
#include "coretestutil.h"
#include "calendar_storage/ics/parseerror.h"
#include "calendar_storage/ics/reader.h"
#include "calendar_storage/ics/syntax.h"
#include "calendar_storage/ics/tree.h"

#include <QTest>

#include <algorithm>

using namespace velmora;
using velmora::test::crlf;

namespace {

// The document is a temporary that lives until serialize() has returned its bytes. Malformed input
// throws out of here.
QByteArray roundTrip(const QByteArray &text) { return ics::Document::read(text)->serialize(); }

// Splits at LF only, so the CR stays on its line and callers can check for it. The empty piece
// after a final LF is dropped: "a\r\nb\r\n" gives "a\r" and "b\r".
QList<QByteArray> physicalLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Several tests rely on details here. X-MOZ-GENERATION follows the alarm, so a property stands
// after a subcomponent; DESCRIPTION occurs in the event and in its alarm; the folded line shows
// whether an edit elsewhere refolds it; and the second event has to stay untouched when the first
// is edited.
const QByteArray kCalendar = crlf("BEGIN:VCALENDAR\n"
                                  "VERSION:2.0\n"
                                  "PRODID:-//Example Corp//Planner 1.0//EN\n"
                                  "X-WR-CALNAME:Home\n"
                                  "BEGIN:VEVENT\n"
                                  "UID:one@example.com\n"
                                  "DTSTAMP:20260101T090000Z\n"
                                  "DTSTART;VALUE=DATE:20260105\n"
                                  "SUMMARY:Dentist\\, then lunch\n"
                                  "DESCRIPTION:Bring the x-rays. Ask about the bill from last year and wheth\n"
                                  " er it was paid.\n"
                                  "CATEGORIES:Work\n"
                                  "BEGIN:VALARM\n"
                                  "ACTION:DISPLAY\n"
                                  "DESCRIPTION:Reminder\n"
                                  "TRIGGER:-PT15M\n"
                                  "END:VALARM\n"
                                  "X-MOZ-GENERATION:3\n"
                                  "END:VEVENT\n"
                                  "BEGIN:VEVENT\n"
                                  "UID:two@example.com\n"
                                  "DTSTAMP:20260101T090000Z\n"
                                  "DTSTART;TZID=Europe/Berlin:20260106T003000\n"
                                  "RRULE:FREQ=WEEKLY;WKST=SU;BYDAY=MO,WE\n"
                                  "SUMMARY:Choir\n"
                                  "END:VEVENT\n"
                                  "END:VCALENDAR\n");

} // namespace

class TestIcsTree : public QObject
{
    Q_OBJECT

private slots:
    // Everything that was read comes back as it was, line breaks written as CR LF.
    void roundTripIsLossless_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // For input that already has CR LF breaks and a final one, the expected output is the
        // input itself.
        auto same = [](const char *name, const QByteArray &text) { QTest::newRow(name) << text << text; };
        same("typical calendar", kCalendar);
        same("empty properties", crlf("BEGIN:VCALENDAR\nX-EMPTY:\nBEGIN:VEVENT\nDESCRIPTION:\nLOCATION:\nEND:VEVENT\n"
                                      "END:VCALENDAR\n"));
        same("unknown and IANA components at any depth",
             crlf("BEGIN:VCALENDAR\nBEGIN:X-FOO\nX-A:1\nBEGIN:VJOURNAL\nBEGIN:X-BAR\nEND:X-BAR\nEND:VJOURNAL\nEND:X-FOO\n"
                  "BEGIN:VTODO\nSUMMARY:t\nEND:VTODO\nBEGIN:VAVAILABILITY\nEND:VAVAILABILITY\nEND:VCALENDAR\n"));
        same("rule parts, VALUE and parameter spelling",
             crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nrrule:wkst=SU;BYDAY=MO,WE;FREQ=weekly\ndtstart;value=date:20260105\n"
                  "Attendee;Cn=\"Doe, John: Jr; III\";role=REQ-PARTICIPANT:mailto:j@example.com\n"
                  "END:VEVENT\nEND:VCALENDAR\n"));
        // Only the first blank after a break belongs to the fold. The name here reads SUMMARY and
        // its value "ab c", since the second blank of the last continuation is content. Writing
        // must still put the breaks back where they were.
        same("folds as they were, also with tabs and odd places",
             crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMM\n ARY:a\n\tb\n  c\nDESCRIPTION:x\n y\nEND:VEVENT\nEND:VCALENDAR\n"));
        // An escaped comma belongs to a category and a bare one separates two, so the second line
        // must not come back with its backslash lost or added.
        same("categories with commas and escapes",
             crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nCATEGORIES:Work,Home\nCATEGORIES:R&D\\, Lab,Misc\nEND:VEVENT\n"
                  "END:VCALENDAR\n"));
        same("unknown escapes", crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:a\\xb\\\nEND:VEVENT\nEND:VCALENDAR\n"));
        same("UTF-8 text", crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Café 東京 😀\nEND:VEVENT\nEND:VCALENDAR\n"));
        same("byte-order mark", "\xEF\xBB\xBF" + crlf("BEGIN:VCALENDAR\nX-A:b\nEND:VCALENDAR\n"));
        same("blank lines around and inside", crlf("\n\nBEGIN:VCALENDAR\n\nX-A:b\nEND:VCALENDAR\n\n\n"));
        QTest::newRow("LF line breaks") << QByteArray("BEGIN:VCALENDAR\nX-A:b\n c\nEND:VCALENDAR\n")
                                        << crlf("BEGIN:VCALENDAR\nX-A:b\n c\nEND:VCALENDAR\n");
        // A CR followed by LF is one break, while a CR alone is a break of its own. The missing
        // break after the last line is added on writing.
        QTest::newRow("lone CR and mixed") << QByteArray("BEGIN:VCALENDAR\rX-A:b\r\n c\nX-B:d\rEND:VCALENDAR")
                                           << crlf("BEGIN:VCALENDAR\nX-A:b\n c\nX-B:d\nEND:VCALENDAR\n");
        QTest::newRow("no final line break") << QByteArray("BEGIN:VCALENDAR\r\nEND:VCALENDAR")
                                             << crlf("BEGIN:VCALENDAR\nEND:VCALENDAR\n");
        // The last line is a single blank, hence a continuation of the blank line before it. It
        // must be kept and given its final break.
        QTest::newRow("folded trailer line without a final line break")
            << QByteArray("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n\r\n ") << QByteArray("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n\r\n \r\n");
        // RFC 5545 lets a writer fold between the bytes of one character.
        same("fold inside a UTF-8 sequence",
             crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:caf\xC3\n \xA9 \xE6\x9D\n\t\xB1\xE4\n \xBA\xAC\nEND:VEVENT\nEND:VCALENDAR\n"));
    }
    void roundTripIsLossless()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        const QByteArray once = roundTrip(input);
        QCOMPARE(once, expected);
        // The written form must be stable: reading it again and writing it changes nothing more.
        QCOMPARE(roundTrip(once), expected);
        // The same when the file is read in two parts.
        const auto parts = ics::readInParts(input, [] { return std::unique_ptr<ics::ReadObserver>(); }, 0);
        QCOMPARE(parts.document->serialize(), expected);
    }

    void parametersFollowTheGrammar()
    {
        // Quotes protect the comma, colon and semicolon inside them, so the value starts only at
        // the colon after "X-E=". MEMBER has two quoted values separated by a bare comma.
        const ics::Property attendee(
            "ATTENDEE;CN=\"Doe, John: Jr; III\";MEMBER=\"a:b\",\"c;d\";ROLE=REQ-PARTICIPANT;X-E=:mailto:j@example.com");
        QCOMPARE(attendee.name(), QByteArray("ATTENDEE"));
        QCOMPARE(attendee.rawValue(), QByteArray("mailto:j@example.com"));
        const QList<ics::Parameter> params = attendee.parameters();
        QCOMPARE(params.size(), 4);
        QCOMPARE(params[0].name, QByteArray("CN"));
        QCOMPARE(params[0].values, QList<QByteArray>{"Doe, John: Jr; III"});
        QCOMPARE(params[1].values, (QList<QByteArray>{"a:b", "c;d"}));
        // Parameter names are looked up without regard to case, and the values come back without
        // their quotes.
        QCOMPARE(attendee.parameter("role"), std::optional(QList<QByteArray>{"REQ-PARTICIPANT"}));
        // A parameter that is present with nothing after '=' gives one empty value, which callers
        // can tell apart from the missing TZID below, which gives no list.
        QCOMPARE(attendee.parameter("X-E"), std::optional(QList<QByteArray>{""}));
        QVERIFY(!attendee.parameter("TZID"));
        // A fold anywhere, even inside the name, is undone first.
        const ics::Property folded("DESC\r\n RIPTION;LANGUAGE=e\r\n n:a\r\n\tb");
        // The pieces join to DESCRIPTION, "en" and "ab": the break and one following blank or tab
        // are removed, and nothing is put in their place.
        QVERIFY(folded.hasName("description"));
        QCOMPARE(folded.parameter("LANGUAGE"), std::optional(QList<QByteArray>{"en"}));
        QCOMPARE(folded.text(), QStringLiteral("ab"));
    }

    void textEscapes_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("comma") << QByteArray("a\\,b") << QStringLiteral("a,b");
        QTest::newRow("semicolon") << QByteArray("a\\;b") << QStringLiteral("a;b");
        QTest::newRow("newlines") << QByteArray("a\\nb\\Nc") << QStringLiteral("a\nb\nc");
        QTest::newRow("backslash") << QByteArray("C:\\\\temp") << QStringLiteral("C:\\temp");
        // The raw text is two backslashes and an n. Escapes have to be consumed in pairs from the
        // left, giving one backslash and an n; replacing the newline escape first would wrongly
        // produce a line break.
        QTest::newRow("escaped backslash before n") << QByteArray("\\\\n") << QStringLiteral("\\n");
        // Both characters of an unknown pair stay, so that text from writers with other escaping
        // habits is not altered.
        QTest::newRow("unknown pair kept") << QByteArray("a\\xb\\\"c") << QStringLiteral("a\\xb\\\"c");
        QTest::newRow("lone backslash at end") << QByteArray("a\\") << QStringLiteral("a\\");
        QTest::newRow("non-ASCII") << QByteArray("Zürich\\, 東京") << QStringLiteral("Zürich, 東京");
    }
    void textEscapes()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        // The same expectation is put to the byte version, the version that yields a QString, and
        // the text of a whole property, so the three cannot drift apart.
        QCOMPARE(QString::fromUtf8(ics::unescapeText(raw)), text);
        QCOMPARE(ics::decodeText(raw), text);
        QCOMPARE(ics::Property("SUMMARY:" + raw).text(), text);
    }

    // The one-pass decoder of values as they lie in a line gives what unfolding, decoding and
    // unescaping give one after the other, wherever folds, escapes and sequences fall.
    void foldedTextDecodesLikeTheSteps_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QString>("text");
        const QByteArray longAscii = "The quick brown fox jumps over the lazy dog again";
        QTest::newRow("empty") << QByteArray("") << QString();
        QTest::newRow("long plain") << longAscii << QString::fromLatin1(longAscii);
        QTest::newRow("fold inside a word") << QByteArray("abcdefghijklmnopqr\r\n stuvwxyz") << QStringLiteral("abcdefghijklmnopqrstuvwxyz");
        // LF, CR and CR LF each count as a break, and the one blank or tab after it goes too.
        QTest::newRow("fold with tab, LF and CR") << QByteArray("a\n\tb\r c\r\n d") << QStringLiteral("abcd");
        QTest::newRow("fold first") << QByteArray("\r\n Zürich") << QStringLiteral("Zürich");
        // Both halves of an escape lie on different lines. Once unfolded they are a newline and a
        // comma, so a decoder must remember the backslash across the fold.
        QTest::newRow("escape split by a fold") << QByteArray("one two three four five\\\r\n nsix\\\r\n\t,") << QStringLiteral("one two three four five\nsix,");
        // After the fold nothing follows, so the backslash has no partner and stays.
        QTest::newRow("lone backslash before a final fold") << QByteArray("abc\\\r\n ") << QStringLiteral("abc\\");
        // The first backslash is byte 15 and its comma byte 16; the second is byte 31 and its
        // semicolon byte 32. Both pairs therefore straddle a multiple of 16, where a decoder
        // working in blocks could lose one half. Changing the filler would shift them away.
        QTest::newRow("escapes at block edges") << QByteArray("0123456789abcde\\,0123456789abcd\\;\\\\\\N") << QStringLiteral("0123456789abcde,0123456789abcd;\\\n");
        // The characters after the backslashes take one, two, three and four bytes in UTF-8, and
        // each pair must survive whole.
        QTest::newRow("unknown pairs") << QByteArray("\\x\\é\\東\\😀\\") << QStringLiteral("\\x\\é\\東\\😀\\");
        QTest::newRow("sequences around folds") << QByteArray("café\r\n 東京\r\n 😀 naïve and a long tail of plain text")
                                               << QStringLiteral("café東京😀 naïve and a long tail of plain text");
        // Left to the general path; the text must still be the same.
        QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF" "abc") << QString::fromUtf8("\xEF\xBB\xBF" "abc");
        QTest::newRow("byte-order mark after a fold") << QByteArray("\r\n \xEF\xBB\xBF" "abc") << QString::fromUtf8("\xEF\xBB\xBF" "abc");
        // Neither half is valid by itself. The bytes must be joined before they are decoded, or
        // replacement characters would appear instead of é.
        QTest::newRow("sequence split by a fold") << QByteArray("caf\xC3\r\n \xA9") << QString::fromUtf8("caf\xC3\xA9");
        // The literal is split because the hex escape would otherwise take in the letters c and d.
        // The expected text comes from QString::fromUtf8, so Qt's own treatment of invalid bytes
        // is the reference, and the escape after the bad byte must still be undone.
        QTest::newRow("invalid byte") << QByteArray("ab\xFF" "cd\\,") << QString::fromUtf8("ab\xFF" "cd,");
        QTest::newRow("truncated sequence") << QByteArray("ab\xE6\x9D") << QString::fromUtf8("ab\xE6\x9D");
        QTest::newRow("noncharacter") << QByteArray("a\xEF\xBF\xBE" "b") << QString::fromUtf8("a\xEF\xBF\xBE" "b");
    }
    void foldedTextDecodesLikeTheSteps()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QString, text);
        // The slow way, one step after another, is checked against the expected text first; only
        // then does it serve as the reference for the one-pass decoder.
        const QString steps = ics::decodeText(ics::unfolded(raw));
        QCOMPARE(steps, text);
        bool hadBackslash = false;
        QCOMPARE(ics::decodeFoldedText(raw, &hadBackslash), steps);
        // The flag tells of a backslash in the raw value, even when it starts no known escape and
        // the text keeps it.
        QCOMPARE(hadBackslash, raw.contains('\\'));
        if (!raw.contains('\r') && !raw.contains('\n')) // a value without folds as well
            QCOMPARE(ics::decodeText(raw), steps);
    }

    void escapingOnWrite()
    {
        // CR LF becomes one escaped newline, not two, and a lone CR is written as one as well.
        // Quotes and colons need no escape in a text value.
        QCOMPARE(ics::escapeText("a,b;c\\d\ne\r\nf\rg\"h:i"), QByteArray("a\\,b\\;c\\\\d\\ne\\nf\\ng\"h:i"));
        // What is escaped reads back as the text.
        const QString text = QStringLiteral("R&D, Lab; a\\b\nnext");
        // This holds for LF only: a CR in the text would come back as LF.
        QCOMPARE(ics::decodeText(ics::escapeText(text.toUtf8())), text);
    }

    void freshLinesFoldAt75OctetsOnCharacterBoundaries()
    {
        ics::Component event("VEVENT");
        QString text;
        // The four characters take 2, 3, 4 and 1 bytes, 10 together. After "DESCRIPTION:" 63
        // octets remain on the first line: six groups take 60, é reaches 62, and the next
        // character needs 3, so the break has to come at 74 octets rather than 75.
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("é東😀a");
        event.addProperty("DESCRIPTION", text);
        const QByteArray written = [&] {
            QByteArray out;
            event.writeTo(out, true);
            return out;
        }();
        for (const QByteArray &line : physicalLines(written)) {
            QVERIFY(line.endsWith('\r'));
            // The limit of 75 does not count the line break, so the CR left by the split is taken
            // off before measuring.
            const QByteArray content = line.chopped(1);
            QVERIFY2(content.size() <= 75, content.constData());
            QVERIFY(!content.contains('\r'));
            // A continuation starts with one blank and then a character, not inside one.
            if (content.startsWith(' '))
                QVERIFY(content.size() < 2 || (static_cast<unsigned char>(content[1]) & 0xC0) != 0x80);
            // Each line is checked alone, since a split character would be valid again once the
            // lines are joined.
            QVERIFY(QByteArrayView(content).isValidUtf8());
        }
        QCOMPARE(event.property("DESCRIPTION")->text(), text);
    }

    void editsRewriteOnlyWhatTheyTouch()
    {
        auto document = ics::Document::read(kCalendar);
        // The reference points into the tree that the document owns, so it must not outlive the
        // document.
        ics::Component &first = *document->root().walk("VEVENT").first();
        first.replaceProperty("SUMMARY", QStringLiteral("Dentist, later"));
        // Also two levels down, in the alarm of the event.
        document->root().walk("VALARM").first()->replaceProperty("DESCRIPTION", QStringLiteral("Soon"));
        const QList<QByteArray> before = physicalLines(kCalendar);
        const QList<QByteArray> after = physicalLines(document->serialize());
        // Both replaced lines are single unfolded lines and their replacements are short, so the
        // number of lines must not change. The loop below depends on this to pair old and new
        // lines by index.
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            // The longer prefix leaves out "SUMMARY:Choir" of the second event, which must come
            // back as it was; likewise the event's own folded DESCRIPTION is not matched by the
            // branch for the alarm's.
            if (before[i].startsWith("SUMMARY:Dentist"))
                QCOMPARE(after[i], QByteArray("SUMMARY:Dentist\\, later\r")); // in place of the old one
            else if (before[i].startsWith("DESCRIPTION:Reminder"))
                QCOMPARE(after[i], QByteArray("DESCRIPTION:Soon\r"));
            else
                QCOMPARE(after[i], before[i]);
        }
    }

    void propertyEditsOnAComponent()
    {
        auto document = ics::Document::read(kCalendar);
        ics::Component &first = *document->root().walk("VEVENT").first();
        // Takes a whole line in its written form, so unlike addProperty() it leaves escaping to
        // the caller, and it throws when the line is malformed.
        first.addContentLine("CATEGORIES:Home");
        QCOMPARE(first.properties("categories").size(), 2);
        // Replacing collapses repeats into one, at the place of the first.
        first.replaceProperty("CATEGORIES", QStringLiteral("Red"));
        QCOMPARE(first.properties("CATEGORIES").size(), 1);
        QCOMPARE(first.text("CATEGORIES"), QStringLiteral("Red"));
        // Added properties go after the last property: here, once the property that follows the
        // alarm is gone, before the alarm.
        QCOMPARE(first.removeProperties("X-MOZ-GENERATION"), 1);
        // A second removal finds nothing and reports 0 rather than failing.
        QCOMPARE(first.removeProperties("X-MOZ-GENERATION"), 0);
        first.addProperty("LOCATION", QStringLiteral("Main St. 5"));
        // The type passed decides the form written: a QDate gives VALUE=DATE with eight digits,
        // and the UTC QDateTime below gives a time ending in Z.
        first.addProperty("DTEND", QDate(2026, 1, 6));
        first.addProperty("LAST-MODIFIED", QDateTime(QDate(2026, 1, 5), QTime(9, 30, 12), Qt::UTC));
        QByteArray out;
        first.writeTo(out, true);
        // Checking one unbroken run of lines proves the order as well: the replaced line is where
        // the old CATEGORIES was, the new ones follow in the order of the calls, and the alarm
        // comes after them.
        QVERIFY2(out.contains("CATEGORIES:Red\r\nLOCATION:Main St. 5\r\nDTEND;VALUE=DATE:20260106\r\n"
                              "LAST-MODIFIED:20260105T093012Z\r\nBEGIN:VALARM\r\n"),
                 out.constData());
        QVERIFY(!out.contains("X-MOZ"));
        QVERIFY(!out.contains("CATEGORIES:Work\r\nCATEGORIES"));
        QVERIFY_THROWS_EXCEPTION(ics::ParseError, first.addContentLine("no colon here"));
        // The text after the break does not start with a blank, so it is a second line and not a
        // fold. Accepting it would slip an extra property into the event.
        QVERIFY_THROWS_EXCEPTION(ics::ParseError, first.addContentLine("X-A:b\r\nX-C:d"));
    }

    void subcomponentsAreTakenAndAppended()
    {
        auto document = ics::Document::read(kCalendar);
        ics::Component &root = document->root();
        QCOMPARE(root.subcomponentCount(), 2);
        const ics::Component *first = root.walk("VEVENT").first();
        // Ownership passes to the caller while the address stays the same, so the pointer from
        // walk() remains valid for as long as "taken" lives.
        ics::ComponentPtr taken = root.takeSubcomponent(first);
        QCOMPARE(taken.get(), first);
        // A component that is no longer a child gives an empty pointer and leaves the tree alone.
        QVERIFY(!root.takeSubcomponent(first));
        auto added = std::make_unique<ics::Component>("VTODO");
        added->addProperty("SUMMARY", QStringLiteral("new"));
        root.appendSubcomponent(std::move(added));
        const QByteArray out = document->serialize();
        QVERIFY(!out.contains("one@example.com"));
        // The new component goes after the remaining event and before the END line of the
        // calendar.
        QVERIFY(out.endsWith("SUMMARY:Choir\r\nEND:VEVENT\r\nBEGIN:VTODO\r\nSUMMARY:new\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"));
        // A nested component is found at any depth.
        const ics::Component *alarm = taken->walk("VALARM").first();
        QVERIFY(taken->takeDescendant(alarm));
        QCOMPARE(taken->walk("VALARM").size(), 0);
    }

    void walkIsDepthFirstInDocumentOrder()
    {
        // Event 2 lies deeper than event 3 but stands earlier in the text; going level by level
        // would give 1, 4, 3, 2. The first name is in lower case and the last is folded, and both
        // must still be found.
        auto document = ics::Document::read(
            crlf("BEGIN:VCALENDAR\nBEGIN:vevent\nUID:1\nEND:vevent\nBEGIN:X-WRAP\nBEGIN:X-INNER\nBEGIN:VEVENT\nUID:2\n"
                 "END:VEVENT\nEND:X-INNER\nBEGIN:VEVENT\nUID:3\nEND:VEVENT\nEND:X-WRAP\nBEGIN:VEV\n ENT\nUID:4\n"
                 "END:VEVENT\nEND:VCALENDAR\n"));
        QStringList uids;
        for (const ics::Component *event : document->root().walk("VEVENT")) {
            QCOMPARE(event->kind(), ics::ComponentKind::VEvent);
            uids << event->text("UID");
        }
        QCOMPARE(uids, (QStringList{"1", "2", "3", "4"}));
        // Case is ignored for matching only; the name keeps the spelling it was read with, which
        // writing it back unchanged requires.
        QCOMPARE(document->root().walk("VEVENT")[0]->name(), QByteArray("vevent"));
    }

    void malformedTextFails_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << 0 << "empty";
        QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF") << 0 << "empty";
        QTest::newRow("only blank lines") << crlf("\n\n") << 0 << "no BEGIN:VCALENDAR";
        QTest::newRow("garbage") << QByteArray("hello world\n") << 1 << "without a colon";
        QTest::newRow("only a VEVENT") << crlf("BEGIN:VEVENT\nUID:1\nEND:VEVENT\n") << 1
                                       << "does not start with BEGIN:VCALENDAR";
        QTest::newRow("line before the calendar") << crlf("X-A:b\nBEGIN:VCALENDAR\nEND:VCALENDAR\n") << 1
                                                  << "before BEGIN:VCALENDAR";
        QTest::newRow("END:VTODO closing a VEVENT")
            << crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:1\nEND:VTODO\nEND:VCALENDAR\n") << 4
            << "END:VTODO does not close BEGIN:VEVENT of line 2";
        // The error names the innermost component still open and the line where it began, here 2,
        // not the end of the text. The alarm was closed properly and must not be blamed.
        QTest::newRow("missing END") << crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:1\nBEGIN:VALARM\nEND:VALARM\n") << 2
                                     << "ends inside BEGIN:VEVENT";
        QTest::newRow("text after the calendar") << crlf("BEGIN:VCALENDAR\nEND:VCALENDAR\nX-A:b\n") << 3
                                                 << "after END:VCALENDAR";
        QTest::newRow("a second calendar") << crlf("BEGIN:VCALENDAR\nEND:VCALENDAR\nBEGIN:VCALENDAR\nEND:VCALENDAR\n")
                                           << 3 << "after END:VCALENDAR";
        QTest::newRow("nested calendar") << crlf("BEGIN:VCALENDAR\nBEGIN:VCALENDAR\nEND:VCALENDAR\nEND:VCALENDAR\n")
                                         << 2 << "inside";
        QTest::newRow("line without colon") << crlf("BEGIN:VCALENDAR\nSUMMARY hello\nEND:VCALENDAR\n") << 2
                                            << "without a colon";
        QTest::newRow("line without name") << crlf("BEGIN:VCALENDAR\n:hello\nEND:VCALENDAR\n") << 2 << "without a name";
        // A leading blank continues the line before it, but there is none, so the line is judged
        // by itself and its name is missing.
        QTest::newRow("fold at the start") << crlf(" X-A:b\nBEGIN:VCALENDAR\nEND:VCALENDAR\n") << 1
                                           << "without a name";
        QTest::newRow("unterminated quote") << crlf("BEGIN:VCALENDAR\nX-A;P=\"a:b\nEND:VCALENDAR\n") << 2
                                            << "unterminated";
        QTest::newRow("parameter without =") << crlf("BEGIN:VCALENDAR\nX-A;P:b\nEND:VCALENDAR\n") << 2 << "'='";
        QTest::newRow("BEGIN without a name") << crlf("BEGIN:VCALENDAR\nBEGIN:\nEND:\nEND:VCALENDAR\n") << 2
                                              << "component name";
        QTest::newRow("line numbers count folds")
            << crlf("BEGIN:VCALENDAR\nX-A:a\n b\n c\nBEGIN:VEVENT\nEND:VTODO\nEND:VCALENDAR\n") << 6 << "does not close";
        const QByteArray head = crlf("BEGIN:VCALENDAR\nX-A:ok\n");
        QTest::newRow("overlong UTF-8") << head + "X-B:\xC0\xAF\r\nEND:VCALENDAR\r\n" << 3 << "UTF-8";
        QTest::newRow("stray continuation byte") << head + "X-B:a\x80z\r\nEND:VCALENDAR\r\n" << 3 << "UTF-8";
        // The three bytes would form one character if they were put together, but the next line
        // starts with a name and is no fold. The check must work on each unfolded line separately.
        QTest::newRow("sequence cut by a line break that is no fold")
            << head + "X-B:\xE6\x9D\r\nX-C:\xB1\r\nEND:VCALENDAR\r\n" << 3 << "UTF-8";
        QTest::newRow("invalid once unfolded") << head + "X-B:a\r\n \xC3\r\n b\r\nEND:VCALENDAR\r\n" << 3 << "UTF-8";
        QTest::newRow("VEVENT inside a VEVENT")
            << crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:1\nBEGIN:VEVENT\nUID:2\nEND:VEVENT\nEND:VEVENT\nEND:VCALENDAR\n") << 4
            << "BEGIN:VEVENT inside another VEVENT, which begins at line 2";
        // The rule reaches through the alarm in between and ignores case; the inner event is
        // reported at its own BEGIN.
        QTest::newRow("VEVENT deeper inside a VEVENT")
            << crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nBEGIN:VALARM\nBEGIN:vevent\nEND:vevent\nEND:VALARM\nEND:VEVENT\n"
                    "END:VCALENDAR\n") << 4 << "inside another VEVENT";
        QTest::newRow("nesting deeper than any calendar")
            << QByteArray("BEGIN:VCALENDAR\r\n") + QByteArray("BEGIN:X\r\n").repeated(40) + QByteArray("END:X\r\n").repeated(40)
                   + QByteArray("END:VCALENDAR\r\n")
            << int(ics::kMaxNesting) + 1 << QStringLiteral("nested deeper than %1 levels").arg(ics::kMaxNesting);
        QTest::newRow("surrogate") << head + "X-B:\xED\xA0\x80\r\nEND:VCALENDAR\r\n" << 3 << "UTF-8";
        // The byte E9 announces a three-byte sequence in UTF-8, but a line break follows, so the
        // text is refused instead of being read as another encoding.
        QTest::newRow("Latin-1 text") << head + "SUMMARY:Caf\xE9\r\nEND:VCALENDAR\r\n" << 3 << "UTF-8";
    }
    void malformedTextFails()
    {
        QFETCH(QByteArray, input);
        QFETCH(int, line);
        QFETCH(QString, reason);
        // Reading in parts must not change the diagnosis: line and reason have to be the same as
        // with the normal threshold, even if the fault lies beyond a split.
        for (const qsizetype parallelFrom : {qsizetype(0), ics::kReadInPartsFrom}) {
            try {
                (void)ics::readInParts(input, [] { return std::unique_ptr<ics::ReadObserver>(); }, parallelFrom);
                QFAIL("malformed text was accepted");
            } catch (const ics::ParseError &error) {
                QCOMPARE(error.lineNumber(), line);
                QVERIFY2(error.reason().contains(reason), qPrintable(error.reason()));
                QVERIFY(QString::fromStdString(error.what()).contains(error.reason()));
            }
        }
    }

    // Hostile nesting fails with its line instead of exhausting the stack, at any depth; and a
    // deep tree made in memory is freed without recursion.
    void deepNestingNeverExhaustsTheStack()
    {
        // One text stops while 200001 components are open, the other closes them properly. Both
        // must fail at the depth limit, before the missing or present END lines matter.
        for (const QByteArray &tail : {QByteArray(), QByteArray("END:X\r\n").repeated(200000) + "END:VCALENDAR\r\n"}) {
            const QByteArray text = "BEGIN:VCALENDAR\r\n" + QByteArray("BEGIN:X\r\n").repeated(200000) + tail;
            try {
                (void)ics::Document::read(text);
                QFAIL("hostile nesting was accepted");
            } catch (const ics::ParseError &error) {
                QCOMPARE(error.lineNumber(), int(ics::kMaxNesting) + 1);
            }
        }
        auto root = std::make_unique<ics::Component>("VCALENDAR");
        ics::Component *innermost = root.get();
        // The depth limit belongs to reading; appending in memory goes past it, so freeing has to
        // cope with a tree of this depth.
        for (int level = 0; level < 300000; ++level) {
            innermost->appendSubcomponent(std::make_unique<ics::Component>("X"));
            // The parent owns the new child, so moving the raw pointer down keeps nothing alive by
            // itself; only the root is held here.
            innermost = &innermost->subcomponent(0);
        }
        // This is the step under test, and surviving it is the check. A destructor that called
        // itself once per level would go 300000 calls deep.
        root.reset();
    }

    // Replacing or removing many occurrences of a property takes time in proportion to them.
    // Timed in processor time, which a busy machine's other work does not add to.
    // Many copies of one property (a hostile file) are replaced or removed whole; how the time
    // grows with their number is bench_ics's repeated_property_8x_cost, not a timed test.
    void manyOccurrencesAreReplacedOrRemovedWhole()
    {
        const QByteArray text = "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\n"
            + QByteArray("CATEGORIES:Work\r\n").repeated(80000) + "SUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        for (const bool replace : {true, false}) {
            // Read afresh for both rounds, since the first one changes the tree.
            auto document = ics::Document::read(text);
            ics::Component &event = document->root().subcomponent(0);
            if (replace)
                event.replaceProperty("CATEGORIES", QStringLiteral("Home"));
            else
                event.removeProperties("CATEGORIES");
            const QByteArray kept = replace ? "CATEGORIES:Home\r\n" : "";
            // Comparing the whole output shows that no copy is left over, that the replacement
            // takes the place of the first copy, and that the neighbours UID and SUMMARY are
            // untouched.
            QCOMPARE(document->serialize(), "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\n" + kept
                                                 + "SUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n");
        }
    }

    void datesAreCheckedWhenRead_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QDate>("date");
        QTest::newRow("date") << QByteArray("20260105") << QDate(2026, 1, 5);
        QTest::newRow("floating date-time") << QByteArray("20260106T003000") << QDate(2026, 1, 6);
        // The date is taken as written, without conversion to local time; in a zone east of UTC,
        // 23:30 could otherwise become the 6th.
        QTest::newRow("UTC date-time") << QByteArray("20260105T233000Z") << QDate(2026, 1, 5);
        QTest::newRow("leap day") << QByteArray("20240229") << QDate(2024, 2, 29);
        // Second 60 is accepted, although QTime has no such value, because only the date is
        // returned.
        QTest::newRow("leap second") << QByteArray("20161231T235960Z") << QDate(2016, 12, 31);
        QTest::newRow("no leap day") << QByteArray("20250229") << QDate();
        // 2100 is divisible by 100 but not by 400, so it has no 29 February.
        QTest::newRow("century not leap") << QByteArray("21000229") << QDate();
        QTest::newRow("month 13") << QByteArray("20261305") << QDate();
        QTest::newRow("day 0") << QByteArray("20260100") << QDate();
        QTest::newRow("dashes") << QByteArray("2026-01-05") << QDate();
        // The time part is checked even though it is not returned: an impossible hour makes the
        // whole value invalid.
        QTest::newRow("hour 24") << QByteArray("20260105T240000") << QDate();
        QTest::newRow("lower-case t") << QByteArray("20260105t100000") << QDate();
        QTest::newRow("offset") << QByteArray("20260105T100000+0100") << QDate();
        // Blanks are not trimmed, so a caller has to pass the bare value.
        QTest::newRow("blank") << QByteArray(" 20260105") << QDate();
        QTest::newRow("year 0") << QByteArray("00000105") << QDate();
    }
    void datesAreCheckedWhenRead()
    {
        QFETCH(QByteArray, value);
        QFETCH(QDate, date);
        const auto parsed = ics::parseDateValue(value);
        // A refused value comes back as an empty optional, which is turned into a null QDate here
        // to match the null dates in the table.
        QCOMPARE(parsed.value_or(QDate()), date);
    }
};

QTEST_GUILESS_MAIN(TestIcsTree)
#include "tst_ics_tree.moc"
