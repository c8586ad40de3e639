/*
 * Turns the raw terms, a percent template and facts about the system into text ready for display.
 * The terms are cut into lines, and those that pass as headings are recased and wrapped in header
 * tags. The caller hands that result to the template filler or the welcome message, which insert
 * it unchanged. The functions keep no results between calls.
 */
#include "abouttext.h"

#include "common/common.h"

#include <QStringList>
#include <QSysInfo>

namespace velmora {

QString titlecase(const QString &line)
{
    static const QStringList small = {QStringLiteral("of"), QStringLiteral("and"), QStringLiteral("or"),
                                      QStringLiteral("to")};
    QStringList words = line.split(QLatin1Char(' '));
    for (QString &word : words) {
        const QString lower = word.toLower();
        if (small.contains(lower))
            word = lower;
        else if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

bool isTermsHeadingLine(const QString &line)
{
    bool anyLetter = false;
    for (const QChar c : line) {
        if (!c.isLetter())
            continue;
        anyLetter = true;
        // The second test also refuses titlecase letters such as U+01C5, which are not lower case
        // yet differ from their capital; letters without case pass.
        if (c.isLower() || c != c.toUpper())
            return false;
    }
    // False for a blank line or one of digits or dashes, so these are never wrapped as headers.
    return anyLetter;
}

QString headedTermsText(const QString &terms)
{
    // An empty text still splits into one empty line, so the result is a single line feed.
    QStringList lines = terms.split(QLatin1Char('\n'));
    // A final line break ends the last line; it does not start another one.
    if (terms.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    QString out;
    for (const QString &line : std::as_const(lines)) {
        if (isTermsHeadingLine(line))
            out += QLatin1String("[H2]") + titlecase(line) + QLatin1String("[/H2]");
        else
            out += line;
        out += QLatin1Char('\n');
    }
    return out;
}

QString fillAboutTemplate(const QString &templ, const QString &platformName, const QString &headedTerms)
{
    const QString copyYear = PUBDATE.split(QLatin1Char(' ')).value(1);
    const std::pair<QLatin1String, QString> values[] = {
        {QLatin1String("VERSION"), VERSION},   {QLatin1String("PUBDATE"), PUBDATE},
        {QLatin1String("PLATFORM"), platformName}, {QLatin1String("COPYYEAR"), copyYear},
        {QLatin1String("TERMSOFUSE"), headedTerms},
    };
    QString out;
    out.reserve(templ.size() + headedTerms.size());
    // One pass over the template: inserted values are not scanned again, so a percent sign within
    // the terms stays as written.
    for (qsizetype i = 0; i < templ.size(); ++i) {
        const QChar c = templ[i];
        if (c != QLatin1Char('%') || i + 1 >= templ.size()) {
            out += c;
            continue;
        }
        // Tested before the placeholders, so "%%(VERSION)s" comes out as the literal
        // "%(VERSION)s".
        if (templ[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        bool replaced = false;
        for (const auto &[name, value] : values) {
            const QString placeholder = QLatin1String("%(") + name + QLatin1String(")s");
            if (QStringView(templ).mid(i).startsWith(placeholder)) {
                out += value;
                // The loop adds the last step: "%(VERSION)s" has 11 characters, so i moves 10 here
                // and 1 there.
                i += placeholder.size() - 1;
                replaced = true;
                break;
            }
        }
        // An unknown name keeps its percent sign, and the rest follows as plain characters.
        if (!replaced)
            out += c;
    }
    return out;
}

QString platformNameFrom(const QString &baseName, const QString &distroName, const QString &version)
{
    if (baseName == QLatin1String("(Unknown)") || version.isEmpty())
        return baseName;
    if (baseName == QLatin1String("Linux")) {
        if (distroName.isEmpty())
            return baseName;
        // Only the part before the first dot is kept: "22.04" gives "22".
        return QStringLiteral("Linux (%1 %2)").arg(distroName, version.section(QLatin1Char('.'), 0, 0));
    }
    if (baseName == QLatin1String("Android"))
        return QStringLiteral("Android ") + version.section(QLatin1Char('.'), 0, 0);
    return baseName + QLatin1Char(' ') + version;
}

QString platformName()
{
    const PlatformFlags &p = platform();
    const QString version = QSysInfo::productVersion();
    const bool known = QSysInfo::productType() != QLatin1String("unknown") && version != QLatin1String("unknown");
    if (p.RunningOnAndroid)
        return platformNameFrom(QStringLiteral("Android"), {}, known ? version : QString());
    if (p.RunningOnWindows)
        return platformNameFrom(QStringLiteral("Windows"), {}, known ? version : QString());
    if (p.RunningOnMacOS)
        return platformNameFrom(QStringLiteral("macOS"), {}, known ? version : QString());
    if (p.RunningOnLinux) {
        if (!known)
            return QStringLiteral("Linux");
        // os-release's PRETTY_NAME is NAME followed by the version; keep the name part.
        QString pretty = QSysInfo::prettyProductName();
        const qsizetype at = pretty.indexOf(version);
        // For "Debian GNU/Linux 12 (bookworm)" and version "12", at is 17 and the name "Debian
        // GNU/Linux". A version not found (-1) or at the very start (0) leaves no name to cut out,
        // so the product type stands in.
        QString name = at > 0 ? pretty.left(at).trimmed() : QSysInfo::productType();
        return platformNameFrom(QStringLiteral("Linux"), name, version);
    }
    return QStringLiteral("(Unknown)");
}

QString welcomeMessage(const QString &headedTerms)
{
    // arg() applies to the first literal alone, before the terms are joined on, so a "%1" in the
    // terms is left untouched.
    return QStringLiteral("[i]Welcome to %1[/i]\n\nBefore you get started, please take a moment to read and agree to "
                          "the following.\n\n\n\n")
               .arg(APPNAME)
        + headedTerms
        + QStringLiteral("\n\n\nFor reference, you can find a copy of all these statements in About of the app's main menu.");
}

} // namespace velmora
