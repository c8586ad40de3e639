#include "casefold.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace velmora {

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

} // namespace velmora
