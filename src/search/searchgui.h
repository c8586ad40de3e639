// The search screen's controller: finds the events whose text holds a term and lists the days
// they fall on, latest first. It reads the events table and changes nothing; a tap on a result
// asks the application, through gotoDateRequested, to show that day's month.
#pragma once

#include "calendar_storage/tables.h"
#include "searchindex.h"

#include <QAbstractListModel>
#include <QDate>
#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

class QTimer;

namespace velmora {

class PopupService;

// The result lines. The records are kept as they are and each line is formatted only when the
// list asks for it, so a long result list costs no more than the rows on screen.
class SearchResultsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { TextRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    void setRecords(std::vector<MatchRecord> records);
    [[nodiscard]] const std::vector<MatchRecord> &records() const { return m_records; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    std::vector<MatchRecord> m_records;
};

class SearchGUI : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchfor READ searchfor WRITE setSearchfor NOTIFY searchforChanged)
    Q_PROPERTY(QString searchin READ searchin WRITE setSearchin NOTIFY searchinChanged)
    Q_PROPERTY(QString resultslabel READ resultslabel NOTIFY resultslabelChanged)
    Q_PROPERTY(QStringList nicefields READ nicefields CONSTANT)
    Q_PROPERTY(velmora::SearchResultsModel *searchresults READ searchresults CONSTANT)

public:
    SearchGUI(PopupService &popups, const CalendarTables &tables, QObject *parent = nullptr);

    [[nodiscard]] static QStringList nicefields();
    // "2026-Mar-07 (Work.ics)"
    [[nodiscard]] static QString result_text(const MatchRecord &record);
    // The date at the start of a result line; invalid if the line holds none.
    [[nodiscard]] static QDate result_date(const QString &text);
    // Every event whose chosen field holds the term, in the table's order; `foldedTerm` must
    // be case-folded already. Decodes and folds each event's texts: the plain definition of a
    // match, which the screen's search answers from its folded index instead.
    [[nodiscard]] static std::vector<MatchRecord> find_matches(const EventsTable &events, const QString &foldedTerm,
                                                               const QString &field);
    // The same records from the folded index. An index not yet current is finished (or made
    // anew, when the events changed since it began) first, so the records are always current.
    [[nodiscard]] std::vector<MatchRecord> find_indexed_matches(const QString &term, const QString &field);

    // Makes the index current ahead of the first search: a few milliseconds of events at a
    // time, whenever the event loop is idle, until it is current; then no timer runs. A change
    // of the events meanwhile starts it over. Called once a load has filled the tables; every
    // change of the popups (an event dialog closing after an edit) calls it too.
    void prepare_index();
    // One piece of that preparation: what its timer runs.
    void prepare_index_slice();
    // Whether the index holds the events as they are now.
    [[nodiscard]] bool index_current() const { return m_indexRevision == m_tables.eventsRevision; }
    [[nodiscard]] const SearchIndex &search_index() const { return m_index; }
    // How long one piece may fold events (at least a few dozen events are folded each time).
    void setIndexSliceBudget(std::chrono::nanoseconds budget) { m_sliceBudget = budget; }

    [[nodiscard]] QString searchfor() const { return m_searchfor; }
    void setSearchfor(const QString &text);
    [[nodiscard]] QString searchin() const { return m_searchin; }
    void setSearchin(const QString &text);
    [[nodiscard]] QString resultslabel() const { return m_resultslabel; }
    [[nodiscard]] SearchResultsModel *searchresults() const { return m_results; }

    Q_INVOKABLE void on_search_field_menu_tap(const QString &label);
    Q_INVOKABLE void on_search_button(int warnmatches = 200);
    void fill_search_matches(std::vector<MatchRecord> matches);
    Q_INVOKABLE void on_result_tap(const QString &text);

signals:
    void searchforChanged();
    void searchinChanged();
    void resultslabelChanged();
    void gotoDateRequested(const QDate &date);

private:
    PopupService &m_popups;
    const CalendarTables &m_tables;
    SearchIndex m_index;
    std::optional<quint64> m_indexRevision; // the tables' eventsRevision the index was made from
    std::optional<quint64> m_preparingRevision; // that of the index being made in pieces
    QTimer *m_preparation; // runs only while the index is not current
    std::chrono::nanoseconds m_sliceBudget;
    QString m_searchfor;
    QString m_searchin = QStringLiteral("All");
    QString m_resultslabel;
    SearchResultsModel *m_results;
};

} // namespace velmora
