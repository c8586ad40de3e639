/*
 * Keeps calendar files and their backups in a folder that the user picks in Android's document
 * picker, reaching it through DocumentFile-style objects and raw descriptors instead of paths. A
 * pick arrives on the Android UI thread, is queued to the object's own thread, has its permission
 * persisted and is then announced through folderPicked(). Loads and saves look up the tree and the
 * document by name afresh, then open a descriptor for the content. Backup work needs
 * backupsSubfolder() first: it keeps the folder in m_backupsFolder and returns its URI as the
 * handle that later calls pass back. Most failures reach the caller as FileOpError, raised through
 * fail().
 */
#include "androidfolderaccess.h"

#include "common/common.h"
#include "common/filewritegate.h"

#include <QFile>
#include <QPointer>
#include <QStringDecoder>
#include <cerrno>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace velmora {

namespace {

// Since this never returns, a value-returning function may end in a catch block that calls it, as
// openDescriptor() and moveToBackups() do. The text becomes UTF-8 on its way into the exception,
// so names outside ASCII survive in the message.
[[noreturn]] void fail(const QString &what)
{
    throw FileOpError(what.toStdString());
}

// The value of one hex digit in either case, or -1 for any other character; 'A' and 'a' both give
// 10. prettyFolder() relies on the negative answer to leave a malformed escape as it stands.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 when it is not one (overlong forms,
// surrogates and code points past U+10FFFF included).
qsizetype utf8SequenceLength(const QByteArray &bytes, qsizetype i)
{
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise compare as
    // negative and pass for ASCII.
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes.at(at)); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    // Bounds for the second byte only. The lead bytes E0, ED, F0 and F4 narrow them below; later
    // bytes use the full 80..BF range.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII characters.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // E0 followed by less than A0 would be an overlong form, and ED followed by more than 9F
        // would be a surrogate: ED A0 80 encodes U+D800 and is refused.
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // F0 followed by less than 90 would be overlong, and F4 followed by more than 8F would
        // pass U+10FFFF: F4 90 80 80 would be U+110000.
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // Must come before the continuation bytes are read, or a sequence cut off at the end of the
    // array would be indexed past its end.
    if (i + length > bytes.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xbf)
            return 0;
    return length;
}

// Reads the descriptor to its end; it is closed in every case.
QByteArray readWholeDescriptor(int fd, const QString &what)
{
    QFile file;
    // From a successful open on, the QFile owns the descriptor and closes it on return or throw.
    // When open fails it has not taken it over, hence the explicit close.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(QStringLiteral("cannot read ") + what);
    }
    const QByteArray bytes = file.readAll();
    // readAll() has no failure result and returns whatever it got before an error, so the error
    // state has to be asked, or a partial read would pass for the whole file.
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read ") + what + QStringLiteral(": ") + file.errorString());
    return bytes;
}

// Writes all of `bytes` to the descriptor and closes it.
void writeWholeDescriptor(int fd, const QByteArray &bytes, const QString &what)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(QStringLiteral("cannot write ") + what);
    }
    // QFile buffers, so a full count from write() does not mean the bytes have left the process.
    // flush() hands them to the system, which must happen before the fsync below can cover them.
    if (file.write(bytes) != bytes.size() || !file.flush())
        fail(QStringLiteral("cannot write ") + what + QStringLiteral(": ") + file.errorString());
    // A pipe from a streaming provider cannot be synced; a file on disk must be before it counts as saved.
    if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS)
        fail(QStringLiteral("cannot write ") + what);
}

// How an open descriptor's file looks; size -1 when the provider streams it through a pipe.
CalendarFileLook lookOfDescriptor(int fd)
{
    struct stat st {};
    // Only a regular file has a size and a modification time worth comparing. Anything else, and a
    // failed fstat, still counts as existing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return CalendarFileLook{true, -1, 0};
    // The time is in nanoseconds since the epoch: 5 s and 20 ns give 5000000020. The qint64 cast
    // comes before the multiplication so that it does not overflow where time_t has 32 bits.
    return CalendarFileLook{true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A descriptor from the provider, or a failure naming why there is none.
int openDescriptor(AndroidApi &android, const QString &uri, const QString &mode)
{
    int fd = -1;
    try {
        fd = android.openFileDescriptor(uri, mode);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot open ") + uri + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    // A null answer from the resolver comes as -1 and not as an exception, so both ways of failing
    // end in the same kind of error and callers get a usable descriptor or none at all.
    if (fd < 0)
        fail(QStringLiteral("the provider gave no file for ") + uri);
    return fd;
}

} // namespace

AndroidFolderAccess::AndroidFolderAccess(AndroidApi &android, QObject *parent) : QObject(parent), m_android(android)
{
}

AndroidFolderAccess::~AndroidFolderAccess()
{
    // The platform layer holds a plain pointer to this listener, so it has to be taken off the
    // list before the object goes, or the next activity result would be delivered to freed memory.
    m_android.unregisterActivityResultListener(this);
}

// Makes a tree URI readable: '+' becomes a space, percent escapes become bytes, and what is not
// UTF-8 is then dropped. The validity check has to follow the decoding, since one character may be
// spread over several escapes: "%C3%A9" is two bytes but one letter.
QString AndroidFolderAccess::prettyFolder(const QString &folder) const
{
    QByteArray bytes = folder.toUtf8();
    // Done before the escapes are decoded, so that an escaped plus, "%2B", stays a plus.
    bytes.replace('+', ' ');
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Both digits must be present and valid; otherwise the '%' is copied as it is, so "50%"
        // and "%zz" come through unchanged.
        if (bytes.at(i) == '%' && i + 2 < bytes.size() && hexValue(bytes.at(i + 1)) >= 0
            && hexValue(bytes.at(i + 2)) >= 0) {
            // "%3A" gives 3 * 16 + 10 = 58, a colon. The loop's own increment steps over the '%',
            // and the extra 2 over the digits.
            decoded += char(hexValue(bytes.at(i + 1)) * 16 + hexValue(bytes.at(i + 2)));
            i += 2;
        } else {
            decoded += bytes.at(i);
        }
    }
    QByteArray valid;
    valid.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const qsizetype length = utf8SequenceLength(decoded, i);
        // Only one byte is skipped, so the scan can pick up again inside a broken sequence: in E2
        // 82 41 the first two bytes are dropped one after the other and the 'A' is kept.
        if (length == 0) {
            ++i;   // an undecodable byte is dropped
            continue;
        }
        valid += decoded.mid(i, length);
        i += length;
    }
    return QString::fromUtf8(valid);
}

bool AndroidFolderAccess::hasPersistedPermission(const QString &uriText) const
{
    const QStringList granted = m_android.persistedUriPermissions();
    trace("persisted permissions:", granted);
    // An exact text comparison: the same folder written with different escaping would not match,
    // so the URI has to be stored just as the picker gave it.
    return granted.contains(uriText);
}

// A persisted grant alone is not enough, because the folder behind it may be gone or its provider
// may fail. Listing it is the probe: the entries are ignored, an empty folder counts as
// accessible, and an exception means no.
bool AndroidFolderAccess::folderAccessible(const QString &folder)
{
    try {
        if (hasPersistedPermission(folder)) {
            if (const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder)) {
                (void)tree->listFiles();
                return true;
            }
        }
    } catch (const std::exception &e) {
        trace("calendars folder not accessible:", e.what());
    }
    return false;
}

// True means only that the picker was started. The choice comes later through onActivityResult(),
// and a cancelled picker brings no folderPicked().
bool AndroidFolderAccess::pickFolder()
{
    // Exactly one registration however often the user is asked: a second would hear each answer twice.
    m_android.unregisterActivityResultListener(this);
    m_android.registerActivityResultListener(this);
    try {
        m_android.startActivityForResult(AndroidApi::ACTION_OPEN_DOCUMENT_TREE, REQUEST_ID_OPEN_DOCUMENT_TREE);
    } catch (const AndroidError &e) {
        trace("cannot start the folder picker:", e.what());
        return false;
    }
    return true;
}

void AndroidFolderAccess::onActivityResult(int requestCode, int resultCode, const QString &dataUri)
{
    on_ask_calendars_folder_result(requestCode, resultCode, dataUri);
}

void AndroidFolderAccess::on_ask_calendars_folder_result(int requestCode, int resultCode, const QString &pickedUri)
{
    trace("folder picker result:", requestCode, resultCode, pickedUri);
    // The host hands each result to every listener, so answers to other requests arrive here too
    // and must be ignored.
    if (requestCode != REQUEST_ID_OPEN_DOCUMENT_TREE)
        return;
    if (resultCode != AndroidApi::RESULT_OK || pickedUri.isEmpty())
        return;
    // The settings and the screens belong to the GUI thread, and the answer comes on Android's.
    QPointer<AndroidFolderAccess> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, pickedUri] {
            // The object may be destroyed between posting and running this call; the QPointer is
            // null by then.
            if (self)
                self->takePickedFolder(pickedUri);
        },
        Qt::QueuedConnection);
}

void AndroidFolderAccess::takePickedFolder(const QString &pickedUri)
{
    try {
        // The grant then holds after restarts.
        m_android.takePersistableUriPermission(
            pickedUri, AndroidApi::FLAG_GRANT_READ_URI_PERMISSION | AndroidApi::FLAG_GRANT_WRITE_URI_PERMISSION);
    } catch (const AndroidError &e) {
        // The picker's own grant still serves this run; the next start asks again.
        trace("cannot keep the permission:", e.what());
    }
    // Comes after the attempt to persist the grant, so that whoever reacts by calling
    // folderAccessible() already finds it in the list.
    folderPicked(pickedUri);
}

// An exception gives nullopt, so a folder that could not be read is told apart from one without
// files. Subfolders and documents without a name are left out.
std::optional<QStringList> AndroidFolderAccess::listEntries(const QString &folder)
{
    QStringList names;
    try {
        if (const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder)) {
            for (const AndroidDocumentPtr &child : tree->listFiles()) {
                const QString name = child->getName();
                if (child->isFile() && !name.isNull())
                    names << name;
            }
        }
    } catch (const std::exception &e) {
        trace("cannot list the calendars folder:", e.what());
        return std::nullopt;
    }
    return names;
}

std::unique_ptr<QIODevice> AndroidFolderAccess::openForLoad(const QString &folder, const QString &name,
                                                            CalendarFileLook &look)
{
    const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
    if (!tree)
        fail(QStringLiteral("no calendars folder at ") + folder);
    const AndroidDocumentPtr document = tree->findFile(name);
    if (!document || !document->isFile())
        fail(QStringLiteral("no file ") + name);
    const int fd = openDescriptor(m_android, document->getUri(), QStringLiteral("r"));
    auto file = std::make_unique<QFile>();
    // Once this succeeds the unique_ptr's QFile owns the descriptor, so the size failure below
    // closes it too.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(QStringLiteral("cannot read the file"));
    }
    struct stat st {};
    // Only a regular file has a size to compare; a streamed document passes here. The division in
    // the message rounds down, so 10.9 MB is reported as 10.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxCalendarFileBytes)
        fail(QStringLiteral("file of %1 MB, larger than the %2 MB a calendar may have: not read")
                 .arg(st.st_size / (1024 * 1024))
                 .arg(kMaxCalendarFileBytes / (1024 * 1024)));
    // Taken from the descriptor that the caller will read, not through a second lookup by name, so
    // the look and the content belong to the same opened file. On failure the caller's value stays
    // untouched.
    look = lookOfDescriptor(fd);
    return file;
}

// Overwrites the document in place, creating it when absent. With `expected` the current content
// is read again first and FileChangedError is thrown on a difference, before anything is cut; a
// null `expected` skips the comparison.
void AndroidFolderAccess::replace(const QString &folder, const QString &name, const QByteArray &bytes,
                                  const CalendarFileRead *expected)
{
    trace("writing", name, folder);
    try {
        // The gate first: "rwt" cuts the file at once, and a close must never find it cut.
        const FileWriteScope writing;
        // Compare, then replace: what another program wrote since the read is never lost here.
        if (expected && !stillAsRead(*expected, this->read(folder, name)))
            throw FileChangedError(QStringLiteral("changed while it was being saved: %1").arg(name).toStdString());
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            fail(QStringLiteral("no calendars folder at ") + folder);
        AndroidDocumentPtr file = tree->findFile(name);
        if (!file) {
            trace("creating new ics file:", name);
            file = tree->createFile(ICS_MIME_TYPE, name);
            if (!file)
                fail(QStringLiteral("cannot create ") + name);
        }
        // "rwt" cuts the file first; "w" leaves old bytes behind a shorter calendar on some providers.
        const int fd = openDescriptor(m_android, file->getUri(), QStringLiteral("rwt"));
        writeWholeDescriptor(fd, bytes, name);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot save ") + name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Errs towards true: a missing tree or an exception counts as taken, so a caller looking for a
// free name does not settle on one it could not check. Case is ignored, so "Work.ics" is taken
// when "work.ics" is there, and subfolders count as well.
bool AndroidFolderAccess::exists(const QString &folder, const QString &name)
{
    try {
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            return true;
        for (const AndroidDocumentPtr &child : tree->listFiles())
            if (child->getName().compare(name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    } catch (const std::exception &) {
        return true;   // a folder that cannot be asked may hold it
    }
}

QString AndroidFolderAccess::backupsSubfolder(const QString &folder)
{
    // Forgotten first, so that after a failed call no later backup step can work on the folder of
    // an earlier save.
    m_backupsFolder.reset();
    try {
        if (const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder)) {
            AndroidDocumentPtr backups = tree->findFile(BACKUPS_SUBDIR_NAME);
            if (!backups)
                backups = tree->createDirectory(BACKUPS_SUBDIR_NAME);
            // findFile() also returns a plain file of that name, which cannot hold backups; it is
            // then refused and the empty handle returned.
            if (backups && backups->exists() && backups->isDirectory()) {
                m_backupsFolder = backups;
                return backups->getUri();
            }
        }
    } catch (const std::exception &e) {
        trace("backups folder:", e.what());
    }
    trace("backupDir make fail or already a non-dir");
    return {};
}

// Turns the handle back into the kept document. The comparison refuses a handle from another
// folder or an earlier call, and an empty one, which is what a failed backupsSubfolder() returns.
AndroidDocumentPtr AndroidFolderAccess::backupsFolder(const QString &handle) const
{
    if (!m_backupsFolder || handle.isEmpty() || m_backupsFolder->getUri() != handle)
        fail(QStringLiteral("not the backups folder of this save: ") + handle);
    return m_backupsFolder;
}

// Fails instead of returning an empty list when the provider raises an error, so that an
// unreadable folder is not taken for one without backups.
QStringList AndroidFolderAccess::backupsOf(const QString &backupsSubfolder, const QString &calendar, BackupKind kind)
{
    QStringList names;
    try {
        for (const AndroidDocumentPtr &child : backupsFolder(backupsSubfolder)->listFiles()) {
            const QString name = child->getName();
            const bool wanted = kind == BackupKind::Backup ? isBackupOf(name, calendar) : isConflictCopyOf(name, calendar);
            if (child->isFile() && !name.isNull() && wanted)
                names << name;
        }
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot list the backups: ") + QString::fromUtf8(e.what()));
    }
    return names;
}

QString AndroidFolderAccess::moveToBackups(const QString &folder, const QString &name, const QString &backupsSubfolder)
{
    try {
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            fail(QStringLiteral("no calendars folder at ") + folder);
        const AndroidDocumentPtr source = tree->findFile(name);
        if (!source || !source->isFile())
            fail(QStringLiteral("no file ") + name);
        // A provider has no move between folders that every version offers: copied, then removed.
        const CalendarFileRead read = this->read(folder, name);
        // Both conditions are needed: a file that has vanished has no error text, and one that
        // could not be read is still marked as existing.
        if (!read.look.exists || !read.error.isEmpty())
            fail(QStringLiteral("cannot read ") + name + QStringLiteral(": ") + read.error);
        const AndroidDocumentPtr backups = backupsFolder(backupsSubfolder);
        // The test passed here reports a candidate as taken when the backups folder already holds
        // a document of that name.
        const QString target = freeNameInBackups(name, [&backups](const QString &candidate) {
            return backups->findFile(candidate) != nullptr;
        });
        const AndroidDocumentPtr moved = backups->createFile(ICS_MIME_TYPE, target);
        if (!moved)
            fail(QStringLiteral("cannot create ") + target);
        {
            // A new document is empty, so "w" leaves nothing behind here.
            const int fd = openDescriptor(m_android, moved->getUri(), QStringLiteral("w"));
            const FileWriteScope writing;
            writeWholeDescriptor(fd, read.bytes, target);
        }
        // The original goes only after the copy has been written without error. If the removal
        // fails, both documents remain and the caller is told.
        if (!source->deleteDocument())
            fail(QStringLiteral("cannot remove ") + name + QStringLiteral(" after copying it into ") + BACKUPS_SUBDIR_NAME);
        // Some providers adjust a name they are given.
        const QString movedName = moved->getName();
        return movedName.isEmpty() ? target : movedName;
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot move ") + name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Works on the folder kept by the last successful backupsSubfolder(). Without one, the document is
// null and the call fails just as it does for a name that is not there.
void AndroidFolderAccess::removeBackup(const QString &backupsSubfolder, const QString &prunee)
{
    Q_UNUSED(backupsSubfolder);
    try {
        const AndroidDocumentPtr doc = m_backupsFolder ? m_backupsFolder->findFile(prunee) : nullptr;
        if (!doc || !doc->deleteDocument())
            fail(QStringLiteral("cannot delete ") + prunee);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot delete ") + prunee + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Decodes the calendar and encodes it again with plain line feeds; nullopt when the bytes are not
// valid UTF-8. A leading byte order mark is lost on the way, since the decoder skips it by
// default.
std::optional<QByteArray> AndroidFolderAccess::backupText(const QByteArray &calendarBytes)
{
    // Stateless makes a sequence cut off at the end of the input an error at once; otherwise the
    // decoder would hold it back, waiting for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy proxy, and the conversion runs when it is assigned to a QString.
    // With auto here, hasError() would be asked before anything had been decoded.
    QString text = decoder.decode(calendarBytes);
    if (decoder.hasError())
        return std::nullopt;
    // The pair has to be replaced before the lone '\r', or each "\r\n" would become two line
    // feeds. "a\r\nb\rc" ends as "a\nb\nc".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.toUtf8();
}

// A missing calendar is no failure: there is nothing to protect yet, as before a first save, so it
// returns without writing. One that exists but cannot be read does throw, so a save does not go on
// believing it has a backup.
void AndroidFolderAccess::backUp(const QString &folder, const QString &name, const QString &backupsSubfolder,
                                 const QString &backupName)
{
    try {
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            fail(QStringLiteral("no calendars folder at ") + folder);
        const AndroidDocumentPtr source = tree->findFile(name);
        if (!source) {
            trace("no file to backup:", name);
            return;
        }
        // Read as a load reads, with its size limit.
        const CalendarFileRead read = this->read(folder, name);
        // Reached although findFile() gave a document: it may have been removed since, or be a
        // folder, which read() treats as no file.
        if (!read.look.exists) {
            trace("no file to backup:", name);
            return;
        }
        if (!read.error.isEmpty())
            fail(QStringLiteral("cannot back up ") + name + QStringLiteral(": ") + read.error);
        writeTextDocument(backupsSubfolder, backupName, read.bytes, name);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot back up ") + name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Costs a full read of the document. A failure is not thrown but shows as a look that still
// exists; its error text is dropped here.
CalendarFileLook AndroidFolderAccess::look(const QString &folder, const QString &name)
{
    return this->read(folder, name).look;
}

// Has three outcomes: an untouched result when there is no such file, look and bytes when it was
// read, and exists with an error text when something failed. Callers must check the error before
// they use the bytes.
CalendarFileRead AndroidFolderAccess::read(const QString &folder, const QString &name)
{
    CalendarFileRead read;
    try {
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            fail(QStringLiteral("no calendars folder at ") + folder);
        const AndroidDocumentPtr file = tree->findFile(name);
        if (!file || !file->isFile())
            return read; // gone
        const int fd = openDescriptor(m_android, file->getUri(), QStringLiteral("r"));
        read.look = lookOfDescriptor(fd);
        if (read.look.size > kMaxCalendarFileBytes)
            fail(QStringLiteral("file larger than a calendar may be"));
        read.bytes = readWholeDescriptor(fd, name);
    } catch (const std::exception &e) {
        // A failure must not look like a deleted file: backUp() would take that for nothing to
        // back up and return without complaint.
        read.look.exists = true;
        read.error = QString::fromUtf8(e.what());
    }
    return read;
}

// Returns a function to be run later, possibly after this object is gone, so it captures the
// platform layer, the folder and the filter but not `this`.
std::function<CalendarFileLooks()> AndroidFolderAccess::calendarFileLooks(const QString &folder,
                                                                          std::function<bool(const QString &)> isCalendar)
{
    // The platform layer outlives the storage object.
    return [&android = m_android, folder, isCalendar = std::move(isCalendar)]() -> CalendarFileLooks {
        QHash<QString, CalendarFileLook> looks;
        try {
            const AndroidDocumentPtr tree = android.documentFromTreeUri(folder);
            if (!tree)
                return std::nullopt;
            for (const AndroidDocumentPtr &child : tree->listFiles()) {
                const QString name = child->getName();
                if (!child->isFile() || name.isNull() || !isCalendar(name))
                    continue;
                // Opened only to ask for size and time; no content is read. One document that
                // cannot be opened turns the whole answer into nullopt, so a partial list is not
                // mistaken for removed calendars.
                const int fd = openDescriptor(android, child->getUri(), QStringLiteral("r"));
                looks.insert(name, lookOfDescriptor(fd));
                ::close(fd);
            }
        } catch (const std::exception &e) {
            trace("cannot list the calendars folder:", e.what());
            return std::nullopt;
        }
        return looks;
    };
}

// Stores bytes that the caller already holds, where backUp() reads them from the calendar first.
// Both pass through writeTextDocument(), so both need UTF-8 and end up with plain line feeds.
void AndroidFolderAccess::writeBackup(const QString &backupsSubfolder, const QString &backupName, const QByteArray &bytes)
{
    try {
        writeTextDocument(backupsSubfolder, backupName, bytes, backupName);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot write ") + backupName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void AndroidFolderAccess::writeTextDocument(const QString &backupsSubfolder, const QString &documentName,
                                            const QByteArray &bytes, const QString &whose)
{
    // The copy passes through text, as a reader of the calendar would see it.
    const std::optional<QByteArray> text = backupText(bytes);
    // Checked before the document is created, so content that is refused leaves no empty backup
    // behind. `whose` names the source of the bytes in this message; the later ones name the new
    // document.
    if (!text)
        fail(whose + QStringLiteral(" is not UTF-8 text"));
    const AndroidDocumentPtr document = backupsFolder(backupsSubfolder)->createFile(ICS_MIME_TYPE, documentName);
    if (!document)
        fail(QStringLiteral("cannot create ") + documentName);
    // A new document is empty, so "w" leaves nothing behind here.
    const int fd = openDescriptor(m_android, document->getUri(), QStringLiteral("w"));
    const FileWriteScope writing;
    writeWholeDescriptor(fd, *text, documentName);
}

} // namespace velmora
