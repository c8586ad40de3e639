#include "folderchooser.h"

#include <QDir>
#include <QFileInfo>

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

void FolderChooser::enter(const QString &path)
{
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (clean == m_folder || !QFileInfo(clean).isDir())
        return;
    m_folder = clean;
    emit folderChanged();
}

bool FolderChooser::back()
{
    QDir dir(m_folder);
    if (!dir.cdUp())
        return false;
    m_folder = dir.absolutePath();
    emit folderChanged();
    return true;
}

void FolderChooser::select()
{
    // A doubled tap on Select must not pick twice.
    if (m_done)
        return;
    const QString picked = m_folder;
    exit();
    if (m_onSelect)
        m_onSelect(picked);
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
