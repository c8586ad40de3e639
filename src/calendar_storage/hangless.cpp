#include "hangless.h"

#include "common/lockedslot.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>

namespace velmora {

namespace {

LockedSlot<FolderLister> &listerSlot()
{
    static LockedSlot<FolderLister> lister;
    return lister;
}

} // namespace

QStringList listFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw std::runtime_error("no such folder: " + path.toStdString());
    if (!info.isDir())
        throw std::runtime_error("not a folder: " + path.toStdString());
    if (!info.isReadable())
        throw std::runtime_error("folder cannot be read: " + path.toStdString());
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

void setFolderLister(FolderLister lister) { listerSlot().set(std::move(lister)); }

FolderLister folderLister()
{
    FolderLister lister = listerSlot().get();
    return lister ? lister : FolderLister(&listFolder);
}

bool try_listdir_nohang(const QString &path)
{
    // The worker gets its own copy of the lister: it may outlive this call and any later
    // replacement of the lister.
    return try_any_nohang(
        [lister = folderLister(), path] {
            (void)lister(path);
            return true;
        },
        kNohangWaitSeconds, false);
}

} // namespace velmora
