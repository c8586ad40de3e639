/*
 * Keeps one current folder as a clean absolute path and moves it by path or key, with signals
 * telling the view what changed. Typed text goes through resolveTypedPath() and open_typed_path()
 * to enter(); after construction only enter() and back() change the folder. Closing runs the exit
 * handler and then, for a pick, the select handler, and m_done lets that happen once.
 */
#include "folderchooser.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

namespace velmora {

FolderChooser::FolderChooser(const QString &startFolder, bool showHidden, SelectAction onSelect, ExitAction onExit,
                             QObject *parent)
    : QObject(parent), m_folder(QDir::cleanPath(QFileInfo(startFolder).absoluteFilePath())), m_showHidden(showHidden),
      m_onSelect(std::move(onSelect)), m_onExit(std::move(onExit))
{
}

QUrl FolderChooser::folderUrl() const
{
    return QUrl::fromLocalFile(m_folder);
}

bool FolderChooser::canGoUp() const
{
    return !QDir(m_folder).isRoot();
}

QVariantList FolderChooser::places() const
{
    QVariantList list;
    const auto add = [&list](const QString &name, const QString &path) {
        if (!path.isEmpty() && QFileInfo(path).isDir())
            list.append(QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("path"), QDir::cleanPath(path)}});
    };
    const QString home = QDir::homePath();
    add(QStringLiteral("Home"), home);
    // Where no Documents folder exists Qt names the home folder itself: no second Home.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (QDir::cleanPath(documents) != QDir::cleanPath(home))
        add(QStringLiteral("Documents"), documents);
    add(QStringLiteral("Last used"), m_lastUsed);
    return list;
}

void FolderChooser::setLastUsedFolder(const QString &path)
{
    if (m_lastUsed == path)
        return;
    m_lastUsed = path;
    emit placesChanged();
}

QString FolderChooser::resolveTypedPath(const QString &typed, const QString &home, const QString &base)
{
    QString path = typed.trimmed();
    if (path.isEmpty())
        return {};
    // With home "/home/u", "~/cal" becomes "/home/u/cal", since mid(1) keeps the slash. "~cal" is
    // not expanded and counts as a relative name.
    if (path == QLatin1String("~"))
        path = home;
    else if (path.startsWith(QLatin1String("~/")))
        path = home + path.mid(1);
    if (QDir::isRelativePath(path))
        path = QDir(base).filePath(path);
    return QDir::cleanPath(path);
}

void FolderChooser::setTypedPathError(const QString &text)
{
    if (m_typedPathError == text)
        return;
    m_typedPathError = text;
    emit typedPathErrorChanged();
}

bool FolderChooser::open_typed_path(const QString &typed)
{
    const QString path = resolveTypedPath(typed, QDir::homePath(), m_folder);
    if (path.isEmpty()) {
        // Blank input is no mistake, so an older error is cleared while the folder stays.
        setTypedPathError({});
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        setTypedPathError(QStringLiteral("No such folder: ") + path);
        return false;
    }
    if (!info.isDir()) {
        setTypedPathError(QStringLiteral("Not a folder: ") + path);
        return false;
    }
    // Cleared here as well because enter() returns early, error untouched, when the path is the
    // folder already shown.
    setTypedPathError({});
    enter(path);
    return true;
}

bool FolderChooser::on_key(int key, int modifiers, bool typing)
{
    // Arrow keys can carry the keypad flag, so Alt+Up may arrive as Alt plus Keypad; dropping that
    // flag lets the exact comparison match.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    const bool up = (key == Qt::Key_Up && mods == Qt::AltModifier) ||
                    (key == Qt::Key_Backspace && mods == Qt::NoModifier && !typing);
    if (!up)
        return false;
    // The key counts as used even at the top, where back() moves nothing.
    back();
    return true;
}

void FolderChooser::enter(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Comparing cleaned paths makes "/data/cal/" equal "/data/cal", so entering the shown folder
    // again emits nothing.
    if (clean == m_folder || !QFileInfo(clean).isDir())
        return;
    m_folder = clean;
    setTypedPathError({});
    emit folderChanged();
}

bool FolderChooser::back()
{
    QDir dir(m_folder);
    // cdUp() works on a local QDir, so a failure at the root leaves m_folder as it was.
    if (!dir.cdUp())
        return false;
    m_folder = dir.absolutePath();
    setTypedPathError({});
    emit folderChanged();
    return true;
}

void FolderChooser::select()
{
    // A doubled tap on Select must not pick twice.
    if (m_done)
        return;
    // Copied first because exit() runs the exit handler before the pick is reported.
    const QString picked = m_folder;
    exit();
    if (m_onSelect)
        m_onSelect(picked);
}

bool FolderChooser::select_typed(const QString &fieldText)
{
    if (m_done)
        return false;
    if (fieldText != m_folder && !fieldText.trimmed().isEmpty()) {
        const QString typed = resolveTypedPath(fieldText, QDir::homePath(), m_folder);
        // Text that resolves to the shown folder, such as ".", is picked without opening it again.
        // If opening fails, m_done is still false and the chooser stays usable.
        if (typed != m_folder && !open_typed_path(fieldText))
            return false;
    }
    select();
    return true;
}

QString FolderChooser::ics_count_text(int count)
{
    if (count <= 0)
        return QStringLiteral("No calendar files (.ics) here");
    if (count == 1)
        return QStringLiteral("1 calendar file (.ics) here");
    return QStringLiteral("%1 calendar files (.ics) here").arg(count);
}

void FolderChooser::exit()
{
    if (m_done)
        return;
    m_done = true;
    if (m_onExit)
        m_onExit();
}

} // namespace velmora
