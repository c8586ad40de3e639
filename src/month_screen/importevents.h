// Opening calendar files given to the program (its arguments, a later start's, files dropped on
// the window): a file of the calendars folder shows the month of its first event, any other
// opens Import Events, and a file that cannot be opened gets a message. One file at a time.
#pragma once

#include "calendar_storage/icsimport.h"
#include "dialogs/popupstack.h"

#include <QDate>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <functional>

namespace velmora {

class MonthGUI;

// Import Events: the file's events (date and title, the first kMaxListed), the calendar to
// import into, Import and Cancel.
class ImportEventsDialog : public DialogBody
{
    Q_OBJECT
    Q_PROPERTY(QVariantList events READ events CONSTANT)
    Q_PROPERTY(QString moreText READ moreText CONSTANT)
    Q_PROPERTY(QString calendar READ calendar NOTIFY calendarChanged)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)

public:
    static constexpr int kMaxListed = 20;

    // `finished` runs once the dialog and whatever it asked are closed, imported or not.
    static ImportEventsDialog *open(MonthGUI *month, ImportFile file, std::function<void(const QDate &)> showDate,
                                    std::function<void()> finished);

    // Each listed event as {"date", "title", "text"}, text being both for the accessible name.
    [[nodiscard]] QVariantList events() const { return m_events; }
    // "and 5 more events", empty when all are listed.
    [[nodiscard]] QString moreText() const { return m_moreText; }
    [[nodiscard]] QString calendar() const { return m_calendar; }
    [[nodiscard]] QString fileName() const;
    // Loaded calendars in ascending character-code order.
    Q_INVOKABLE [[nodiscard]] QStringList calendarMenuItems() const;
    Q_INVOKABLE void on_calendar_menu_tap(const QString &calname);
    Q_INVOKABLE void on_import();
    Q_INVOKABLE void on_cancel();

signals:
    void calendarChanged();

private:
    ImportEventsDialog(MonthGUI *month, ImportFile file);
    void apply(bool confirmed);

    MonthGUI *m_month;
    ImportFile m_file;
    QString m_calendar;
    QVariantList m_events;
    QString m_moreText;
    std::function<void(const QDate &)> m_showDate;
    std::function<void()> m_finished;
};

class CalendarFileOpener : public QObject
{
    Q_OBJECT

public:
    struct Hooks {
        // The calendars folder in use (empty: none yet).
        std::function<QString()> calendarsFolder;
        // Shows the month of the date on the Month screen.
        std::function<void(const QDate &)> showDate;
    };
    CalendarFileOpener(MonthGUI *month, Hooks hooks, QObject *parent = nullptr);

    // Opens the files after those waiting, one at a time.
    void open(const QStringList &paths);
    // Files wait until the calendars were loaded once; nothing opens before.
    void setReady(bool ready);
    // Whether a dropped or given name is one this opens: a local .ics file.
    [[nodiscard]] static bool isCalendarFileName(const QString &path);
    // Files dragged over the window: whether any is a calendar file, and the drop, which opens
    // those that are.
    Q_INVOKABLE [[nodiscard]] bool accepts_drop(const QList<QUrl> &urls) const;
    Q_INVOKABLE void on_drop(const QList<QUrl> &urls);

private:
    void openNext();
    void finishedOne();

    MonthGUI *m_month;
    Hooks m_hooks;
    QStringList m_waiting;
    bool m_ready = false;
    bool m_opening = false;
};

} // namespace velmora
