// Helpers shared by the calendar core tests.
#pragma once

#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

namespace velmora {
// Failure messages show an event text as the text it is.
inline char *toString(const EventText &text) { return QTest::toString(text.text()); }
} // namespace velmora

namespace velmora::test {

// Test texts are written with \n; calendar files use CR LF.
inline QByteArray crlf(QByteArray text)
{
    text.replace("\r\n", "\n");
    text.replace('\n', "\r\n");
    return text;
}

// Every line break (CR LF, LF, lone CR) as CR LF, and a final one added when missing: what a
// lossless writer must give back for text it read.
inline QByteArray normalisedLineBreaks(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out.append("\r\n");
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out.append("\r\n");
        } else {
            out.append(c);
        }
    }
    if (!out.isEmpty() && !out.endsWith('\n'))
        out.append("\r\n");
    return out;
}

// Everything the tables hold, as text, so that "the tables are as they were" is one compare.
inline QString snapshot(const CalendarTables &tables)
{
    QStringList out;
    for (const auto &[name, document] : tables.calendars)
        out << QStringLiteral("calendar %1 dirty=%2\n%3")
                   .arg(name)
                   .arg(tables.dirty.find(name) ? (*tables.dirty.find(name) ? 1 : 0) : -1)
                   .arg(QString::fromUtf8(document->serialize()));
    for (const auto &[name, dirty] : tables.dirty)
        out << QStringLiteral("dirty %1=%2").arg(name).arg(dirty);
    for (const auto &[day, events] : tables.events) {
        out << QStringLiteral("day %1").arg(day.as_nice_string());
        for (const auto &record : events)
            out << QStringLiteral("  %1|%2|%3|%4|%5|%6|%7")
                       .arg(record->uid, record->calendar, record->summary, record->description, record->category,
                            record->orderby ? record->orderby->as_nice_string() : QStringLiteral("-"))
                       .arg(record->veventobj ? record->veventobj->text("UID") : QStringLiteral("null"));
    }
    return out.join(QLatin1Char('\n'));
}

inline qsizetype eventCount(const CalendarTables &tables)
{
    qsizetype count = 0;
    for (const auto &[day, events] : tables.events)
        count += events.size();
    return count;
}

} // namespace velmora::test
