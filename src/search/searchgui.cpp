#include "searchgui.h"

#include "casefold.h"
#include "common/common.h"
#include "dialogs/popupservice.h"

#include <QTimer>
#include <algorithm>

namespace velmora {

namespace {

constexpr const char *kMonthAbbreviations[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text that a field label searches; "All" joins the four with line breaks.
QString searchedText(const EventData &event, const QString &field)
{
    if (field == QLatin1String("Title"))
        return event.summary.text();
    if (field == QLatin1String("Note"))
        return event.description.text();
    if (field == QLatin1String("Calendar"))
        return event.calendar;
    if (field == QLatin1String("Category"))
        return event.category;
    return event.summary.text() + QLatin1Char('\n') + event.description.text() + QLatin1Char('\n') + event.category
        + QLatin1Char('\n') + event.calendar;
}

// A load's or save's worker has the tables while its busy popup waits, its Okay not yet
// enabled: nothing else reads them then, not even their revision.
bool tablesWithWorker(const PopupService &popups)
{
    for (const Popup &popup : popups.popupStack()->popups())
        if (popup.body && popup.body->kind() == DialogBody::BusyDialog && !popup.body->okayEnabled())
            return true;
    return false;
}

// Well under a frame. bench_search, the benchmark calendar, three runs with other builds on the
// cores: the index is made in 107-116 ms over 36-39 slices, the longest taking 4.0-4.3 ms of
// the thread's own time (up to 7 ms by the clock when another process takes the core); the
// first search after it costs 2.7-2.8 ms (0.023-0.039 of the load), against 109-133 ms when the
// search has to make the index itself. With 4 ms the longest slices took 5.3-8.9 ms.
constexpr std::chrono::milliseconds kIndexSliceBudget{3};

} // namespace

// ---------------------------------------------------------------- results model

void SearchResultsModel::setRecords(std::vector<MatchRecord> records)
{
    beginResetModel();
    m_records = std::move(records);
    endResetModel();
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_records.size()))
        return {};
    if (role == TextRole || role == Qt::DisplayRole)
        return SearchGUI::result_text(m_records[size_t(index.row())]);
    return {};
}

QHash<int, QByteArray> SearchResultsModel::roleNames() const
{
    return {{TextRole, "line"}};
}

// ---------------------------------------------------------------- controller

SearchGUI::SearchGUI(PopupService &popups, const CalendarTables &tables, QObject *parent)
    : QObject(parent), m_popups(popups), m_tables(tables), m_preparation(new QTimer(this)),
      m_sliceBudget(kIndexSliceBudget), m_results(new SearchResultsModel(this))
{
    // Each piece runs when the event loop has nothing else to do.
    m_preparation->setInterval(0);
    connect(m_preparation, &QTimer::timeout, this, &SearchGUI::prepare_index_slice);
    // Edits are made by event dialogs, which close first: by the time the timer fires, the
    // change is in the tables.
    connect(m_popups.popupStack(), &PopupStack::countChanged, this, &SearchGUI::prepare_index);
}

QStringList SearchGUI::nicefields()
{
    return {QStringLiteral("All"), QStringLiteral("Title"), QStringLiteral("Note"), QStringLiteral("Calendar"),
            QStringLiteral("Category")};
}

QString SearchGUI::result_text(const MatchRecord &record)
{
    const int month = std::clamp(record.date.month, 1, 12);
    return QStringLiteral("%1-%2-%3 (%4)")
        .arg(record.date.year, 4)
        .arg(QLatin1String(kMonthAbbreviations[month - 1]))
        .arg(record.date.day, 2, 10, QLatin1Char('0'))
        .arg(record.calendar);
}

QDate SearchGUI::result_date(const QString &text)
{
    const QString head = text.left(11);
    if (head.size() != 11 || head[4] != QLatin1Char('-') || head[8] != QLatin1Char('-'))
        return {};
    bool yearOk = false;
    bool dayOk = false;
    const int year = head.left(4).trimmed().toInt(&yearOk);
    const int day = head.mid(9, 2).toInt(&dayOk);
    const QString abbreviation = head.mid(5, 3);
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (abbreviation == QLatin1String(kMonthAbbreviations[m]))
            month = m + 1;
    if (!yearOk || !dayOk || month == 0)
        return {};
    return QDate(year, month, day);
}

std::vector<MatchRecord> SearchGUI::find_matches(const EventsTable &events, const QString &foldedTerm,
                                                 const QString &field)
{
    // A term without a line break lies within one field of the joined text, so "All" looks at
    // each field on its own and joins nothing. With foldedContains this takes a search of the
    // benchmark calendar from about 210 to 130 ms (bench_search, three runs each).
    const bool eachFieldAlone = field == QLatin1String("All") && !foldedTerm.contains(QLatin1Char('\n'));
    std::vector<MatchRecord> matches;
    for (const auto &[date, day] : events)
        for (const auto &event : day) {
            const bool found = eachFieldAlone
                ? foldedContains(event->summary.text(), foldedTerm) || foldedContains(event->description.text(), foldedTerm)
                    || foldedContains(event->category, foldedTerm) || foldedContains(event->calendar, foldedTerm)
                : foldedContains(searchedText(*event, field), foldedTerm);
            if (found)
                matches.push_back({date, event->calendar});
        }
    return matches;
}

std::vector<MatchRecord> SearchGUI::find_indexed_matches(const QString &term, const QString &field)
{
    const QString foldedTerm = fullCaseFolded(term);
    // A term with a broken surrogate pair has no UTF-8 form to look for.
    if (!foldedTerm.isValidUtf16())
        return find_matches(m_tables.events, foldedTerm, field);
    // A search of the benchmark calendar takes 1.2-1.3 ms from the index against 286-337 ms
    // decoding and folding every event's texts (bench_search, three runs on a busy machine);
    // the index holds 17.6 MB for the 37.6 MB file. Made all at once here, it costs a little
    // less than a plain search (245-280 ms); prepare_index makes it before the search instead.
    const quint64 revision = m_tables.eventsRevision;
    if (m_indexRevision != revision) {
        if (m_preparingRevision != revision)
            m_index.beginBuild();
        m_index.continueBuild(m_tables.events, QDeadlineTimer(QDeadlineTimer::Forever));
        m_indexRevision = revision;
    }
    m_preparingRevision.reset();
    m_preparation->stop();
    static const QHash<QString, SearchField> fields = {
        {QStringLiteral("All"), SearchField::All},          {QStringLiteral("Title"), SearchField::Title},
        {QStringLiteral("Note"), SearchField::Note},        {QStringLiteral("Calendar"), SearchField::Calendar},
        {QStringLiteral("Category"), SearchField::Category},
    };
    return m_index.find(foldedTerm, fields.value(field, SearchField::All));
}

void SearchGUI::prepare_index()
{
    // The first piece finds out whether there is anything to do: the tables may be with a
    // worker now, and their revision is read only on the GUI thread's own turn.
    if (!m_preparation->isActive())
        m_preparation->start();
}

void SearchGUI::prepare_index_slice()
{
    // The load's completion (or the busy popup's closing) asks again.
    if (tablesWithWorker(m_popups)) {
        m_preparation->stop();
        return;
    }
    const quint64 revision = m_tables.eventsRevision;
    if (m_indexRevision == revision) {
        m_preparation->stop();
        return;
    }
    if (m_preparingRevision != revision) {
        m_index.beginBuild();
        m_preparingRevision = revision;
    }
    if (m_index.continueBuild(m_tables.events, QDeadlineTimer(m_sliceBudget, Qt::PreciseTimer))) {
        m_indexRevision = revision;
        m_preparingRevision.reset();
        m_preparation->stop();
    }
}

void SearchGUI::setSearchfor(const QString &text)
{
    if (text == m_searchfor)
        return;
    m_searchfor = text;
    emit searchforChanged();
}

void SearchGUI::setSearchin(const QString &text)
{
    if (text == m_searchin)
        return;
    m_searchin = text;
    emit searchinChanged();
}

void SearchGUI::on_search_field_menu_tap(const QString &label)
{
    setSearchin(label);
}

void SearchGUI::on_search_button(int warnmatches)
{
    trace("search.on_search");
    if (m_searchfor.isEmpty()) {
        m_popups.info_message(QStringLiteral("Empty \"Search for\" value"), true);
        return;
    }
    if (!nicefields().contains(m_searchin)) {
        m_popups.info_message(QStringLiteral("Invalid \"Search in\" value"), true);
        return;
    }
    std::vector<MatchRecord> matches = find_indexed_matches(m_searchfor, m_searchin);
    if (matches.empty()) {
        m_popups.info_message(QStringLiteral("No matches found"), true);
        return;
    }
    if (qsizetype(matches.size()) < warnmatches) {
        fill_search_matches(std::move(matches));
        return;
    }
    const QString message =
        QStringLiteral("[b]Many search matches[/b]\n\nYour search found %1 matches, which may cause this app to pause "
                       "or hang.  To avoid this, tap Cancel and refine your search.  To view results anyway, tap "
                       "Confirm and accept the risk.")
            .arg(matches.size());
    auto *confirm = new DialogBody(DialogBody::ConfirmDialog, message);
    confirm->setHandler(QStringLiteral("onyes"), [this, matches = std::move(matches)](DialogBody *body) {
        if (m_popups.dismiss_popup(body))
            fill_search_matches(matches);
    });
    confirm->setHandler(QStringLiteral("onno"), [this](DialogBody *body) { m_popups.dismiss_popup(body); });
    m_popups.postPopup(QStringLiteral("Confirm Search Results"), confirm, 0.9, 0.8);
}

void SearchGUI::fill_search_matches(std::vector<MatchRecord> matches)
{
    m_resultslabel = QStringLiteral("Matching Days: %1").arg(matches.size());
    emit resultslabelChanged();
    // Latest first; on one day by calendar file name descending, by character code.
    std::stable_sort(matches.begin(), matches.end(), [](const MatchRecord &a, const MatchRecord &b) {
        if (a.date != b.date)
            return a.date > b.date;
        return QString::compare(a.calendar, b.calendar, Qt::CaseSensitive) > 0;
    });
    m_results->setRecords(std::move(matches));
}

void SearchGUI::on_result_tap(const QString &text)
{
    trace("search.on_result_tap");
    const QDate date = result_date(text);
    if (date.isValid())
        emit gotoDateRequested(date);
}

} // namespace velmora
