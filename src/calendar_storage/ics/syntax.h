// The text layer of iCalendar (RFC 5545): line breaks, folding, the layout of one content
// line (name, parameters, value), TEXT escapes and DATE / DATE-TIME values.
// Everything here works on UTF-8 bytes; decoding to QString happens at the edges.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::ics {

// ---- Physical lines -------------------------------------------------------------------

// The first CR or LF at or after p, or end. Sets nonAscii when a byte of [p, result) is
// 0x80 or above, so that only such lines need a UTF-8 check.
//
// This scan, nameCharsAtStart below and the ASCII runs of the TEXT decoder take sixteen
// bytes at a time where SSE2 is there. bench_ics (interleaved, medians of five runs):
// load_vs_floor 0.24 with the three, 0.20 with plain byte loops.
inline const char *findLineBreak(const char *p, const char *end, bool &nonAscii) noexcept
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const unsigned breaks =
            unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf))));
        const unsigned high = unsigned(_mm_movemask_epi8(chunk));
        if (breaks) {
            const unsigned at = unsigned(__builtin_ctz(breaks));
            if (high & ((1u << at) - 1))
                nonAscii = true;
            return p + at;
        }
        if (high)
            nonAscii = true;
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '\r' || c == '\n')
            return p;
        if (c & 0x80)
            nonAscii = true;
    }
    return end;
}

// Just past the line break that starts at p (CR LF, LF or a lone CR); end stays end.
inline const char *skipLineBreak(const char *p, const char *end) noexcept
{
    if (p == end)
        return p;
    if (*p == '\r' && p + 1 < end && p[1] == '\n')
        return p + 2;
    return p + 1;
}

// A line that begins with a blank or a tab continues the line before it.
inline bool isFoldIndent(char c) noexcept { return c == ' ' || c == '\t'; }

// Whether a logical line (folds kept) holds nothing once unfolded: a blank line, or a blank
// line continued by folds of nothing. The reader keeps such lines as they are; they are no
// content lines.
[[nodiscard]] bool isBlankLogicalLine(QByteArrayView line) noexcept;

// One content line as it lies in the text: its first physical line and every following
// line that begins with a blank or a tab.
struct LogicalLine {
    const char *begin = nullptr;
    const char *end = nullptr;  // at the line break (or the end of the text)
    const char *next = nullptr; // where the next logical line starts
    bool folded = false;
    int physicalLines = 1;
};
[[nodiscard]] LogicalLine readLogicalLine(const char *p, const char *end) noexcept;

// The content line with its folds undone: each line break that is followed by a blank or a
// tab is removed together with that one character.
void appendUnfolded(QByteArray &out, QByteArrayView folded);
[[nodiscard]] QByteArray unfolded(QByteArrayView folded);

// Copies text and writes every line break (CR LF, LF or a lone CR) as CR LF.
void appendWithCrLf(QByteArray &out, QByteArrayView text);

// Appends one unfolded content line folded at 75 octets per physical line, never inside a
// UTF-8 sequence; continuation lines start with one blank. No final line break.
void appendFolded(QByteArray &out, QByteArrayView line);
inline constexpr qsizetype kFoldOctets = 75;

// ---- Content-line layout --------------------------------------------------------------

// Names of properties, parameters and components: letters, digits and '-'.
namespace detail {
constexpr std::array<bool, 256> makeNameChars()
{
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[size_t(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[size_t(c)] = true;
    for (int c = '0'; c <= '9'; ++c)
        table[size_t(c)] = true;
    table[size_t('-')] = true;
    return table;
}
inline constexpr std::array<bool, 256> kNameChars = makeNameChars();
} // namespace detail
[[nodiscard]] inline bool isNameChar(unsigned char c) noexcept { return detail::kNameChars[c]; }
[[nodiscard]] bool isValidName(QByteArrayView name) noexcept;
[[nodiscard]] bool equalsIgnoringAsciiCase(QByteArrayView a, QByteArrayView b) noexcept;

// Where the name ends and the value starts in one unfolded content line.
struct LineLayout {
    qsizetype nameSize = 0;
    qsizetype valueStart = 0;
};

// The common "NAME:value" line, without parameters; nullopt for every other line.
// How many name characters the text starts with.
inline qsizetype nameCharsAtStart(const char *p, qsizetype n) noexcept
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // Sixteen at a time. Bytes from 0x80 on are negative to the signed compares, so they
    // fail every range below, as they should.
    while (n - i >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i folded = _mm_or_si128(chunk, _mm_set1_epi8(0x20)); // letters to lower case
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                             _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(chunk, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(chunk, _mm_set1_epi8('9' + 1)));
        const __m128i dash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('-'));
        const unsigned named = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), dash)));
        if (named != 0xFFFFu)
            return i + qsizetype(__builtin_ctz(~named));
        i += 16;
    }
#endif
    while (i < n && isNameChar(static_cast<unsigned char>(p[i])))
        ++i;
    return i;
}

inline std::optional<LineLayout> simpleLineLayout(QByteArrayView line) noexcept
{
    const qsizetype n = line.size();
    const qsizetype i = nameCharsAtStart(line.data(), n);
    if (i == 0 || i == n || line[i] != ':')
        return std::nullopt;
    return LineLayout{i, i + 1};
}

// Splits "NAME;PARAM=a,\"b:c\";X=y:value". Returns nullopt and sets reason when the line is
// not a content line (no name, no colon, a malformed parameter).
[[nodiscard]] std::optional<LineLayout> parseLineLayout(QByteArrayView line, QString *reason);

struct Parameter {
    QByteArray name;         // as written
    QList<QByteArray> values; // quotes removed
};
// The parameters of a line that parseLineLayout accepted.
[[nodiscard]] QList<Parameter> parseParameters(QByteArrayView line, const LineLayout &layout);

// ---- Values ---------------------------------------------------------------------------

// TEXT: \\ \; \, \n and \N undone; every other backslash pair is left as it is.
[[nodiscard]] QByteArray unescapeText(QByteArrayView value);
// The same on decoded text, in place; returns the text's new length.
qsizetype unescapeTextInPlace(char16_t *text, qsizetype size) noexcept;
// TEXT value to display text in one step: decoded from UTF-8, escapes undone.
[[nodiscard]] QString decodeText(QByteArrayView value);
// The same for a value as it lies in a content line, folds included: the text of
// decodeText(unfolded(value)) in one pass over the bytes, without the copies. Sets
// *hadBackslash when the value holds a backslash.
[[nodiscard]] QString decodeFoldedText(QByteArrayView value, bool *hadBackslash = nullptr);
// TEXT on write: backslash, semicolon, comma and line breaks escaped.
[[nodiscard]] QByteArray escapeText(QByteArrayView utf8);

struct DateParts {
    int year = 0;
    int month = 0;
    int day = 0;
};
// The date of a DATE (20260105) or DATE-TIME (20260105T093000, ...Z) value, as written;
// nullopt when the value is neither or names a day or time that does not exist.
[[nodiscard]] std::optional<DateParts> parseDateParts(QByteArrayView value) noexcept;
[[nodiscard]] std::optional<QDate> parseDateValue(QByteArrayView value) noexcept;
[[nodiscard]] QByteArray formatDateValue(QDate date);
// Local wall-clock digits; "Z" is added only for a UTC value.
[[nodiscard]] QByteArray formatDateTimeValue(const QDateTime &moment);

// A short, printable excerpt of a line for failure reasons.
[[nodiscard]] QString excerpt(QByteArrayView line);

} // namespace velmora::ics
