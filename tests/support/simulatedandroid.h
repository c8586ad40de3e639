// An Android host simulated on a temporary folder: the external-storage document provider with
// its content URIs, persisted and revocable permissions, the folder picker's activity results,
// toasts, the release and the window, with null results and failing descriptors on demand.
//
// As the real provider: a tree is reached only with a grant for it (persisted, or given by the
// picker for this run); the grant check decodes the URI, so two spellings of one tree both
// pass; "rwt" cuts a file to zero length and "w" does not; a name created twice gets " (1)".
#pragma once

#include "platform/androidapi.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace velmora::testing {

class SimulatedAndroid;

class SimulatedDocument : public AndroidDocument
{
public:
    SimulatedDocument(SimulatedAndroid &host, QString treeUri, QString documentId)
        : m_host(host), m_treeUri(std::move(treeUri)), m_documentId(std::move(documentId))
    {
    }

    QList<AndroidDocumentPtr> listFiles() override;
    bool isFile() override { return QFileInfo(path()).isFile(); }
    bool isDirectory() override { return QFileInfo(path()).isDir(); }
    bool exists() override { return QFileInfo::exists(path()); }
    QString getName() override;
    QString getUri() override;
    AndroidDocumentPtr findFile(const QString &displayName) override
    {
        for (const AndroidDocumentPtr &child : listFiles())
            if (child->getName() == displayName)
                return child;
        return nullptr;
    }
    AndroidDocumentPtr createFile(const QString &mimeType, const QString &displayName) override;
    AndroidDocumentPtr createDirectory(const QString &displayName) override;
    bool deleteDocument() override;

    [[nodiscard]] QString path() const;
    [[nodiscard]] const QString &documentId() const { return m_documentId; }

private:
    AndroidDocumentPtr child(const QString &name) const
    {
        return std::make_shared<SimulatedDocument>(m_host, m_treeUri, m_documentId + QLatin1Char('/') + name);
    }
    // A free name as the provider makes one: "name (1).ext" when "name.ext" is taken.
    QString freeName(const QString &displayName) const;

    SimulatedAndroid &m_host;
    QString m_treeUri;
    QString m_documentId;   // "primary:Calendars/home.ics"
};

class SimulatedAndroid : public AndroidApi
{
public:
    static inline const QString kTreePrefix = QStringLiteral("content://com.android.externalstorage.documents/tree/");

    // `storageRoot` stands for the device's primary shared storage.
    explicit SimulatedAndroid(QString storageRoot) : m_root(std::move(storageRoot)) {}

    // Uri.encode: everything but letters, digits and "_-!.~'()*" percent-encoded.
    static QString encode(const QString &text)
    {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~'()*"));
    }
    // The tree URI of a folder of the primary storage, as the picker answers it:
    // content://com.android.externalstorage.documents/tree/primary%3ACalendars
    static QString treeUriOf(const QString &relativeFolder)
    {
        return kTreePrefix + encode(QStringLiteral("primary:") + relativeFolder);
    }
    [[nodiscard]] QString folderPath(const QString &relativeFolder) const { return QDir(m_root).filePath(relativeFolder); }

    // ---- What the test arranges.
    QStringList persistedGrants;              // as getPersistedUriPermissions lists them
    QSet<QString> nullTreeFor;                // tree URIs whose fromTreeUri answers null
    QSet<QString> nullDescriptorFor;          // display names whose openFileDescriptor answers null
    QSet<QString> failingDescriptorFor;       // display names whose openFileDescriptor throws
    QSet<QString> undeletable;                // display names whose delete() answers false
    int sdk = 34;
    QString releaseText = QStringLiteral("14");
    bool hasInsetsController = true;

    // ---- What the program did.
    QList<ActivityResultListener *> listeners;            // duplicates allowed, as the activity's list
    QList<QPair<QString, int>> startedActivities;         // (action, request code)
    QList<AndroidIntent> startedIntents;                  // started without a result
    QList<QPair<QString, int>> takenPermissions;          // (uri, flags)
    QMap<QString, QString> createdMimeTypes;              // display name -> MIME type
    QStringList windowCalls;                              // every window call, in order
    QList<QPair<QString, bool>> toasts;                   // (text, long)
    std::function<void(AndroidInsets)> insetsListener;

    // Every descriptor opened so far, as (display name, mode), in order; safe from any thread.
    [[nodiscard]] QList<QPair<QString, QString>> openedDescriptors() const
    {
        const std::lock_guard lock(m_logMutex);
        return m_openedDescriptors;
    }

    // The picker answers: each registered listener hears it, on the Android UI thread.
    void answerActivity(int requestCode, int resultCode, const QString &dataUri)
    {
        if (resultCode == RESULT_OK && !dataUri.isEmpty())
            m_sessionGrants << treeDocumentId(dataUri);   // the picker grants the tree for this run
        for (ActivityResultListener *listener : QList<ActivityResultListener *>(listeners))
            listener->onActivityResult(requestCode, resultCode, dataUri);
    }
    // The user revokes the app's access in the system settings.
    void revokeAll()
    {
        persistedGrants.clear();
        m_sessionGrants.clear();
    }

    // The document ID a tree URI names ("primary:Calendars"), or null when it names none.
    static QString treeDocumentId(const QString &treeUri)
    {
        if (!treeUri.startsWith(kTreePrefix))
            return {};
        const QString encoded = treeUri.mid(kTreePrefix.size()).section(QLatin1Char('/'), 0, 0);
        return QUrl::fromPercentEncoding(encoded.toUtf8());
    }
    [[nodiscard]] QString pathOfDocument(const QString &documentId) const
    {
        if (!documentId.startsWith(QLatin1String("primary:")))
            return {};
        return QDir(m_root).filePath(documentId.mid(8));
    }

    // ---- AndroidApi
    AndroidDocumentPtr documentFromTreeUri(const QString &treeUri) override
    {
        const QString id = treeDocumentId(treeUri);
        if (id.isEmpty() || nullTreeFor.contains(treeUri))
            return nullptr;
        checkGrant(id);
        return std::make_shared<SimulatedDocument>(*this, treeUri, id);
    }
    QStringList persistedUriPermissions() override { return persistedGrants; }
    void takePersistableUriPermission(const QString &uri, int flags) override
    {
        const QString id = treeDocumentId(uri);
        if (!m_sessionGrants.contains(id))
            throw AndroidError("SecurityException: No persistable permission grants found");
        takenPermissions.append({uri, flags});
        if (!persistedGrants.contains(uri))
            persistedGrants << uri;
    }
    int openFileDescriptor(const QString &uri, const QString &mode) override
    {
        const QString id = documentIdOf(uri);
        checkGrant(id);
        const QString name = id.section(QLatin1Char('/'), -1);
        if (failingDescriptorFor.contains(name))
            throw AndroidError("FileNotFoundException: simulated failure");
        if (nullDescriptorFor.contains(name))
            return -1;
        {
            const std::lock_guard lock(m_logMutex);
            m_openedDescriptors.append({name, mode});
        }
        int flags = O_CLOEXEC;
        if (mode == QLatin1String("r"))
            flags |= O_RDONLY;
        else if (mode == QLatin1String("rwt"))
            flags |= O_RDWR | O_TRUNC;
        else if (mode == QLatin1String("w"))
            flags |= O_WRONLY;   // not cut: the old bytes stay behind a shorter write
        else
            throw AndroidError("IllegalArgumentException: Bad mode");
        const int fd = ::open(QFile::encodeName(pathOfDocument(id)).constData(), flags);
        if (fd < 0)
            throw AndroidError("FileNotFoundException: no such document");
        return fd;
    }
    void registerActivityResultListener(ActivityResultListener *listener) override { listeners << listener; }
    void unregisterActivityResultListener(ActivityResultListener *listener) override { listeners.removeAll(listener); }
    void startActivityForResult(const QString &action, int requestCode) override
    {
        startedActivities.append({action, requestCode});
    }
    void startActivity(const AndroidIntent &intent) override { startedIntents << intent; }
    void showToast(const QString &text, bool longDuration) override { toasts.append({text, longDuration}); }
    int sdkInt() override { return sdk; }
    QString release() override { return releaseText; }
    void runOnAndroidUiThread(std::function<void()> work) override { work(); }
    void setDecorFitsSystemWindows(bool fits) override { log(QStringLiteral("setDecorFitsSystemWindows"), fits); }
    void setNavigationBarContrastEnforced(bool enforced) override
    {
        log(QStringLiteral("setNavigationBarContrastEnforced"), enforced);
    }
    void setStatusBarColor(unsigned argb) override { logColor(QStringLiteral("setStatusBarColor"), argb); }
    void setNavigationBarColor(unsigned argb) override { logColor(QStringLiteral("setNavigationBarColor"), argb); }
    bool setAppearanceLightSystemBars(bool light) override
    {
        if (!hasInsetsController)
            return false;
        log(QStringLiteral("setAppearanceLightSystemBars"), light);
        return true;
    }
    void setOnApplyWindowInsetsListener(std::function<void(AndroidInsets)> listener) override
    {
        windowCalls << QStringLiteral("setOnApplyWindowInsetsListener");
        insetsListener = std::move(listener);
    }
    void requestApplyInsets() override { windowCalls << QStringLiteral("requestApplyInsets"); }

private:
    friend class SimulatedDocument;

    // The provider refuses a tree the app holds no grant for.
    void checkGrant(const QString &documentId) const
    {
        for (const QString &grant : persistedGrants + QStringList(m_sessionGrants.values())) {
            const QString tree = grant.startsWith(kTreePrefix) ? treeDocumentId(grant) : grant;
            if (documentId == tree || documentId.startsWith(tree + QLatin1Char('/')))
                return;
        }
        throw AndroidError("SecurityException: Permission Denial");
    }
    static QString documentIdOf(const QString &documentUri)
    {
        const qsizetype at = documentUri.indexOf(QLatin1String("/document/"));
        return at < 0 ? treeDocumentId(documentUri) : QUrl::fromPercentEncoding(documentUri.mid(at + 10).toUtf8());
    }
    void log(const QString &call, bool value)
    {
        windowCalls << call + (value ? QStringLiteral(" true") : QStringLiteral(" false"));
    }
    void logColor(const QString &call, unsigned argb)
    {
        windowCalls << call + QLatin1Char(' ') + QString::number(argb, 16).rightJustified(8, QLatin1Char('0'));
    }

    QString m_root;
    QSet<QString> m_sessionGrants;   // document IDs of trees picked in this run
    mutable std::mutex m_logMutex;    // descriptors are opened on workers too
    QList<QPair<QString, QString>> m_openedDescriptors;
};

inline QString SimulatedDocument::path() const { return m_host.pathOfDocument(m_documentId); }

inline QString SimulatedDocument::getName() { return QFileInfo(path()).fileName(); }

inline QString SimulatedDocument::getUri()
{
    return m_treeUri + QStringLiteral("/document/") + SimulatedAndroid::encode(m_documentId);
}

inline QList<AndroidDocumentPtr> SimulatedDocument::listFiles()
{
    m_host.checkGrant(m_documentId);
    QList<AndroidDocumentPtr> children;
    const QStringList names =
        QDir(path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names)
        children << child(name);
    return children;
}

inline QString SimulatedDocument::freeName(const QString &displayName) const
{
    QString name = displayName;
    const QString stem = QFileInfo(displayName).completeBaseName();
    const QString suffix = QFileInfo(displayName).suffix();
    for (int n = 1; QFileInfo::exists(QDir(path()).filePath(name)); ++n)
        name = stem + QStringLiteral(" (%1)").arg(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return name;
}

inline AndroidDocumentPtr SimulatedDocument::createFile(const QString &mimeType, const QString &displayName)
{
    m_host.checkGrant(m_documentId);
    const QString name = freeName(displayName);
    QFile file(QDir(path()).filePath(name));
    if (!isDirectory() || !file.open(QIODevice::WriteOnly))
        return nullptr;
    m_host.createdMimeTypes.insert(name, mimeType);
    return child(name);
}

inline AndroidDocumentPtr SimulatedDocument::createDirectory(const QString &displayName)
{
    m_host.checkGrant(m_documentId);
    const QString name = freeName(displayName);
    if (!isDirectory() || !QDir(path()).mkdir(name))
        return nullptr;
    return child(name);
}

inline bool SimulatedDocument::deleteDocument()
{
    m_host.checkGrant(m_documentId);
    if (m_host.undeletable.contains(getName()))
        return false;
    return isDirectory() ? QDir(path()).removeRecursively() : QFile::remove(path());
}

} // namespace velmora::testing
