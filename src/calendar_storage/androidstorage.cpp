/*
 * Works on a calendars folder that Android hands out as a document tree URI, opening a descriptor
 * for each file it reads or writes. A folder request runs its operation at once when a kept grant
 * still works; otherwise the system picker is started and its answer, queued to this object's
 * thread, runs the pending operation. Loads empty the tables first and then parse on a worker,
 * while saves rewrite a document in place. The backup calls depend on m_backupsFolder, so
 * backups_get_subfolder has to succeed before them.
 */
#include "androidstorage.h"

#include "calendar_storage/pcfiles.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "common/filewritegate.h"
#include "common/popupinterface.h"
#include "settings/settings.h"

#include <QFile>
#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <cerrno>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

namespace velmora {

namespace {

// Does not return, so callers need no return statement after it. The message is stored as UTF-8,
// matching the fromUtf8(e.what()) of the handlers that keep the text.
[[noreturn]] void fail(const QString &what)
{
    throw FileOpError(what.toStdString());
}

// Takes both letter cases, so 'b' and 'B' give 11. The -1 for other characters lets pprintFolder
// test both digits before it combines them.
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
    // char may be signed, and then a byte such as 0xe2 would compare as a negative number; the
    // cast keeps the range tests below valid.
    const auto byte = [&bytes](qsizetype at) { return static_cast<unsigned char>(bytes.at(at)); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    // The range allowed for the second byte. Only the leads e0, ed, f0 and f4 narrow it; later
    // bytes use the full 80 to bf.
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    // c0 and c1 are left out because they could only start overlong forms of ASCII characters;
    // they end in the final else and give 0.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        // After e0, a second byte below a0 would be overlong; after ed, one above 9f would encode
        // a surrogate, as ed a0 80 does for U+D800.
        if (lead == 0xe0)
            low = 0xa0;
        else if (lead == 0xed)
            high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        // After f0, a second byte below 90 would be overlong; after f4, one above 8f would pass
        // U+10FFFF.
        if (lead == 0xf0)
            low = 0x90;
        else if (lead == 0xf4)
            high = 0x8f;
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the array would otherwise
    // be indexed past it.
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
    // Once open succeeds, AutoCloseHandle closes the descriptor when the QFile goes, also when
    // fail throws. If open fails, QFile has not taken it over and it is closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        fail(QStringLiteral("cannot read ") + what);
    }
    const QByteArray bytes = file.readAll();
    // readAll returns what it got before an error, so only this check tells a broken read from a
    // short or empty file.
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
    // flush hands QFile's buffer to the system. Without it a full disk could go unnoticed here,
    // and the fsync below would miss bytes still in the buffer.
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
    // A pipe has no usable size or time, so both get fixed values. The file still counts as
    // existing, since a descriptor for it is open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return CalendarFileLook{true, -1, 0};
    // The time is one number of nanoseconds: 5 s and 20 ns give 5000000020. Two writes within the
    // same second can then still differ.
    return CalendarFileLook{true, qint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A descriptor from the provider, or a failure naming why there is none.
int openDescriptor(AndroidApi &android, const QString &uri, const QString &mode)
{
    // The returned descriptor belongs to the caller, who closes it or hands it to a QFile with
    // AutoCloseHandle.
    int fd = -1;
    try {
        fd = android.openFileDescriptor(uri, mode);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot open ") + uri + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    // A provider can also refuse without throwing; a negative number must not reach fstat or
    // QFile.
    if (fd < 0)
        fail(QStringLiteral("the provider gave no file for ") + uri);
    return fd;
}

} // namespace

// No listener is registered here; that waits until the user is first asked for a folder.
CalendarsStorage_Android::CalendarsStorage_Android(AndroidApi &android, PopupInterface &popups,
                                                   AppSettings &settings, CalendarTables &tables, int maxbackups,
                                                   QObject *parent)
    : CalendarsStorage(popups, settings, tables, maxbackups, parent), m_android(android)
{
}

CalendarsStorage_Android::~CalendarsStorage_Android()
{
    // An answer from the picker arriving later would otherwise be delivered to a destroyed object.
    // This also runs when nothing was ever registered.
    m_android.unregisterActivityResultListener(this);
}

// Makes a folder URI readable for messages; the result is no longer a usable URI. For example,
// "primary%3AMy+Cal%2B1" becomes "primary:My Cal+1".
QString CalendarsStorage_Android::pprintFolder(const QString &folder) const
{
    QByteArray bytes = folder.toUtf8();
    // Has to come before the percent decoding: a plus written as %2B is a real one and must not
    // turn into a space.
    bytes.replace('+', ' ');
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands, so "100%" and "%zz"
        // come through unchanged.
        if (bytes.at(i) == '%' && i + 2 < bytes.size() && hexValue(bytes.at(i + 1)) >= 0
            && hexValue(bytes.at(i + 2)) >= 0) {
            // %3A gives 3 * 16 + 10 = 58, a colon. The results are bytes, not characters: %C3%A9
            // yields two that only together form one letter.
            decoded += char(hexValue(bytes.at(i + 1)) * 16 + hexValue(bytes.at(i + 2)));
            i += 2;
        } else {
            decoded += bytes.at(i);
        }
    }
    // The second pass keeps well-formed sequences only, so fromUtf8 puts no replacement characters
    // into the text: "%FFa" shows as "a".
    QByteArray valid;
    valid.reserve(decoded.size());
    for (qsizetype i = 0; i < decoded.size();) {
        const qsizetype length = utf8SequenceLength(decoded, i);
        if (length == 0) {
            ++i;   // an undecodable byte is dropped
            continue;
        }
        valid += decoded.mid(i, length);
        i += length;
    }
    return QString::fromUtf8(valid);
}

bool CalendarsStorage_Android::hasPersistedPermission(const QString &uriText) const
{
    // Asked of the system on each call, because the user can withdraw a grant outside the app.
    const QStringList granted = m_android.persistedUriPermissions();
    trace("persisted permissions:", granted);
    return granted.contains(uriText);
}

// Runs nextop on the saved folder only if one is saved, its grant is still held and it can be
// listed. Otherwise, or when forcedask is set, the user is asked and nextop waits for the answer.
void CalendarsStorage_Android::run_with_calendars_folder(FolderOp nextop, bool forcedask)
{
    const QString prior = m_settings.calendarsfolder();
    trace("prior calendars folder:", prior);
    bool accessible = false;
    if (!prior.isEmpty()) {
        try {
            // A grant for a URI that differs in any character is no grant for this one.
            if (hasPersistedPermission(prior)) {
                // The listing is only a probe and its result is dropped. A grant can outlast its
                // folder, so a null tree or an exception here counts as no access.
                if (const AndroidDocumentPtr tree = m_android.documentFromTreeUri(prior)) {
                    (void)tree->listFiles();
                    accessible = true;
                }
            }
        } catch (const std::exception &e) {
            trace("calendars folder not accessible:", e.what());
            accessible = false;
        }
    }
    if (accessible && !forcedask) {
        runFolderOp(nextop, prior);
        return;
    }
    // nextop is captured by value because the picker step may run long after this call has
    // returned.
    ask_calendars_folder_info([this, nextop] { ask_calendars_folder(nextop); }, forcedask, nextop);
}

void CalendarsStorage_Android::ask_calendars_folder(FolderOp nextop)
{
    // The picker's answer carries only codes and a URI, so the operation to continue with is kept
    // here. A newer request replaces an older one.
    m_pendingNextop = nextop;
    // Exactly one registration however often the user is asked: a second would hear each answer twice.
    m_android.unregisterActivityResultListener(this);
    // Registered before the picker starts, so that its answer cannot come while no one listens.
    m_android.registerActivityResultListener(this);
    try {
        m_android.startActivityForResult(AndroidApi::ACTION_OPEN_DOCUMENT_TREE, REQUEST_ID_OPEN_DOCUMENT_TREE);
    } catch (const AndroidError &e) {
        trace("cannot start the folder picker:", e.what());
        // No picker means no answer, so the operation is dropped and cannot run after some later
        // pick.
        m_pendingNextop.reset();
    }
}

void CalendarsStorage_Android::onActivityResult(int requestCode, int resultCode, const QString &dataUri)
{
    on_ask_calendars_folder_result(requestCode, resultCode, dataUri);
}

void CalendarsStorage_Android::on_ask_calendars_folder_result(int requestCode, int resultCode,
                                                              const QString &pickedUri)
{
    trace("folder picker result:", requestCode, resultCode, pickedUri);
    // The listener can also hear the results of other activities; the request code picks out the
    // folder picker's.
    if (requestCode != REQUEST_ID_OPEN_DOCUMENT_TREE)
        return;
    // A cancelled pick changes nothing: the saved folder and the loaded calendars stay as they
    // are.
    if (resultCode != AndroidApi::RESULT_OK || pickedUri.isEmpty())
        return;
    // The settings and the screens belong to the GUI thread, and the answer comes on Android's.
    QPointer<CalendarsStorage_Android> self(this);
    // Only the URI text crosses the threads. This call returns to Android at once, and the folder
    // is taken in a later turn of this object's event loop.
    QMetaObject::invokeMethod(
        this,
        [self, pickedUri] {
            if (self)
                self->takePickedFolder(pickedUri);
        },
        Qt::QueuedConnection);
}

void CalendarsStorage_Android::takePickedFolder(const QString &pickedUri)
{
    // Emptied before anything runs, so a second answer cannot repeat the operation and a request
    // made during it can set its own.
    const std::optional<FolderOp> nextop = std::exchange(m_pendingNextop, std::nullopt);
    // Saved before the grant is made lasting, so the choice is kept even when the provider refuses
    // that.
    m_settings.update_and_save_settings({{QStringLiteral("calendarsfolder"), pickedUri}});
    emit calendarsFolderPicked(pickedUri);
    try {
        // The grant then holds after restarts.
        m_android.takePersistableUriPermission(
            pickedUri, AndroidApi::FLAG_GRANT_READ_URI_PERMISSION | AndroidApi::FLAG_GRANT_WRITE_URI_PERMISSION);
    } catch (const AndroidError &e) {
        // The picker's own grant still serves this run; the next start asks again.
        trace("cannot keep the permission:", e.what());
    }
    // Without a pending operation the pick only changes the saved folder.
    if (nextop)
        runFolderOp(*nextop, pickedUri);
}

// Lists and filters on the calling thread, then reads and parses on a worker. Failures are
// collected for each file and handed to finishLoad together.
void CalendarsStorage_Android::load_all_ics_files(const QString &folder)
{
    trace("loading from", folder.isEmpty() ? QStringLiteral("?") : folder);
    if (folder.isEmpty())
        return;
    QList<QPair<QString, QString>> calendars;   // (name, document URI), in listing order
    try {
        if (const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder)) {
            for (const AndroidDocumentPtr &child : tree->listFiles()) {
                const QString name = child->getName();
                // Case-blind here: the document providers' own file systems are.
                if (child->isFile() && !name.isNull() && name.toLower().endsWith(ICS_FILE_EXTENSION))
                    calendars.append({name, child->getUri()});
            }
        }
    } catch (const std::exception &e) {
        trace("cannot list the calendars folder:", e.what());
        // A listing that broke off halfway is discarded whole. The load still goes on, with no
        // calendars, so the tables end up empty and not partly filled.
        calendars.clear();
    }
    QStringList listed;
    for (const auto &[name, uri] : std::as_const(calendars))
        listed << name;
    const QStringList toLoad = setAsideConflictCopies(listed);
    const QSet<QString> loaded(toLoad.cbegin(), toLoad.cend());
    // The choice was made by name alone, so the pairs are filtered by name to get back to their
    // URIs. Documents that share a name stay or go together.
    calendars.removeIf([&loaded](const QPair<QString, QString> &calendar) { return !loaded.contains(calendar.first); });
    // No return here: an empty folder still has to clear the previous calendars and pass through
    // finishLoad.
    if (calendars.isEmpty())
        no_calendar_files_message(pprintFolder(folder));
    // As on PCs: the previous calendars are freed on the worker.
    auto previous = std::make_shared<CalendarTables>(std::move(m_tables));
    // A moved-from table has no guaranteed content, so it is cleared explicitly before the worker
    // fills it.
    clear_calendar_and_event_tables();
    beginTablesWork();
    QObject *blocker = m_popups.postBusyPopup(QStringLiteral("loading"), folderDisplayText());
    // The popup may be gone by the time the worker ends; the guard then yields null, not a
    // dangling pointer.
    QPointer<QObject> guard(blocker);
    // Shared by both lambdas: the worker appends to it, and the closing step reads it once the
    // worker is done.
    auto failed = std::make_shared<QList<QPair<QString, QString>>>();
    runOnWorker(
        [this, calendars, failed, previous]() mutable {
            previous.reset();
            for (const auto &[name, uri] : calendars) {
                // Caught inside the loop, so one unreadable calendar does not keep the others from
                // loading.
                try {
                    const int fd = openDescriptor(m_android, uri, QStringLiteral("r"));
                    QFile file;
                    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                        ::close(fd);
                        fail(QStringLiteral("cannot read the file"));
                    }
                    struct stat st {};
                    // Tested before parsing, so an oversized file never fills memory. A streamed
                    // file is no regular file and passes, its size being unknown. The megabytes in
                    // the message are rounded down by the integer division.
                    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kMaxCalendarFileBytes)
                        fail(QStringLiteral("file of %1 MB, larger than the %2 MB a calendar may have: not read")
                                 .arg(st.st_size / (1024 * 1024))
                                 .arg(kMaxCalendarFileBytes / (1024 * 1024)));
                    // Taken before the parse and from the same descriptor: a change made during
                    // the parse then shows up as a difference later and is not recorded as already
                    // read.
                    const CalendarFileLook look = lookOfDescriptor(fd);
                    parse_one_ics_file(file, name);
                    // Reached only after a complete parse; a file that failed gets no recorded
                    // look.
                    note_file_read(name, look);
                } catch (const std::exception &e) {
                    trace("load failed:", name, e.what());
                    failed->append({name, QString::fromUtf8(e.what())});
                }
            }
        },
        [this, guard, failed, folder] { finishLoad(folder, *failed, guard.data()); });
}

// With a null expected the file is written without comparison; otherwise a file that no longer
// matches it raises FileChangedError before anything is cut.
void CalendarsStorage_Android::save_one_ics_file(const QString &icsfilename, const QString &icsfolder,
                                                 const QByteArray &icstext, const CalendarFileRead *expected)
{
    trace("writing", icsfilename, icsfolder);
    try {
        // The gate first: "rwt" cuts the file at once, and a close must never find it cut.
        const FileWriteScope writing;
        // Compare, then replace: what another program wrote since the read is never lost here.
        if (expected && !stillAsRead(*expected, read_calendar_file(icsfolder, icsfilename)))
            throw FileChangedError(QStringLiteral("changed while it was being saved: %1").arg(icsfilename).toStdString());
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(icsfolder);
        if (!tree)
            fail(QStringLiteral("no calendars folder at ") + icsfolder);
        // An existing document is rewritten in place and keeps its URI; one is created only when
        // the name is not found.
        AndroidDocumentPtr file = tree->findFile(icsfilename);
        if (!file) {
            trace("creating new ics file:", icsfilename);
            file = tree->createFile(ICS_MIME_TYPE, icsfilename);
            if (!file)
                fail(QStringLiteral("cannot create ") + icsfilename);
        }
        // "rwt" cuts the file first; "w" leaves old bytes behind a shorter calendar on some providers.
        const int fd = openDescriptor(m_android, file->getUri(), QStringLiteral("rwt"));
        // Returns only after the bytes are synced where the file allows it. The write scope is
        // still held here, so a closing app waits for this write, within its time limit.
        writeWholeDescriptor(fd, icstext, icsfilename);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot save ") + icsfilename + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Answers true in every doubtful case, so a name is reported as free only after a complete listing
// without it. Case is ignored, so "Work.ics" counts as taken by "work.ics", and a folder of that
// name counts too.
bool CalendarsStorage_Android::calendar_file_exists(const QString &folder, const QString &icsfilename)
{
    try {
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            return true;
        for (const AndroidDocumentPtr &child : tree->listFiles())
            if (child->getName().compare(icsfilename, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    } catch (const std::exception &) {
        return true;   // a folder that cannot be asked may hold it
    }
}

QString CalendarsStorage_Android::backups_get_subfolder(const QString &folder)
{
    // Cleared first, so that after a failure the later backup calls stop and do not write into the
    // folder of an earlier save.
    m_backupsFolder.reset();
    try {
        if (const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder)) {
            AndroidDocumentPtr backups = tree->findFile(BACKUPS_SUBDIR_NAME);
            if (!backups)
                backups = tree->createDirectory(BACKUPS_SUBDIR_NAME);
            // The name found may belong to a plain file, which cannot hold backups; that ends in
            // the empty result, as a failed creation does.
            if (backups && backups->exists() && backups->isDirectory()) {
                m_backupsFolder = backups;
                // The URI serves as the handle that backupsFolder later compares with the kept
                // document.
                return backups->getUri();
            }
        }
    } catch (const std::exception &e) {
        trace("backups folder:", e.what());
    }
    trace("backupDir make fail or already a non-dir");
    return {};
}

AndroidDocumentPtr CalendarsStorage_Android::backupsFolder(const QString &handle) const
{
    // Stops a handle from an earlier folder, or the empty one of a failed backups_get_subfolder,
    // from being used with the document kept now.
    if (!m_backupsFolder || handle.isEmpty() || m_backupsFolder->getUri() != handle)
        fail(QStringLiteral("not the backups folder of this save: ") + handle);
    return m_backupsFolder;
}

QStringList CalendarsStorage_Android::backups_glob_dir(const QString &backupsSubfolder, const QString &icsfilename,
                                                       BackupKind kind)
{
    // Names come in the provider's listing order; nothing is sorted here.
    QStringList names;
    try {
        for (const AndroidDocumentPtr &child : backupsFolder(backupsSubfolder)->listFiles()) {
            const QString name = child->getName();
            const bool wanted = kind == BackupKind::Backup ? isBackupOf(name, icsfilename) : isConflictCopyOf(name, icsfilename);
            // A subfolder whose name happens to match is passed over, since the names returned are
            // meant to be files.
            if (child->isFile() && !name.isNull() && wanted)
                names << name;
        }
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot list the backups: ") + QString::fromUtf8(e.what()));
    }
    return names;
}

// The original is removed only after the copy is written and closed, so an interruption leaves two
// files and never none. The return value is the name the copy really got.
QString CalendarsStorage_Android::backups_move_file(const QString &folder, const QString &name,
                                                    const QString &backupsSubfolder)
{
    try {
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            fail(QStringLiteral("no calendars folder at ") + folder);
        const AndroidDocumentPtr source = tree->findFile(name);
        if (!source || !source->isFile())
            fail(QStringLiteral("no file ") + name);
        // A provider has no move between folders that every version offers: copied, then removed.
        const CalendarFileRead read = read_calendar_file(folder, name);
        // Checked before a target is created, so an unreadable source leaves no empty document
        // among the backups.
        if (!read.look.exists || !read.error.isEmpty())
            fail(QStringLiteral("cannot read ") + name + QStringLiteral(": ") + read.error);
        const AndroidDocumentPtr backups = backupsFolder(backupsSubfolder);
        // Each candidate is looked up in the backups folder itself, so an earlier file of the same
        // name is not overwritten.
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
            // The bytes go over unchanged, without the UTF-8 check and newline changes of
            // backupText, so a file that is not valid text can be moved as well.
            writeWholeDescriptor(fd, read.bytes, target);
        }
        // When the removal fails, the copy stays in the backups folder and the original in its
        // place; the caller sees a failure.
        if (!source->deleteDocument())
            fail(QStringLiteral("cannot remove ") + name + QStringLiteral(" after copying it into ") + BACKUPS_SUBDIR_NAME);
        // Some providers adjust a name they are given.
        const QString movedName = moved->getName();
        return movedName.isEmpty() ? target : movedName;
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot move ") + name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

void CalendarsStorage_Android::backups_remove_file(const QString &prunee)
{
    try {
        // Only a name is passed in, so the folder is the one kept by the last
        // backups_get_subfolder; without one the deletion fails.
        const AndroidDocumentPtr doc = m_backupsFolder ? m_backupsFolder->findFile(prunee) : nullptr;
        if (!doc || !doc->deleteDocument())
            fail(QStringLiteral("cannot delete ") + prunee);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot delete ") + prunee + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

// Gives the calendar as UTF-8 with plain \n line ends, or nothing when the bytes are not valid
// UTF-8. Empty input gives empty text, not a failure.
std::optional<QByteArray> CalendarsStorage_Android::backupText(const QByteArray &calendarBytes)
{
    // Stateless makes a sequence cut off at the very end an error; otherwise the decoder would
    // hold it back, waiting for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on this assignment, so hasError means something only after it.
    QString text = decoder.decode(calendarBytes);
    if (decoder.hasError())
        return std::nullopt;
    // Pairs go first: "a\r\nb" becomes "a\nb". With the two steps swapped it would become
    // "a\n\nb", doubling each line end.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.toUtf8();
}

void CalendarsStorage_Android::backups_backup_file(const QString &folder, const QString &icsfilename,
                                                   const QString &backupsSubfolder, const QString &backupname)
{
    try {
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            fail(QStringLiteral("no calendars folder at ") + folder);
        const AndroidDocumentPtr source = tree->findFile(icsfilename);
        // Not a failure: a calendar saved for the first time has no earlier file to keep.
        if (!source) {
            trace("no file to backup:", icsfilename);
            return;
        }
        // Read as a load reads, with its size limit.
        const CalendarFileRead read = read_calendar_file(folder, icsfilename);
        // The read looks the file up again, and it may have vanished since the lookup above; that
        // is treated like a missing file.
        if (!read.look.exists) {
            trace("no file to backup:", icsfilename);
            return;
        }
        if (!read.error.isEmpty())
            fail(QStringLiteral("cannot back up ") + icsfilename + QStringLiteral(": ") + read.error);
        const QByteArray &bytes = read.bytes;
        // The copy passes through text, as a reader of the calendar would see it.
        const std::optional<QByteArray> text = backupText(bytes);
        // Refused before the backup document is created, so bad text leaves no empty backup
        // behind.
        if (!text)
            fail(icsfilename + QStringLiteral(" is not UTF-8 text"));
        const AndroidDocumentPtr backup = backupsFolder(backupsSubfolder)->createFile(ICS_MIME_TYPE, backupname);
        if (!backup)
            fail(QStringLiteral("cannot create ") + backupname);
        // A new document is empty, so "w" leaves nothing behind here.
        const int fd = openDescriptor(m_android, backup->getUri(), QStringLiteral("w"));
        const FileWriteScope writing;
        writeWholeDescriptor(fd, *text, backupname);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot back up ") + icsfilename + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

CalendarFileLook CalendarsStorage_Android::calendar_file_look(const QString &folder, const QString &icsfilename)
{
    // Costs a full read although only the look is returned; in exchange, a file that cannot be
    // read is reported as existing.
    return read_calendar_file(folder, icsfilename).look;
}

// Reports problems in the result instead of throwing: a missing file or a folder of that name
// leaves the look as first made, and a failure sets error. Callers must test error before they use
// the bytes.
CalendarFileRead CalendarsStorage_Android::read_calendar_file(const QString &folder, const QString &icsfilename)
{
    CalendarFileRead read;
    try {
        const AndroidDocumentPtr tree = m_android.documentFromTreeUri(folder);
        if (!tree)
            fail(QStringLiteral("no calendars folder at ") + folder);
        const AndroidDocumentPtr file = tree->findFile(icsfilename);
        if (!file || !file->isFile())
            return read; // gone
        const int fd = openDescriptor(m_android, file->getUri(), QStringLiteral("r"));
        // The look comes before the bytes, so a write that lands in between makes the recorded
        // look older than the file, not newer.
        read.look = lookOfDescriptor(fd);
        if (read.look.size > kMaxCalendarFileBytes)
            fail(QStringLiteral("file larger than a calendar may be"));
        read.bytes = readWholeDescriptor(fd, icsfilename);
    } catch (const std::exception &e) {
        // Set even when the lookup itself failed: a file that cannot be checked must not pass for
        // a deleted one.
        read.look.exists = true;
        read.error = QString::fromUtf8(e.what());
    }
    return read;
}

// Nothing is asked of the provider until the returned function is called. It holds its own copy of
// the folder and no pointer to this object.
std::function<CalendarFileLooks()> CalendarsStorage_Android::calendar_file_looks(const QString &folder)
{
    // The platform layer outlives the storage object.
    return [&android = m_android, folder]() -> CalendarFileLooks {
        QHash<QString, CalendarFileLook> looks;
        try {
            const AndroidDocumentPtr tree = android.documentFromTreeUri(folder);
            // Nothing returned means the folder could not be asked; an empty table means it was
            // asked and holds no calendars.
            if (!tree)
                return std::nullopt;
            for (const AndroidDocumentPtr &child : tree->listFiles()) {
                const QString name = child->getName();
                // The same test as in the load, so both see the same set of files, conflict copies
                // aside.
                if (!child->isFile() || name.isNull() || !name.toLower().endsWith(ICS_FILE_EXTENSION))
                    continue;
                const int fd = openDescriptor(android, child->getUri(), QStringLiteral("r"));
                looks.insert(name, lookOfDescriptor(fd));
                ::close(fd);
            }
        } catch (const std::exception &e) {
            trace("cannot list the calendars folder:", e.what());
            // One file that cannot be opened gives up the whole answer, since a table without it
            // would make that file look deleted.
            return std::nullopt;
        }
        return looks;
    };
}

// Stores bytes already in memory as a backup, where backups_backup_file reads them from the
// calendars folder.
void CalendarsStorage_Android::backups_write_file(const QString &backupsSubfolder, const QString &name,
                                                  const QByteArray &bytes)
{
    try {
        // Converted and checked first, as for a copied backup, so both kinds have the same line
        // ends and invalid text creates no document.
        const std::optional<QByteArray> text = backupText(bytes);
        if (!text)
            fail(name + QStringLiteral(" is not UTF-8 text"));
        const AndroidDocumentPtr backup = backupsFolder(backupsSubfolder)->createFile(ICS_MIME_TYPE, name);
        if (!backup)
            fail(QStringLiteral("cannot create ") + name);
        const int fd = openDescriptor(m_android, backup->getUri(), QStringLiteral("w"));
        const FileWriteScope writing;
        writeWholeDescriptor(fd, *text, name);
    } catch (const AndroidError &e) {
        fail(QStringLiteral("cannot write ") + name + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

} // namespace velmora
