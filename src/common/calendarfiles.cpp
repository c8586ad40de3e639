/*
 * Builds and recognises the names under which copies of calendar files are kept, and decides
 * whether a file has changed since it was read. The makers put a fixed-width time stamp beside the
 * calendar's name, shortening and hashing names too long to fit. The matchers rebuild the expected
 * name through those same makers and compare everything but the stamp's digits literally, so a
 * change of format has to reach both. Nothing here touches the disk; callers supply the times, the
 * file reads and the test for taken names.
 */
#include "calendarfiles.h"

#include "common/common.h"

#include <QCryptographicHash>
#include <algorithm>

namespace velmora {

namespace {

// ASCII digits only, where QChar::isDigit would also take those of other scripts. An empty view
// passes, so callers check the length first.
bool allDigits(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

// The start of `text` that fits `room` UTF-8 bytes, in whole characters only: a surrogate pair
// or a UTF-8 sequence is never cut.
QString headWithin(const QString &text, qsizetype room)
{
    QString head;
    qsizetype headBytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate is taken together with the unit after it, as each half alone would not
        // convert to its real UTF-8 bytes.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView character = QStringView(text).mid(i, length);
        const qsizetype bytes = character.toUtf8().size();
        // With room 4, "aé€" gives "aé": 1 + 2 bytes fit, and the 3 of "€" would make 6.
        if (headBytes + bytes > room)
            break;
        head += character;
        headBytes += bytes;
        i += length;
    }
    return head;
}

// "work" for work.ics, cut to `room` UTF-8 bytes when longer, with a hash of the whole name
// after "~" so that no other calendar's stem looks the same.
QString stemWithin(const QString &icsfilename, qsizetype room)
{
    const QString stem = icsfilename.endsWith(ICS_FILE_EXTENSION) ? icsfilename.chopped(ICS_FILE_EXTENSION.size())
                                                                   : icsfilename;
    if (stem.toUtf8().size() <= room)
        return stem;
    const QString mark = QLatin1Char('~')
        + QString::fromLatin1(QCryptographicHash::hash(icsfilename.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    // The mark is 17 ASCII characters, so its size in characters is also its size in bytes.
    return headWithin(stem, room - mark.size()) + mark;
}

// "--conflict-" and the like, the time stamp and ".ics" after the stem.
QString sideCopyTail(QLatin1StringView kind, const QDateTime &localTime)
{
    // The quotes keep "date" and "-time" literal; unquoted, letters such as "d", "a" and "m" would
    // be read as format fields.
    return QStringLiteral("--") + kind + QLatin1Char('-') + localTime.toString(QStringLiteral("'date'yyMMdd'-time'HHmmss"))
        + ICS_FILE_EXTENSION;
}

QString sideCopyName(const QString &icsfilename, QLatin1StringView kind, const QDateTime &localTime)
{
    // For "conflict" the tail is 11 + 21 + 4 = 36 bytes, which leaves the stem 248 - 36 = 212.
    const QString tail = sideCopyTail(kind, localTime);
    // Written like backups, through a temporary name that adds seven bytes.
    return stemWithin(icsfilename, kMaxReplaceableFileNameBytes - tail.toUtf8().size()) + tail;
}

} // namespace

bool stillAsRead(const CalendarFileRead &read, const CalendarFileRead &now)
{
    if (!read.look.exists || !now.look.exists)
        return read.look.exists == now.look.exists;
    // A failed read on either side counts as changed. The bytes are compared too, since a rewrite
    // can leave size and modification time as they were.
    return read.error.isEmpty() && now.error.isEmpty() && read.look == now.look && read.bytes == now.bytes;
}

bool isCalendarFileName(const QString &name, bool caseBlind)
{
    return (caseBlind ? name.toLower() : name).endsWith(ICS_FILE_EXTENSION);
}

QString conflictCopyName(const QString &icsfilename, const QDateTime &localTime)
{
    return sideCopyName(icsfilename, QLatin1StringView("conflict"), localTime);
}

QString unsavedCopyName(const QString &icsfilename, const QDateTime &localTime)
{
    return sideCopyName(icsfilename, QLatin1StringView("unsaved"), localTime);
}

bool isConflictCopyOf(const QString &entryName, const QString &icsfilename)
{
    // Any stamp gives a name of the same length, and the same stem.
    const QString sample = conflictCopyName(icsfilename, QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    // For work.ics the sample has 40 characters, so the stamp starts at 15, just after
    // "work--conflict-".
    const qsizetype stampAt = sample.size() - 4 - 21; // "dateYYMMDD-timeHHMMSS" before ".ics"
    if (entryName.size() != sample.size() || !entryName.endsWith(ICS_FILE_EXTENSION)
        || QStringView(entryName).first(stampAt) != QStringView(sample).first(stampAt))
        return false;
    const QStringView stamp = QStringView(entryName).mid(stampAt, 21);
    return stamp.startsWith(QLatin1String("date")) && allDigits(stamp.mid(4, 6)) && stamp.mid(10, 5) == QLatin1String("-time")
        && allDigits(stamp.mid(15, 6));
}

QString backupSuffixFor(const QString &icsfilename)
{
    const QByteArray utf8 = icsfilename.toUtf8();
    if (utf8.size() <= kMaxCalendarNameBytes)
        return QStringLiteral("--") + icsfilename;
    const QString mark = QLatin1Char('~')
        + QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(16))
        + ICS_FILE_EXTENSION;
    // 225 - 21 = 204 bytes of the name remain; with "~~", the mark and the stamp that makes 248,
    // the replaceable maximum.
    const qsizetype room = kMaxCalendarNameBytes - mark.size();
    return QStringLiteral("~~") + headWithin(icsfilename, room) + mark;
}

QString backupNameFor(const QString &icsfilename, const QDateTime &localTime)
{
    return localTime.toString(QStringLiteral("'date'yyMMdd'-time'HHmmss")) + backupSuffixFor(icsfilename);
}

bool isBackupOf(const QString &entryName, const QString &icsfilename)
{
    // date + 6 digits + -time + 6 digits: 4 + 6 + 5 + 6 = 21 characters of time stamp.
    static constexpr qsizetype stampLength = 21;
    // The 2 is the "--" or "~~" that opens the suffix.
    static_assert(kBackupPrefixLength == stampLength + 2);
    const QString suffix = backupSuffixFor(icsfilename);
    // The equal length keeps b--a.ics apart from a.ics: its backup has 31 characters, not 28. It
    // also keeps the slices below in range.
    if (entryName.size() != stampLength + suffix.size())
        return false;
    const QStringView name(entryName);
    return name.startsWith(QLatin1String("date")) && allDigits(name.mid(4, 6))
        && name.mid(10, 5) == QLatin1String("-time") && allDigits(name.mid(15, 6)) && name.mid(stampLength) == suffix;
}

QString freeNameInBackups(const QString &name, const std::function<bool(const QString &)> &taken)
{
    // Only the last dot splits off an extension, and a leading dot does not: ".hidden" becomes
    // ".hidden (2)".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString candidate = name;
    // Ends only once `taken` says no; the name is not reserved by this.
    for (int n = 2; taken(candidate); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
    return candidate;
}

} // namespace velmora
