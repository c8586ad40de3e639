// Full Unicode case folding, so that a search finds "STRASSE" in "Straße" and every case of a
// title-case digraph; QString::toCaseFolded folds one character to one and keeps ß as ß.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace velmora {

[[nodiscard]] QString fullCaseFolded(const QString &text);

// Whether fullCaseFolded(text) contains `foldedTerm`, which must be folded already. A text with
// no character that folds to several (ß, ligatures, some Greek and Armenian) is compared with
// Qt's one-to-one folding, without a folded copy.
[[nodiscard]] bool foldedContains(const QString &text, const QString &foldedTerm);

// Appends fullCaseFolded(text) as UTF-8, a character at a time, without a folded copy in
// between; text must hold no unpaired surrogate.
void appendFullCaseFoldedUtf8(QByteArray &out, QStringView text);

} // namespace velmora
