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

} // namespace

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
