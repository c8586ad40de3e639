#include "casefold.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <bitset>

namespace velmora {

namespace {

// The characters of the Basic Multilingual Plane whose full folding has more than one code
// unit; no character beyond it has one.
const std::bitset<0x10000> &multiUnitFoldings()
{
    static const std::bitset<0x10000> table = [] {
        std::bitset<0x10000> found;
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c < 0xE000)
                continue;
            const UChar unit = UChar(c);
            UChar folded[8];
            UErrorCode status = U_ZERO_ERROR;
            if (u_strFoldCase(folded, 8, &unit, 1, U_FOLD_CASE_DEFAULT, &status) > 1 || U_FAILURE(status))
                found.set(c);
        }
        return found;
    }();
    return table;
}

// Writes c as UTF-8 at out; returns the end of what it wrote.
char *writeUtf8(char *out, char32_t c)
{
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | c >> 6);
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | c >> 12);
        *out++ = char(0x80 | (c >> 6 & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | c >> 18);
        *out++ = char(0x80 | (c >> 12 & 0x3F));
        *out++ = char(0x80 | (c >> 6 & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

void appendFullCaseFoldedUtf8(QByteArray &out, QStringView text)
{
    const std::bitset<0x10000> &multiUnit = multiUnitFoldings();
    const qsizetype before = out.size();
    // A code unit folds to at most three, each of at most three bytes in UTF-8.
    out.resize(before + text.size() * 9);
    char *write = out.data() + before;
    const char16_t *p = text.utf16();
    const char16_t *const end = p + text.size();
    while (p < end) {
        const char16_t unit = *p;
        if (unit < 0x80) {
            *write++ = char(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
            ++p;
            continue;
        }
        if (QChar::isHighSurrogate(unit) && p + 1 < end && QChar::isLowSurrogate(p[1])) {
            // No character beyond the Basic Multilingual Plane folds to more than one.
            write = writeUtf8(write, char32_t(u_foldCase(UChar32(QChar::surrogateToUcs4(unit, p[1])), U_FOLD_CASE_DEFAULT)));
            p += 2;
            continue;
        }
        if (multiUnit.test(unit)) {
            UChar folded[8];
            UErrorCode status = U_ZERO_ERROR;
            const UChar source = unit;
            const int32_t length = u_strFoldCase(folded, 8, &source, 1, U_FOLD_CASE_DEFAULT, &status);
            for (int32_t i = 0; U_SUCCESS(status) && i < length; ++i) {
                char32_t c = folded[i];
                if (QChar::isHighSurrogate(c) && i + 1 < length && QChar::isLowSurrogate(folded[i + 1]))
                    c = QChar::surrogateToUcs4(folded[i], folded[i + 1]), ++i;
                write = writeUtf8(write, c);
            }
        } else {
            write = writeUtf8(write, char32_t(u_foldCase(UChar32(unit), U_FOLD_CASE_DEFAULT)));
        }
        ++p;
    }
    out.truncate(write - out.constData());
}

QString fullCaseFolded(const QString &text)
{
    if (text.isEmpty())
        return text;
    static_assert(sizeof(UChar) == sizeof(char16_t));
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    // Full folding grows a text by at most three times (ΐ becomes three code units).
    QString folded(text.size() * 3, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(reinterpret_cast<UChar *>(folded.data()), int32_t(folded.size()),
                                         source, int32_t(text.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return text.toCaseFolded();
    folded.truncate(length);
    return folded;
}

bool foldedContains(const QString &text, const QString &foldedTerm)
{
    const std::bitset<0x10000> &multiUnit = multiUnitFoldings();
    for (const QChar c : text)
        if (multiUnit.test(c.unicode()))
            return fullCaseFolded(text).contains(foldedTerm);
    return text.contains(foldedTerm, Qt::CaseInsensitive);
}

} // namespace velmora
