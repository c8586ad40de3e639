// The About text and the first-run welcome, built once per start from the installed texts.
#pragma once

#include <QString>

namespace velmora {

// "TERMS OF USE" -> "Terms of Use": small joining words stay lower case, blanks are kept.
[[nodiscard]] QString titlecase(const QString &line);

// A line with at least one letter, all of them capitals: a heading of the terms of use.
[[nodiscard]] bool isTermsHeadingLine(const QString &line);

// Lines written wholly in capitals become [H2] headers; every line ends with a line feed.
[[nodiscard]] QString headedTermsText(const QString &terms);

// Fills %(NAME)s placeholders; %% stands for a single percent sign.
[[nodiscard]] QString fillAboutTemplate(const QString &templ, const QString &platformName,
                                        const QString &headedTerms);

// "Linux (Debian GNU/Linux 12)", "Windows 11", "macOS 14.2", "Android 14" or "(Unknown)".
[[nodiscard]] QString platformName();
// The same rule on given facts, so every branch can be tested here.
[[nodiscard]] QString platformNameFrom(const QString &baseName, const QString &distroName,
                                       const QString &version);

[[nodiscard]] QString welcomeMessage(const QString &headedTerms);

} // namespace velmora
