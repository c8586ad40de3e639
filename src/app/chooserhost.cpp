/*
 * Swaps or drops the held chooser, deleting the old one through the event loop, since close() may
 * run from the chooser's own callback.
 */
#include "chooserhost.h"

#include "dialogs/folderchooser.h"

namespace velmora {

void FolderChooserHost::open(FolderChooser *chooser)
{
    if (m_folderchooser && m_folderchooser != chooser)
        m_folderchooser->deleteLater();
    m_folderchooser = chooser;
    emit folderchooserChanged();
}

void FolderChooserHost::close()
{
    if (m_folderchooser)
        m_folderchooser->deleteLater();
    m_folderchooser = nullptr;
    emit folderchooserChanged();
}

} // namespace velmora
