// Full Unicode case folding, so that a search finds "STRASSE" in "Straße" and every case of a
// title-case digraph; QString::toCaseFolded folds one character to one and keeps ß as ß.
#pragma once

#include <QString>

namespace velmora {

[[nodiscard]] QString fullCaseFolded(const QString &text);

} // namespace velmora
