// Constants, platform flags and the trace facility shared by every subsystem.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>
#include <initializer_list>

namespace velmora {

inline const QString APPNAME = QStringLiteral("Velmora");
inline const QString VERSION = QStringLiteral("4.0.0");
inline const QString PUBDATE = QStringLiteral("January 2026");
// Release and packaged builds define VELMORA_RELEASE_VERSION (see the top-level CMakeLists.txt),
// which silences the trace lines.
#ifdef VELMORA_RELEASE_VERSION
inline constexpr bool RELEASE_VERSION = true;
#else
inline constexpr bool RELEASE_VERSION = false;
#endif

// 15 scale-independent pixels; a Qt logical pixel is our device-independent unit,
// so the truncated value is the size in the units QML works in.
inline constexpr int FONT_SIZE_DEFAULT = 15;

inline const QString HELP_FILE = QStringLiteral("help-message.txt");
inline const QString ABOUT_FILE = QStringLiteral("about-template.txt");
inline const QString TERMS_OF_USE_FILE = QStringLiteral("terms-of-use.txt");
inline const QString SETTINGS_FILE = QStringLiteral("settings.json");
inline const QString RUNCOUNT_FILE = QStringLiteral("runcounter.txt");
inline const QString ICS_FILE_EXTENSION = QStringLiteral(".ics");
inline const QString CALENDARS_FOLDER_DEFAULT_NAME = APPNAME;
inline const QString BACKUPS_SUBDIR_NAME = QStringLiteral("_Backups");

inline constexpr int NUM_GUI_WEEKS = 6;
inline constexpr int NUM_GUI_DAYS = 7;

// Fixed once at start from the host platform's name.
struct PlatformFlags {
    bool RunningOnAndroid = false;
    bool RunningOnMacOS = false;
    bool RunningOnWindows = false;
    bool RunningOnLinux = false;
    bool RunningOnWSL2 = false;
    bool RunningOnCygwin = false;

    // Derives the flags from a platform name ("linux", "win32", "darwin", "cygwin", "android")
    // and, for Linux, the kernel release.
    [[nodiscard]] static PlatformFlags fromNames(const QString &platformName, const QString &kernelRelease,
                                                 bool isAndroid);
};

// The flags of the running process.
[[nodiscard]] const PlatformFlags &platform();

// Converts one value to the text a trace line shows.
template <typename T>
QString traceText(const T &value)
{
    QString out;
    QTextStream stream(&out);
    stream << value;
    return out;
}
inline QString traceText(const QString &value) { return value; }
inline QString traceText(const char *value) { return QString::fromUtf8(value); }
inline QString traceText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }
inline QString traceText(const QStringList &values)
{
    QStringList quoted;
    for (const QString &v : values)
        quoted << QLatin1Char('\'') + v + QLatin1Char('\'');
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

void writeTraceLine(const QString &text);

// One line "(VELMORA) a b c" on standard output, flushed at once.
template <typename... Args>
void trace(const Args &...args)
{
    if constexpr (RELEASE_VERSION)
        return;
    QStringList parts;
    (parts << ... << traceText(args));
    writeTraceLine(parts.join(QLatin1Char(' ')));
}

// One trace line per argument.
template <typename... Args>
void traces(const Args &...args)
{
    (trace(args), ...);
}

// The list form used in messages that name calendar files: ['home.ics', 'work.ics'].
[[nodiscard]] QString fileNameListText(const QStringList &names);

// Outside text (a file name, a reader's error) made safe to place inside a message written in
// the bracket markup: an invisible word joiner after each "[" that a letter or "/" follows (as
// in every tag) keeps "[b]" from reading as a tag, while the text looks and reads the same and
// text without such brackets is unchanged. HTML is escaped by the converter itself.
[[nodiscard]] QString escapeBracketMarkup(const QString &text);

} // namespace velmora
