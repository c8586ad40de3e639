// The folder chooser of PCs: browses folders only, starting at a given folder.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>

namespace velmora {

class FolderChooser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(QUrl folderUrl READ folderUrl NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(bool showHidden READ showHidden CONSTANT)
    // The user's usual folders, each {name, path}: Home, Documents, Last used (those that exist).
    Q_PROPERTY(QVariantList places READ places NOTIFY placesChanged)
    // Why the path typed last was not opened, or empty.
    Q_PROPERTY(QString typedPathError READ typedPathError NOTIFY typedPathErrorChanged)

public:
    using SelectAction = std::function<void(const QString &path)>;
    using ExitAction = std::function<void()>;

    FolderChooser(const QString &startFolder, bool showHidden, SelectAction onSelect, ExitAction onExit,
                  QObject *parent = nullptr);

    [[nodiscard]] QString folder() const { return m_folder; }
    [[nodiscard]] QUrl folderUrl() const;
    [[nodiscard]] bool canGoUp() const;
    [[nodiscard]] bool showHidden() const { return m_showHidden; }

    [[nodiscard]] QVariantList places() const;
    [[nodiscard]] QString typedPathError() const { return m_typedPathError; }
    // The calendars folder picked before, offered among the places while it exists.
    void setLastUsedFolder(const QString &path);

    // A typed or pasted path as a clean absolute one: a leading ~ is the home folder, and a
    // relative path lies under `base`. Empty for empty or blank input.
    [[nodiscard]] static QString resolveTypedPath(const QString &typed, const QString &home, const QString &base);
    // Shows the typed folder; a missing path or a file leaves the folder shown and says why
    // in typedPathError. True when the folder was opened.
    Q_INVOKABLE bool open_typed_path(const QString &typed);
    // A key in the chooser: Alt+Up goes up, and so does Backspace unless the path field is
    // being typed in. True when used.
    Q_INVOKABLE bool on_key(int key, int modifiers, bool typing);

    // Shows a subfolder (or any folder) instead of the current one.
    Q_INVOKABLE void enter(const QString &path);
    // Goes up one folder; false at the top.
    Q_INVOKABLE bool back();
    // Picks the folder shown, then closes.
    Q_INVOKABLE void select();
    // "Use This Folder" with the Folder field's text: a path typed there and not yet opened
    // with Enter is opened first, as Enter would, and picked; a path that is no folder says
    // why (typedPathError) and picks nothing. Text equal to the folder shown, or blank, picks
    // the folder shown. True when a folder was picked.
    Q_INVOKABLE bool select_typed(const QString &fieldText);
    // What the chooser says under the folder's path about the calendars in it.
    Q_INVOKABLE [[nodiscard]] static QString ics_count_text(int count);
    // Closes without a pick.
    Q_INVOKABLE void exit();

signals:
    void folderChanged();
    void placesChanged();
    void typedPathErrorChanged();

private:
    QString m_folder;
    bool m_showHidden;
    SelectAction m_onSelect;
    ExitAction m_onExit;
    bool m_done = false;
    QString m_lastUsed;
    QString m_typedPathError;
    void setTypedPathError(const QString &text);
};

} // namespace velmora
