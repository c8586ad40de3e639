/*
 * Turns raw UTF-8 calendar bytes into logical lines, line layouts, parameters, display text and
 * dates, and turns values back into bytes for writing. Reading goes from readLogicalLine through
 * unfolding, where a line is folded, to parseLineLayout; parseParameters then relies on the
 * offsets and checks of that call. Writing goes the other way: escapeText must run before
 * appendFolded, because escaping afterwards would turn the inserted fold breaks into \n. The
 * functions keep no state between calls and work on byte ranges owned by the caller. TEXT decoding
 * has a fast single pass and a general path that takes over when the fast one gives up, and the
 * two must give the same text.
 */
#include "syntax.h"

#include <array>
#include <cstring>

namespace velmora::ics {

namespace {

constexpr const std::array<bool, 256> &kNameChars = detail::kNameChars;

bool isUtf8Continuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Reads exactly count bytes without a bounds check, so the caller must have checked the length
// first. The result is -1 as soon as one byte is not a digit; a sign or a blank counts as such.
// Callers can thus catch bad digits with the same test as values that are too small.
int digitsValue(const char *p, int count) noexcept
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return -1;
        value = value * 10 + (p[i] - '0');
    }
    return value;
}

} // namespace

// Ranges only, nothing is copied. For "SUMMARY:ab", CR LF, " c", CR LF, "UID:1", end is at offset
// 14 after the c, next at 16, and physicalLines is 2. The final break lies outside [begin, end),
// while the breaks of folds stay inside. At p == end all three pointers equal end, so a caller's
// loop has to test for that itself.
LogicalLine readLogicalLine(const char *p, const char *end) noexcept
{
    LogicalLine line;
    line.begin = p;
    bool ignored = false;
    const char *lineEnd = findLineBreak(p, end, ignored);
    const char *next = skipLineBreak(lineEnd, end);
    while (next < end && isFoldIndent(*next) && lineEnd != end) {
        line.folded = true;
        ++line.physicalLines;
        lineEnd = findLineBreak(next, end, ignored);
        next = skipLineBreak(lineEnd, end);
    }
    line.end = lineEnd;
    line.next = next;
    return line;
}

// Adds to whatever out already holds. Only one blank goes with each break: "ab", CR LF, two
// blanks, "cd" gives "ab cd". A break with no blank or tab after it is dropped as well, and
// skipFolds has to treat it the same way.
void appendUnfolded(QByteArray &out, QByteArrayView folded)
{
    const char *p = folded.data();
    const char *const end = p + folded.size();
    bool ignored = false;
    while (p < end) {
        const char *lineEnd = findLineBreak(p, end, ignored);
        out.append(p, lineEnd - p);
        p = skipLineBreak(lineEnd, end);
        if (p < end && isFoldIndent(*p))
            ++p;
    }
}

bool isBlankLogicalLine(QByteArrayView line) noexcept
{
    // A content line starts with its name; only a line that starts with a line break can be blank.
    if (line.isEmpty())
        return true;
    if (line.front() != '\r' && line.front() != '\n')
        return false;
    const char *p = line.data();
    const char *const end = p + line.size();
    bool ignored = false;
    while (p < end) {
        // Follows the same steps as appendUnfolded, but stops at the first byte that would be
        // copied. A second blank after a break is such a byte, so CR LF followed by two blanks is
        // not blank.
        const char *lineEnd = findLineBreak(p, end, ignored);
        if (lineEnd != p)
            return false;
        p = skipLineBreak(lineEnd, end);
        if (p < end && isFoldIndent(*p))
            ++p;
    }
    return true;
}

QByteArray unfolded(QByteArrayView folded)
{
    QByteArray out;
    // Unfolding only removes bytes, so the input's size is enough and the appends never
    // reallocate.
    out.reserve(folded.size());
    appendUnfolded(out, folded);
    return out;
}

void appendWithCrLf(QByteArray &out, QByteArrayView text)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    bool ignored = false;
    while (p < end) {
        const char *lineEnd = findLineBreak(p, end, ignored);
        // Text without a break at its end gets none: "a", LF, "b" becomes "a", CR LF, "b".
        out.append(p, lineEnd - p);
        if (lineEnd == end)
            break;
        out.append("\r\n", 2);
        p = skipLineBreak(lineEnd, end);
    }
}

// The line must be unfolded already, as breaks in it are not looked for. An ASCII line of 200
// bytes is cut into pieces of 75, 74 and 51 bytes.
void appendFolded(QByteArray &out, QByteArrayView line)
{
    qsizetype pos = 0;
    qsizetype room = kFoldOctets;
    // More than room bytes are left here, so line[cut] below is always inside the line. A line of
    // exactly 75 bytes is not folded.
    while (line.size() - pos > room) {
        qsizetype cut = pos + room;
        // Never split a UTF-8 sequence: back up to the byte that starts it.
        while (cut > pos + 1 && isUtf8Continuation(line[cut]))
            --cut;
        out.append(line.data() + pos, cut - pos);
        out.append("\r\n ", 3);
        pos = cut;
        // The blank that starts a continuation line counts towards its 75 octets, which leaves 74
        // for content.
        room = kFoldOctets - 1;
    }
    out.append(line.data() + pos, line.size() - pos);
}

bool isValidName(QByteArrayView name) noexcept
{
    if (name.isEmpty())
        return false;
    for (char c : name)
        if (!kNameChars[static_cast<unsigned char>(c)])
            return false;
    return true;
}

bool equalsIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) noexcept
{
    if (a.size() != b.size())
        return false;
    // The empty case is tested first so that memcmp is never handed the null pointer an empty view
    // may hold.
    if (a.isEmpty() || std::memcmp(a.data(), b.data(), size_t(a.size())) == 0)
        return true; // the usual case: the same spelling

    // Only a to z are folded to upper case, by subtracting 32: 'd' (100) becomes 'D' (68). Bytes
    // of multi-byte sequences must match exactly, and no locale is involved.
    for (qsizetype i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z')
            x = char(x - 32);
        if (y >= 'a' && y <= 'z')
            y = char(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Scans once from left to right. "DTSTART;VALUE=DATE:20260105" gives nameSize 7 and valueStart 19.
// An empty value is accepted, with valueStart then equal to the line's size, so callers may slice
// from it but not read the byte there. The reason pointer may be null.
std::optional<LineLayout> parseLineLayout(QByteArrayView line, QString *reason)
{
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && kNameChars[static_cast<unsigned char>(line[i])])
        ++i;
    auto fail = [&](const QString &why) -> std::optional<LineLayout> {
        if (reason)
            *reason = why;
        return std::nullopt;
    };
    if (i == 0)
        return fail(QStringLiteral("content line without a name: %1").arg(excerpt(line)));
    LineLayout layout;
    layout.nameSize = i;
    // Each round starts just after the name or after a complete parameter, where only a colon or a
    // semicolon may follow. Text directly after a closing quote, as in X="a"b, is therefore
    // rejected here.
    for (;;) {
        if (i >= n)
            return fail(QStringLiteral("content line without a colon: %1").arg(excerpt(line)));
        if (line[i] == ':') {
            layout.valueStart = i + 1;
            return layout;
        }
        if (line[i] != ';')
            return fail(QStringLiteral("content line without a colon after its name: %1").arg(excerpt(line)));
        ++i;
        const qsizetype paramStart = i;
        while (i < n && kNameChars[static_cast<unsigned char>(line[i])])
            ++i;
        if (i == paramStart)
            return fail(QStringLiteral("parameter without a name: %1").arg(excerpt(line)));
        if (i >= n || line[i] != '=')
            return fail(QStringLiteral("parameter without '=': %1").arg(excerpt(line)));
        ++i;
        // One round per comma-separated value. Inside quotes the semicolon, colon and comma are
        // plain text, so the scan jumps to the closing quote; otherwise a colon in a quoted value
        // would be taken for the start of the line's value. Unquoted values may be empty.
        for (;;) {
            if (i < n && line[i] == '"') {
                const qsizetype close = line.indexOf('"', i + 1);
                if (close < 0)
                    return fail(QStringLiteral("unterminated quoted parameter value: %1").arg(excerpt(line)));
                i = close + 1;
            } else {
                while (i < n && line[i] != ';' && line[i] != ':' && line[i] != ',' && line[i] != '"')
                    ++i;
                if (i < n && line[i] == '"')
                    return fail(QStringLiteral("quote inside an unquoted parameter value: %1").arg(excerpt(line)));
            }
            if (i < n && line[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
    }
}

// Does no checking of its own: line and layout must come from one successful parseLineLayout call.
// That call has made sure that each parameter has its '=' and each opening quote a closing one,
// which is why close is used untested. Without parameters, nameSize equals stop and the list is
// empty.
QList<Parameter> parseParameters(QByteArrayView line, const LineLayout &layout)
{
    QList<Parameter> params;
    qsizetype i = layout.nameSize;
    // Looking for the first colon instead would go wrong with a quoted value that contains one.
    const qsizetype stop = layout.valueStart - 1; // the colon
    while (i < stop && line[i] == ';') {
        ++i;
        Parameter param;
        const qsizetype nameStart = i;
        while (i < stop && line[i] != '=')
            ++i;
        param.name = line.sliced(nameStart, i - nameStart).toByteArray();
        ++i; // '='
        for (;;) {
            if (i < stop && line[i] == '"') {
                const qsizetype close = line.indexOf('"', i + 1);
                param.values.append(line.sliced(i + 1, close - i - 1).toByteArray());
                i = close + 1;
            } else {
                const qsizetype valueStart = i;
                while (i < stop && line[i] != ';' && line[i] != ',')
                    ++i;
                param.values.append(line.sliced(valueStart, i - valueStart).toByteArray());
            }
            if (i < stop && line[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        params.append(std::move(param));
    }
    return params;
}

// Copies the stretches between backslashes whole. No escape gets longer when undone, so the
// reserved size is enough.
QByteArray unescapeText(QByteArrayView value)
{
    QByteArray out;
    out.reserve(value.size());
    const qsizetype n = value.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype slash = value.indexOf('\\', i);
        if (slash < 0) {
            out.append(value.data() + i, n - i);
            break;
        }
        out.append(value.data() + i, slash - i);
        if (slash + 1 >= n) { // a lone backslash at the very end stays
            out.append('\\');
            break;
        }
        const char next = value[slash + 1];
        switch (next) {
        case '\\':
        case ';':
        case ',':
            out.append(next);
            break;
        case 'n':
        case 'N':
            out.append('\n');
            break;
        default:
            out.append('\\');
            out.append(next);
            break;
        }
        // Both characters of the pair are consumed, so an escaped backslash cannot start another
        // escape: two backslashes and an n give one backslash and an n, not a line break.
        i = slash + 2;
    }
    return out;
}

// Reading and writing share the buffer. Each step writes at most as many units as it reads, so out
// never passes i and no unread unit is overwritten. Units from the returned length on are
// leftovers, which the caller has to cut off.
qsizetype unescapeTextInPlace(char16_t *text, qsizetype size) noexcept
{
    qsizetype out = 0;
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = text[i];
        // A backslash in last place has no partner and is copied like any other character.
        if (c != u'\\' || i + 1 >= size) {
            text[out++] = c;
            ++i;
            continue;
        }
        const char16_t next = text[i + 1];
        switch (next) {
        case u'\\':
        case u';':
        case u',':
            text[out++] = next;
            break;
        case u'n':
        case u'N':
            text[out++] = u'\n';
            break;
        default:
            text[out++] = c;
            text[out++] = next;
            break;
        }
        i += 2;
    }
    return out;
}

namespace {

// Past the line breaks at p that fold a line, each with the one blank or tab after it.
const unsigned char *skipFolds(const unsigned char *p, const unsigned char *end) noexcept
{
    // A loop, because folds can follow each other directly, with nothing but the one blank between
    // two breaks. It has to remove exactly what appendUnfolded removes, or the fast and general
    // paths would differ.
    while (p < end && (*p == '\r' || *p == '\n')) {
        p = reinterpret_cast<const unsigned char *>(
            skipLineBreak(reinterpret_cast<const char *>(p), reinterpret_cast<const char *>(end)));
        if (p < end && isFoldIndent(char(*p)))
            ++p;
    }
    return p;
}

bool isContinuation(unsigned char c) noexcept { return (c & 0xC0) == 0x80; }

// Decodes UTF-8 TEXT into out, which has room for one unit per byte, undoing the escapes
// (and the folds when Unfold is set) on the way. Returns the number of units written, or -1
// for anything that QString::fromUtf8 might treat differently (a byte-order mark at the start,
// malformed or unusual sequences): the caller then takes the general path, so that both
// paths always give the same text.
template <bool Unfold>
qsizetype decodeTextFast(const unsigned char *p, const unsigned char *const end, char16_t *const outBegin,
                         bool &hadBackslash) noexcept
{
    char16_t *out = outBegin;
    // Folds at the start go first, so that the test below sees the first byte of the unfolded
    // text, where a byte-order mark would count. Any other character that starts with 0xEF merely
    // takes the slower path.
    if constexpr (Unfold)
        p = skipFolds(p, end);
    if (p < end && *p == 0xEF)
        return -1;
    while (p < end) {
#if defined(__SSE2__)
        // Runs of plain ASCII, 16 bytes at a time; each write stays within the room the
        // bytes read so far and the 16 ahead have left.
        const __m128i zero = _mm_setzero_si128();
        const __m128i backslash = _mm_set1_epi8('\\');
        while (end - p >= 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            __m128i special = _mm_cmpeq_epi8(chunk, backslash);
            if constexpr (Unfold)
                special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('\r')),
                                                             _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\n'))));
            // movemask collects the top bit of each byte. Matches are 0xFF and non-ASCII bytes
            // have that bit set themselves, so one mask marks every byte that needs the code
            // below.
            const unsigned stop = unsigned(_mm_movemask_epi8(_mm_or_si128(special, chunk)));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
            if (stop) {
                // The lowest set bit is the number of plain bytes before the special one. All 16
                // units were stored, but out moves on by plain only, so later writes replace the
                // rest. With "abc" before a backslash, three units are kept.
                const unsigned plain = unsigned(__builtin_ctz(stop));
                p += plain;
                out += plain;
                break;
            }
            p += 16;
            out += 16;
        }
        // The block loop can use up the input exactly, and reading *p would then go past the end.
        if (p == end)
            break;
#endif
        const unsigned char c = *p;
        if (c < 0x80) {
            if (c == '\\') {
                hadBackslash = true;
                const unsigned char *q = p + 1;
                // A fold may separate a backslash from its character. Skipping it here makes
                // backslash, CR LF, blank, n a line break, as it would be after unfolding.
                if constexpr (Unfold)
                    q = skipFolds(q, end);
                if (q == end) { // a lone backslash at the very end stays
                    *out++ = u'\\';
                    p = q;
                    continue;
                }
                switch (*q) {
                case '\\':
                case ';':
                case ',':
                    *out++ = char16_t(*q);
                    p = q + 1;
                    break;
                case 'n':
                case 'N':
                    *out++ = u'\n';
                    p = q + 1;
                    break;
                default: // kept; the character after it is taken as it is
                    *out++ = u'\\';
                    // Only the backslash is written; the next round decodes the whole multi-byte
                    // sequence and checks it as usual.
                    if (*q >= 0x80) {
                        p = q;
                    } else {
                        *out++ = char16_t(*q);
                        p = q + 1;
                    }
                    break;
                }
                continue;
            }
            if (Unfold && (c == '\r' || c == '\n')) {
                p = skipFolds(p, end);
                continue;
            }
            *out++ = c;
            ++p;
            continue;
        }
        // Rejects stray continuation bytes as well as 0xC0 and 0xC1, which can only start overlong
        // forms. A fold in the middle of a character fails the continuation tests below, and the
        // general path then joins its bytes before decoding.
        if (c < 0xC2)
            return -1;
        if (c < 0xE0) {
            if (end - p < 2 || !isContinuation(p[1]))
                return -1;
            *out++ = char16_t(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
            continue;
        }
        if (c < 0xF0) {
            if (end - p < 3 || !isContinuation(p[1]) || !isContinuation(p[2]))
                return -1;
            // For E2 82 AC this is 0x2000 | 0x80 | 0x2C = 0x20AC.
            const char16_t unit = char16_t(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            // Overlong forms, surrogates and noncharacters are left to the general path.
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF) || (unit >= 0xFDD0 && unit <= 0xFDEF)
                || unit >= 0xFFFE)
                return -1;
            *out++ = unit;
            p += 3;
            continue;
        }
        if (c < 0xF5) {
            if (end - p < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
                return -1;
            const char32_t point = (char32_t(c & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12)
                                   | (char32_t(p[2] & 0x3F) << 6) | char32_t(p[3] & 0x3F);
            // The last test catches the two noncharacters that end each plane, such as 0x1FFFE and
            // 0x1FFFF. A valid point takes two units for its four bytes, well within the room of
            // one unit per byte.
            if (point < 0x10000 || point > 0x10FFFF || (point & 0xFFFE) == 0xFFFE)
                return -1;
            *out++ = QChar::highSurrogate(point);
            *out++ = QChar::lowSurrogate(point);
            p += 4;
            continue;
        }
        return -1;
    }
    return out - outBegin;
}

// Tries the fast pass and, when that returns -1, starts again from the original bytes, so a
// half-filled buffer never reaches the result. With Unfold false the value must be unfolded
// already, since line breaks are then kept as text.
template <bool Unfold>
QString decodeTextValue(QByteArrayView value, bool *hadBackslash)
{
    if (value.isEmpty()) {
        if (hadBackslash)
            *hadBackslash = false;
        return QString::fromUtf8(value);
    }
    bool backslash = false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(value.data());
    QString text;
    qsizetype size = -1;
    // Short values (nearly all) are decoded on the stack, so that the text is allocated at
    // its exact size: folds, escapes and multi-byte sequences leave no unused room behind.
    constexpr qsizetype kOnStack = 512;
    if (value.size() <= kOnStack) {
        char16_t buffer[kOnStack];
        size = decodeTextFast<Unfold>(bytes, bytes + value.size(), buffer, backslash);
        if (size >= 0)
            text = QString(reinterpret_cast<const QChar *>(buffer), size);
    } else {
        text = QString(value.size(), Qt::Uninitialized);
        size = decodeTextFast<Unfold>(bytes, bytes + value.size(), reinterpret_cast<char16_t *>(text.data()),
                                      backslash);
        if (size >= 0)
            text.truncate(size);
    }
    if (size < 0) {
        // The general path: unfold, decode, then undo the escapes.
        const QByteArray plain = Unfold ? unfolded(value) : QByteArray::fromRawData(value.data(), value.size());
        text = QString::fromUtf8(plain);
        // Set anew from the whole value, because the fast pass may have given up before it came to
        // a backslash.
        backslash = plain.contains('\\');
        if (backslash) {
            char16_t *data = reinterpret_cast<char16_t *>(text.data());
            text.truncate(unescapeTextInPlace(data, text.size()));
        }
    }
    if (hadBackslash)
        *hadBackslash = backslash;
    return text;
}

} // namespace

QString decodeText(QByteArrayView value) { return decodeTextValue<false>(value, nullptr); }

QString decodeFoldedText(QByteArrayView value, bool *hadBackslash) { return decodeTextValue<true>(value, hadBackslash); }

// Multi-byte sequences pass through unchanged, since none of their bytes equals an ASCII
// character. Line breaks are not kept exactly: CR LF and a lone CR both read back as LF. The
// result is not folded yet.
QByteArray escapeText(QByteArrayView utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '\\':
            out.append("\\\\", 2);
            break;
        case ';':
            out.append("\\;", 2);
            break;
        case ',':
            out.append("\\,", 2);
            break;
        case '\r':
            // A raw line break would end the content line: CR LF and a lone CR become \n.
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
            out.append("\\n", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

// The length decides the form: 8 for a date, 15 for a date with time, 16 for the same with a final
// Z. Testing it first keeps every fixed offset below inside the value. The time is checked but not
// returned, and nothing is converted between time zones.
std::optional<DateParts> parseDateParts(QByteArrayView value) noexcept
{
    const qsizetype n = value.size();
    if (n != 8 && n != 15 && n != 16)
        return std::nullopt;
    const char *p = value.data();
    const int year = digitsValue(p, 4);
    const int month = digitsValue(p + 4, 2);
    const int day = digitsValue(p + 6, 2);
    // The month has to be in range before it is used as an index into kDaysInMonth. A -1 from
    // digitsValue fails here too.
    if (year < 1 || month < 1 || month > 12 || day < 1)
        return std::nullopt;
    static constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 20240229 and 20000229 pass, while 20230229 and 19000229 do not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    if (n > 8) {
        if (p[8] != 'T')
            return std::nullopt;
        const int hour = digitsValue(p + 9, 2);
        const int minute = digitsValue(p + 11, 2);
        const int second = digitsValue(p + 13, 2);
        // Second 60 is let through, as a leap second is written that way.
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
            return std::nullopt;
        if (n == 16 && p[15] != 'Z')
            return std::nullopt;
    }
    return DateParts{year, month, day};
}

std::optional<QDate> parseDateValue(QByteArrayView value) noexcept
{
    const auto parts = parseDateParts(value);
    if (!parts)
        return std::nullopt;
    return QDate(parts->year, parts->month, parts->day);
}

QByteArray formatDateValue(QDate date)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02d", date.year(), date.month(), date.day());
    return QByteArray(buffer);
}

// Writes the moment's own date and time without converting them; fractions of a second are
// dropped.
QByteArray formatDateTimeValue(const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d", date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second());
    QByteArray out(buffer);
    if (moment.timeSpec() == Qt::UTC)
        out.append('Z');
    return out;
}

QString excerpt(QByteArrayView line)
{
    constexpr qsizetype kMax = 40;
    // The limit counts bytes, so a multi-byte character can be cut at its edge; fromUtf8 replaces
    // the broken rest instead of failing. first() needs a length within the line, hence the min.
    QString text = QString::fromUtf8(line.first(std::min(line.size(), kMax)));
    // Control characters, such as the breaks of a line that is still folded, become blanks, which
    // keeps the failure reason on one line.
    for (QChar &c : text)
        if (c.unicode() < 0x20)
            c = QLatin1Char(' ');
    if (line.size() > kMax)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace velmora::ics
