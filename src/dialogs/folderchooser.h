// The folder chooser of PCs: browses folders only, starting at a given folder.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>

namespace velmora {

class FolderChooser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QUrl folderUrl READ folderUrl NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(bool showHidden READ showHidden CONSTANT)

public:
    using SelectAction = std::function<void(const QString &path)>;
    using ExitAction = std::function<void()>;

    FolderChooser(const QString &startFolder, bool showHidden, SelectAction onSelect, ExitAction onExit,
                  QObject *parent = nullptr);

    [[nodiscard]] QString folder() const { return m_folder; }
    [[nodiscard]] QUrl folderUrl() const;
    [[nodiscard]] bool canGoUp() const;
    [[nodiscard]] bool showHidden() const { return m_showHidden; }

    // Shows a subfolder (or any folder) instead of the current one.
    Q_INVOKABLE void enter(const QString &path);
    // Goes up one folder; false at the top.
    Q_INVOKABLE bool back();
    // Picks the folder shown, then closes.
    Q_INVOKABLE void select();
    // Closes without a pick.
    Q_INVOKABLE void exit();

signals:
    void folderChanged();

private:
    QString m_folder;
    bool m_showHidden;
    SelectAction m_onSelect;
    ExitAction m_onExit;
    bool m_done = false;
};

} // namespace velmora
