// The texts and icons in data/ are shipped as they are, so their rules are
// checked here: a stray percent sign breaks the About template, a shouted
// paragraph in the terms becomes a giant header, a tag left open on one line
// of the help spills into the next display chunk, and an icon that does not
// decode leaves the window without one.

#include "app/abouttext.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <vector>

namespace {

// The folder is fixed at build time by a macro. Names given to readBytes are relative to it, such
// as icons/velmora.gif.
const QDir dataDir(QStringLiteral(VELMORA_SOURCE_DATA_DIR));

// A file that cannot be opened gives the same empty array as a file with no content, so a caller
// cannot tell the two apart.
QByteArray readBytes(const QString &name)
{
    QFile file(dataDir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Decoding does not fail on bad bytes but puts replacement characters in their place; the UTF-8
// test works on the raw bytes for that reason.
QString readText(const QString &name)
{
    return QString::fromUtf8(readBytes(name));
}

// Returns an empty string when every bracket on the line opens or closes a
// known tag and all tags opened on the line are closed there, in order;
// otherwise a description of the first fault.
QString markupFaultInLine(const QString &line)
{
    // The groups are the slash, the tag name and the value with its equals sign: [color=#ff0000]
    // gives an empty first group, "color" and "=#ff0000". Names are case-sensitive, so [B] counts
    // as unknown.
    static const QRegularExpression tag(QStringLiteral(
        R"(\G\[(/?)(b|i|u|H1|H2|H3|color|size)(=[^\]]*)?\])"));
    // Both value patterns begin with the equals sign because the third group of the tag pattern
    // keeps it.
    static const QRegularExpression colourValue(QStringLiteral("^=#[0-9a-fA-F]{6}$"));
    static const QRegularExpression sizeValue(QStringLiteral("^=[0-9]+$"));

    // Used as a stack, with the innermost open tag last.
    QStringList open;
    // Only opening brackets are looked for, so a lone closing bracket is not reported. Going on
    // from the next character is enough, since a tag that passes the checks has no second opening
    // bracket inside it.
    for (qsizetype at = line.indexOf(QLatin1Char('[')); at >= 0; at = line.indexOf(QLatin1Char('['), at + 1)) {
        const QRegularExpressionMatch match = tag.match(line, at, QRegularExpression::NormalMatch,
                                                        QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch())
            return QStringLiteral("unknown tag at column %1").arg(at);
        const bool closing = !match.captured(1).isEmpty();
        const QString name = match.captured(2);
        const QString value = match.captured(3);
        if (closing) {
            if (!value.isEmpty())
                return QStringLiteral("closing tag with a value at column %1").arg(at);
            // In "[b][i]x[/b]" the last open tag is i when [/b] arrives, so the line is at fault;
            // "[b][i]x[/i][/b]" passes. The empty test has to come first, as last() needs at least
            // one entry.
            if (open.isEmpty() || open.last() != name)
                return QStringLiteral("[/%1] does not close the innermost open tag").arg(name);
            open.removeLast();
        } else {
            // A tag without a value leaves the group empty. That is right for b, i, u and the
            // headers, but fails both patterns, so a bare [color] or [size] is a fault.
            const bool valueOk = name == QLatin1String("color") ? colourValue.match(value).hasMatch()
                                 : name == QLatin1String("size") ? sizeValue.match(value).hasMatch()
                                                                 : value.isEmpty();
            if (!valueOk)
                return QStringLiteral("bad value for [%1] at column %2").arg(name).arg(at);
            open.append(name);
        }
    }
    if (!open.isEmpty())
        return QStringLiteral("[%1] left open at the end of the line").arg(open.last());
    return {};
}

} // namespace

class TestInstalledFiles : public QObject {
    Q_OBJECT

private slots:
    void textFiles_areUtf8WithLineFeeds_data();
    void textFiles_areUtf8WithLineFeeds();
    void markup_isClosedOnEveryLine_data();
    void markup_isClosedOnEveryLine();
    void aboutTemplate_usesExactlyTheFivePlaceholders();
    void termsOfUse_headingsArePlainShortLines();
    void helpText_hasTheSectionsOtherTextsPointTo();
    void icons_decodeAtTheirSizes();
    void icns_chunksAreWellFormed();
};

void TestInstalledFiles::textFiles_areUtf8WithLineFeeds_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("help") << QStringLiteral("help-message.txt");
    QTest::newRow("about") << QStringLiteral("about-template.txt");
    QTest::newRow("terms") << QStringLiteral("terms-of-use.txt");
}

void TestInstalledFiles::textFiles_areUtf8WithLineFeeds()
{
    QFETCH(QString, name);
    const QByteArray bytes = readBytes(name);
    // Tested first, because an empty array would pass the three checks below.
    QVERIFY2(!bytes.isEmpty(), qPrintable(name + QStringLiteral(" is missing or empty")));
    QVERIFY2(!bytes.contains('\r'), "line breaks must be plain line feeds");
    QVERIFY2(!bytes.startsWith("\xef\xbb\xbf"), "no byte-order mark: it would show as a stray character");
    // An invalid byte decodes to U+FFFD, which encodes back as three other bytes, so the round
    // trip no longer equals the file.
    QVERIFY2(QString::fromUtf8(bytes).toUtf8() == bytes, "not valid UTF-8");
}

void TestInstalledFiles::markup_isClosedOnEveryLine_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("help") << QStringLiteral("help-message.txt");
    QTest::newRow("about") << QStringLiteral("about-template.txt");
}

void TestInstalledFiles::markup_isClosedOnEveryLine()
{
    QFETCH(QString, name);
    // Each line is judged by itself, so a tag opened on one line and closed on the next is a fault
    // on both.
    const QStringList lines = readText(name).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString fault = markupFaultInLine(lines[i]);
        // The line number counts from 1, as editors do, while a column inside the fault text
        // counts from 0.
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("%1 line %2: %3").arg(name).arg(i + 1).arg(fault)));
    }
}

void TestInstalledFiles::aboutTemplate_usesExactlyTheFivePlaceholders()
{
    const QString about = readText(QStringLiteral("about-template.txt"));
    const QStringList names{QStringLiteral("VERSION"), QStringLiteral("PUBDATE"), QStringLiteral("PLATFORM"),
                            QStringLiteral("COPYYEAR"), QStringLiteral("TERMSOFUSE")};
    // This loop proves that each of the five names occurs at least once; the scan below proves
    // that no other percent sequence does. Both are needed for "exactly".
    for (const QString &name : names)
        QVERIFY2(about.contains(QStringLiteral("%(") + name + QStringLiteral(")s")), qPrintable(name));

    // Every percent sign is either doubled or starts one of the five placeholders.
    static const QRegularExpression placeholder(QStringLiteral(R"(\G%\((\w+)\)s)"));
    int literalPercents = 0;
    for (qsizetype at = 0; at < about.size(); ++at) {
        if (about[at] != QLatin1Char('%'))
            continue;
        // The pair is tested before the placeholder and its second sign is skipped. Otherwise the
        // second sign of "100%%" would be judged alone and fail.
        if (at + 1 < about.size() && about[at + 1] == QLatin1Char('%')) {
            ++literalPercents;
            ++at;
            continue;
        }
        const QRegularExpressionMatch match = placeholder.match(about, at, QRegularExpression::NormalMatch,
                                                                QRegularExpression::AnchorAtOffsetMatchOption);
        // The pattern takes any word between the parentheses, so the list decides whether the name
        // is known. The message quotes up to 16 characters from the sign on, to make the place
        // easy to find.
        QVERIFY2(match.hasMatch() && names.contains(match.captured(1)),
                 qPrintable(QStringLiteral("lone or unknown %-sequence: ") + about.mid(at, 16)));
    }
    QVERIFY2(literalPercents >= 1, "the template should show that a literal percent sign is written doubled");
}

void TestInstalledFiles::termsOfUse_headingsArePlainShortLines()
{
    const QString terms = readText(QStringLiteral("terms-of-use.txt"));
    QVERIFY2(!terms.contains(QLatin1Char('[')) && !terms.contains(QLatin1Char(']')),
             "the terms are plain text: brackets would be read as markup in the welcome message");
    QVERIFY(terms.endsWith(QLatin1Char('\n')));

    QStringList headings;
    for (const QString &line : terms.split(QLatin1Char('\n'))) {
        // The program's own function decides what a heading is, so the limits below apply to the
        // lines it picks out and not to ordinary paragraphs.
        if (!velmora::isTermsHeadingLine(line))
            continue;
        // A disclaimer written in capitals would turn into one enormous header.
        QVERIFY2(line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size() <= 6,
                 qPrintable(QStringLiteral("capitalised line too long for a heading: ") + line));
        // A heading may have no blanks at either end; the search for the required headings
        // compares whole lines and would miss a padded one.
        QCOMPARE(line, line.trimmed());
        headings << line;
    }
    // The list is searched for an equal entry, so naming these words inside a paragraph does not
    // satisfy the check.
    for (const char *required : {"NO WARRANTY", "LIMITATION OF LIABILITY", "YOUR DATA AND BACKUPS"})
        QVERIFY2(headings.contains(QLatin1String(required)), required);
}

void TestInstalledFiles::helpText_hasTheSectionsOtherTextsPointTo()
{
    const QString help = readText(QStringLiteral("help-message.txt"));
    for (const char *tag : {"[H1]", "[H2]", "[H3]"})
        QVERIFY2(help.contains(QLatin1String(tag)), tag);
    // The fatal start-up messages send the user to this section, and the terms name it too.
    QVERIFY(help.contains(QLatin1String("[H2]App Packages[/H2]")));
    QVERIFY(readText(QStringLiteral("terms-of-use.txt")).contains(QLatin1String("App Packages")));
    // Names the user must recognise on disk and in the menu.
    for (const char *name : {"settings.json", "runcounter.txt", "_Backups", "C:\\Program Files", "Save Calendars",
                             "New Calendar"})
        QVERIFY2(help.contains(QLatin1String(name)), name);
}

void TestInstalledFiles::icons_decodeAtTheirSizes()
{
    // 200 * 1024 is 204800 bytes, and the limit holds for each icon file separately.
    constexpr qsizetype maxIconBytes = 200 * 1024;
    const struct {
        const char *name;
        const char *format;
        int size;
    } icons[] = {{"icons/Velmora1024.png", "png", 1024}, {"icons/velmora.gif", "gif", 256}};
    for (const auto &icon : icons) {
        const QByteArray bytes = readBytes(QLatin1String(icon.name));
        QVERIFY2(!bytes.isEmpty() && bytes.size() <= maxIconBytes, icon.name);
        QImage image;
        QVERIFY2(image.loadFromData(bytes, icon.format), icon.name);
        QCOMPARE(image.size(), QSize(icon.size, icon.size));
        // The page is opaque in the middle and the rounded corners are see-through.
        QCOMPARE(qAlpha(image.pixel(icon.size / 2, icon.size / 2)), 255);
        // An image without an alpha channel reports 255 here too, so this also catches an icon
        // saved without transparency.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }
    QVERIFY(readBytes(QStringLiteral("icons/velmora.icns")).size() <= maxIconBytes);
}

// An icns file starts with eight bytes, the letters "icns" and a big-endian total length, followed
// by chunks. Each chunk has a four-byte type, a big-endian length that counts its own eight header
// bytes, and then the payload.
void TestInstalledFiles::icns_chunksAreWellFormed()
{
    const QByteArray icns = readBytes(QStringLiteral("icons/velmora.icns"));
    // Guards the read of the length at offset 4.
    QVERIFY(icns.size() > 8);
    QCOMPARE(icns.left(4), QByteArray("icns"));
    QCOMPARE(qFromBigEndian<quint32>(icns.constData() + 4), quint32(icns.size()));

    int largestPng = 0;
    // The loop header has no step; the offset moves by the chunk's length at the end of the body.
    // As each chunk must end inside the file, the loop stops exactly at its end.
    for (qsizetype offset = 8; offset < icns.size();) {
        QVERIFY2(offset + 8 <= icns.size(), "truncated chunk header");
        const QByteArray type = icns.mid(offset, 4);
        const quint32 length = qFromBigEndian<quint32>(icns.constData() + offset + 4);
        // A length below 8 would make the unsigned length - 8 wrap to a huge number, and a length
        // of 0 would keep the loop on the same chunk for good. This check rules out both before
        // the length is used.
        QVERIFY2(length >= 8 && offset + qsizetype(length) <= icns.size(), type.constData());
        const QByteArray payload = icns.mid(offset + 8, length - 8);
        // Chunks in other formats only have their bounds checked; they are neither decoded nor
        // counted for the largest size.
        if (payload.startsWith("\x89PNG")) {
            QImage image;
            QVERIFY2(image.loadFromData(payload, "png"), type.constData());
            QCOMPARE(image.width(), image.height());
            largestPng = std::max(largestPng, image.width());
        }
        // A chunk of length 1032 at offset 8 puts the next header at 1040.
        offset += length;
    }
    QVERIFY2(largestPng >= 512, "macOS needs at least a 512-pixel image");
}

QTEST_GUILESS_MAIN(TestInstalledFiles)
#include "tst_installed_files.moc"
