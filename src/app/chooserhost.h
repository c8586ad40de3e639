// The folder chooser's life: at most one is open at a time, over everything else; the layout
// shows the one it holds (as Chooser.folderchooser).
#pragma once

#include <QObject>

Q_MOC_INCLUDE("dialogs/folderchooser.h")

namespace velmora {

class FolderChooser;

class FolderChooserHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velmora::FolderChooser *folderchooser READ folderchooser NOTIFY folderchooserChanged)

public:
    using QObject::QObject;

    [[nodiscard]] FolderChooser *folderchooser() const { return m_folderchooser; }
    [[nodiscard]] bool folderchooser_open() const { return m_folderchooser != nullptr; }
    // Shows `chooser` in place of one already open, which goes.
    void open(FolderChooser *chooser);
    void close();

signals:
    void folderchooserChanged();

private:
    FolderChooser *m_folderchooser = nullptr;
};

} // namespace velmora
