/*
 * Queues calendar file paths and takes them one at a time through reading, a message or a jump to
 * a month, or a dialog that imports the events into a loaded calendar. CalendarFileOpener owns the
 * queue and hands each dialog or message a callback; the import dialog passes it on to its closing
 * message, and running it frees the queue for the next path. Paths added before setReady(true)
 * stay queued. m_opening marks a file in progress, even while the popup stack is empty between two
 * of its popups.
 */
#include "importevents.h"

#include "calendar_storage/edate.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/importtexts.h"
#include "dialogs/popupservice.h"
#include "month_screen/monthgui.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace velmora {

namespace {

const QString kNoCalendarMessage = QStringLiteral(
    "[b]No calendar to import into[/b]\n\nCreate a calendar with the main menu's New Calendar, then open the file "
    "again.");

// A confirmation whose answer, either way, goes on to `answered`.
void ask(PopupService &popups, const QString &message, const QString &yes, const QString &no,
         std::function<void(bool)> answered)
{
    auto *confirm = new DialogBody(DialogBody::ConfirmDialog, message);
    confirm->setCaptions(yes, no);
    confirm->setDestructive(true);
    // Only the call that really took the popup down passes the answer on, so a doubled tap cannot
    // run `answered` twice. The confirmation is off the stack before `answered` runs, which lets
    // apply() dismiss the import dialog beneath it.
    confirm->setHandler(QStringLiteral("onyes"), [&popups, answered](DialogBody *b) {
        if (popups.dismiss_popup(b))
            answered(true);
    });
    confirm->setHandler(QStringLiteral("onno"), [&popups, answered](DialogBody *b) {
        if (popups.dismiss_popup(b))
            answered(false);
    });
    popups.postPopup(QStringLiteral("Import Events"), confirm, 0.9, 0.6);
}

bool sameFolder(const QString &a, const QString &b)
{
    // canonicalFilePath() resolves symbolic links and ".." but gives an empty string for a path
    // that does not exist; without the empty check two missing folders would count as the same.
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

} // namespace

// ---------------------------------------------------------------- Import Events

ImportEventsDialog::ImportEventsDialog(MonthGUI *month, ImportFile file)
    : DialogBody(QStringLiteral("ImportEventsDialog")), m_month(month), m_file(std::move(file))
{
    m_calendar = month->calendar_for_new_event();
    // The explicit type is needed because size() and kMaxListed differ in type. With 23 events,
    // listed is 20 and rest is 3, giving "and 3 more events"; with 21 the singular text is used;
    // with 20 or fewer m_moreText stays empty.
    const auto listed = std::min<qsizetype>(m_file.events.size(), kMaxListed);
    for (qsizetype i = 0; i < listed; ++i) {
        const ImportListedEvent &event = m_file.events[i];
        const QString date = Edate::from_datetime(event.date).as_nice_string();
        m_events << QVariantMap{{QStringLiteral("date"), date},
                                {QStringLiteral("title"), event.title},
                                {QStringLiteral("text"), date + QLatin1Char(' ') + event.title}};
    }
    const qsizetype rest = m_file.events.size() - listed;
    if (rest > 0)
        m_moreText = rest == 1 ? QStringLiteral("and 1 more event") : QStringLiteral("and %1 more events").arg(rest);
}

ImportEventsDialog *ImportEventsDialog::open(MonthGUI *month, ImportFile file,
                                             std::function<void(const QDate &)> showDate, std::function<void()> finished)
{
    auto *dialog = new ImportEventsDialog(month, std::move(file));
    dialog->m_showDate = std::move(showDate);
    dialog->m_finished = std::move(finished);
    month->popups().postPopup(QStringLiteral("Import Events"), dialog);
    return dialog;
}

QString ImportEventsDialog::fileName() const { return QFileInfo(m_file.path).fileName(); }

QStringList ImportEventsDialog::calendarMenuItems() const
{
    QStringList names = m_month->tables().calendars.keys();
    std::sort(names.begin(), names.end(), codePointLess);
    return names;
}

// The name is taken as given; on_import() checks it against the loaded calendars.
void ImportEventsDialog::on_calendar_menu_tap(const QString &calname)
{
    if (m_calendar == calname)
        return;
    m_calendar = calname;
    emit calendarChanged();
}

void ImportEventsDialog::on_import()
{
    // Both checks come before anything is dismissed, so the dialog stays up and another calendar
    // can be chosen.
    if (m_calendar.isEmpty()) {
        m_month->popups().info_message(QStringLiteral("Empty \"Calendar\" value"), true);
        return;
    }
    if (!m_month->tables().calendars.contains(m_calendar)) {
        m_month->popups().info_message(QStringLiteral("Invalid \"Calendar\" value"), true);
        return;
    }
    const QList<ImportItem> plan = planImport(m_month->tables(), m_calendar, m_file);
    const QString question = importQuestion(plan, m_calendar, m_file.isCancel());
    // An empty question means the plan has nothing to confirm, so the import goes ahead as if
    // confirmed.
    if (question.isEmpty()) {
        apply(true);
        return;
    }
    // The question sits over the dialog; the dialog goes once it is answered.
    QPointer<ImportEventsDialog> self(this);
    // Both answers lead to apply(): the second button does not cancel the import but passes false
    // to applyImport().
    ask(m_month->popups(), question, m_file.isCancel() ? QStringLiteral("Remove") : QStringLiteral("Replace"),
        m_file.isCancel() ? QStringLiteral("Keep") : QStringLiteral("Keep Mine"), [self](bool confirmed) {
            if (self)
                self->apply(confirmed);
        });
}

void ImportEventsDialog::apply(bool confirmed)
{
    // Copied first because the dialog may be gone once dismissed; nothing after dismiss_popup()
    // reads a member.
    MonthGUI *month = m_month;
    const ImportFile file = m_file;
    const QString calendar = m_calendar;
    const auto showDate = m_showDate;
    const auto finished = m_finished;
    // When the dismissal fails, nothing is imported and `finished` is not run, so a repeated call
    // cannot import twice.
    if (!month->popups().dismiss_popup(this))
        return;
    month->set_last_used_calendar(calendar);
    ImportOutcome outcome;
    try {
        outcome = applyImport(month->tables(), calendar, file, confirmed);
    } catch (const std::exception &error) {
        trace("Error while importing:", file.path, error.what());
        // `finished` goes to the message instead of being called here, so the next file waits
        // until the message is closed.
        month->popups().info_message(QStringLiteral("[b]Import of %1 failed[/b]\n\n%2")
                                         .arg(escapeBracketMarkup(QFileInfo(file.path).fileName()),
                                              escapeBracketMarkup(QString::fromUtf8(error.what()))),
                                     false, false, finished);
        // Refilled after a failure too, so the month shows whatever the tables hold if the import
        // stopped part way.
        month->fill_events();
        return;
    }
    month->fill_events();
    if (outcome.firstDate && showDate)
        showDate(*outcome.firstDate);
    month->popups().info_message(importOutcomeMessage(outcome, QFileInfo(file.path).fileName()), false, false, finished);
}

void ImportEventsDialog::on_cancel()
{
    // Copied before the dismissal for the same reason as in apply().
    const auto finished = m_finished;
    if (m_month->popups().dismiss_popup(this) && finished)
        finished();
}

// ---------------------------------------------------------------- the opener

CalendarFileOpener::CalendarFileOpener(MonthGUI *month, Hooks hooks, QObject *parent)
    : QObject(parent), m_month(month), m_hooks(std::move(hooks))
{
    // A file waiting while a load, a save or another popup is up opens once the stack empties.
    connect(month->popups().popupStack(), &PopupStack::countChanged, this, [this] {
        if (m_month->popups().popupStack()->empty())
            openNext();
    });
}

bool CalendarFileOpener::isCalendarFileName(const QString &path)
{
    return path.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive);
}

bool CalendarFileOpener::accepts_drop(const QList<QUrl> &urls) const
{
    // One calendar file among the dragged ones is enough; on_drop() leaves out the rest.
    return std::any_of(urls.begin(), urls.end(),
                       [](const QUrl &url) { return url.isLocalFile() && isCalendarFileName(url.toLocalFile()); });
}

void CalendarFileOpener::on_drop(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls)
        if (url.isLocalFile() && isCalendarFileName(url.toLocalFile()))
            paths << url.toLocalFile();
    open(paths);
}

// Names are not filtered here as they are in on_drop(); readImportFile() decides whether a path
// can be used.
void CalendarFileOpener::open(const QStringList &paths)
{
    // A desktop may hand over file URLs rather than paths.
    for (const QString &path : paths)
        m_waiting << (path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path);
    openNext();
}

void CalendarFileOpener::setReady(bool ready)
{
    m_ready = ready;
    openNext();
}

void CalendarFileOpener::openNext()
{
    // The user's popups first: a file never opens over a dialog being filled in.
    if (!m_ready || m_opening || m_waiting.isEmpty() || !m_month->popups().popupStack()->empty())
        return;
    const QString path = m_waiting.takeFirst();
    // Stays set until finishedOne() or the calendars folder branch clears it. Without it, the
    // stack emptying between the import dialog and its outcome message would start the next file
    // through countChanged.
    m_opening = true;
    trace("opening calendar file", path);
    ImportFile file = readImportFile(path);
    const auto done = [this] { finishedOne(); };
    if (!file.ok()) {
        m_month->popups().info_message(importProblemMessage(file), false, false, done);
        return;
    }
    const QString folder = m_hooks.calendarsFolder ? m_hooks.calendarsFolder() : QString();
    // Tested before the check for loaded calendars, since showing a month needs no calendar to
    // import into. An unset hook gives an empty folder and skips this branch.
    if (!folder.isEmpty() && sameFolder(QFileInfo(path).absolutePath(), folder)) {
        if (const auto first = file.firstDate(); first && m_hooks.showDate)
            m_hooks.showDate(*first);
        // No popup opens on this path, so no callback or stack change would move the queue on; it
        // is released and continued here. Of two such files in a row, the month of the second is
        // the one left showing.
        m_opening = false;
        m_month->popups().post([this] { openNext(); });
        return;
    }
    if (m_month->tables().calendars.isEmpty()) {
        m_month->popups().info_message(kNoCalendarMessage, false, false, done);
        return;
    }
    ImportEventsDialog::open(m_month, std::move(file), m_hooks.showDate, done);
}

void CalendarFileOpener::finishedOne()
{
    m_opening = false;
    // At the next turn: the popup that ended is off the stack by then.
    m_month->popups().post([this] { openNext(); });
}

} // namespace velmora
