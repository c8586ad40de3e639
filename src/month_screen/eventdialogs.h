// The event dialogs of the month screen: Edit Event, Add (and Paste) Event, Event List.
#pragma once

#include "calendar_storage/edate.h"
#include "calendar_storage/eventdata.h"
#include "dialogs/popupstack.h"
#include "month_screen/colorize.h"
#include "month_screen/daymodels.h"

#include <QVariantList>
#include <optional>

namespace velmora {

class MonthGUI;

// What the Edit and Add dialogs share: the fields, the category menu, the note focus, the
// widget data record and Cancel.
class CommonEventMethods : public DialogBody
{
    Q_OBJECT
    Q_PROPERTY(QString titleKind READ titleKind CONSTANT)
    Q_PROPERTY(bool isEdit READ isEdit CONSTANT)
    Q_PROPERTY(QString date READ date CONSTANT)
    // How the event repeats, in plain words, for a line under the date; empty for none.
    Q_PROPERTY(QString repeatText READ repeatText CONSTANT)
    Q_PROPERTY(QString summary READ summary WRITE setSummary NOTIFY fieldsChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY fieldsChanged)
    Q_PROPERTY(QString calendar READ calendar WRITE setCalendar NOTIFY fieldsChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY fieldsChanged)
    Q_PROPERTY(QString categoryColor READ categoryColor NOTIFY fieldsChanged)
    Q_PROPERTY(bool notePadding READ notePadding NOTIFY notePaddingChanged)

public:
    [[nodiscard]] QString titleKind() const { return m_titleKind; }
    [[nodiscard]] virtual bool isEdit() const = 0;
    [[nodiscard]] QString date() const { return shownDate.as_nice_string(); }
    [[nodiscard]] QString repeatText() const { return m_repeatText; }
    [[nodiscard]] QString summary() const { return m_summary; }
    [[nodiscard]] QString description() const { return m_description; }
    [[nodiscard]] QString calendar() const { return m_calendar; }
    [[nodiscard]] QString category() const { return m_category; }
    [[nodiscard]] QString categoryColor() const;
    [[nodiscard]] bool notePadding() const { return m_notePadding; }
    void setSummary(const QString &text);
    void setDescription(const QString &text);
    void setCalendar(const QString &text);
    void setCategory(const QString &text);

    // The category menu: each category name with the colour of its bar, then "(none)" with the
    // default colour.
    Q_INVOKABLE [[nodiscard]] QVariantList categoryMenuItems() const;
    Q_INVOKABLE void on_category_menu_tap(const QString &catname);
    Q_INVOKABLE void on_note_focus(bool focus);
    Q_INVOKABLE void on_event_cancel();

    [[nodiscard]] EventData get_widget_data_from_gui() const;

    MonthGUI *month;  // the month screen's controller: its services, its refill
    Edate edate;      // where the event's entry is filed
    Edate shownDate;  // the day the dialog names: edate, or the day of the occurrence tapped
    Colorize colorize;
    EventData start_widgetdata;

signals:
    void fieldsChanged();
    void notePaddingChanged();

protected:
    CommonEventMethods(MonthGUI *month, const Edate &edate, const QString &titleKind);
    // Fills the fields from the prefill, takes the snapshot and opens the popup.
    void openDialog(const EventData *prefill);
    // Closes this dialog; false when it was not the top popup (a doubled tap).
    bool closeDialog();
    void refillMonth() const;
    QString m_repeatText;

private:
    QString m_titleKind;
    QString m_summary;
    QString m_description;
    QString m_calendar;
    QString m_category;
    bool m_notePadding = false;
};

class EditEventDialog : public CommonEventMethods
{
    Q_OBJECT

public:
    // Whether an Edit dialog is open on the stack.
    [[nodiscard]] static bool isOpen(const PopupStack &stack) { return stack.holds<EditEventDialog>(); }
    // Opens the dialog for the event `icsdata` (the very record of the events table);
    // null when an Edit dialog is open already.
    static EditEventDialog *open(MonthGUI *month, const Edate &edate, EventData &icsdata);
    // Opens it for one occurrence, shown on `day`, of the event `icsdata` (its series' entry,
    // filed under occurrence.recordDay): the fields edit the event, Delete asks whether only
    // this occurrence goes.
    static EditEventDialog *openOccurrence(MonthGUI *month, const Edate &day, EventData &icsdata,
                                           const OccurrenceRef &occurrence);
    static inline const QString deleteOccurrenceMessage =
        QStringLiteral("Delete only this occurrence, or the whole series?");

    [[nodiscard]] bool isEdit() const override { return true; }
    Q_INVOKABLE void on_event_update();
    Q_INVOKABLE void on_event_copy();
    Q_INVOKABLE void on_event_delete();

    EventData *icsdata;
    std::optional<OccurrenceRef> occurrence; // set when opened from an occurrence

private:
    EditEventDialog(MonthGUI *month, const Edate &edate, EventData &icsdata);
};

class AddEventDialog : public CommonEventMethods
{
    Q_OBJECT

public:
    // Whether an Add (or Paste) dialog is open on the stack, or the message that there is no
    // calendar to add to: further Add openings wait until it is closed.
    [[nodiscard]] static bool isOpen(const PopupStack &stack)
    {
        return stack.holds<AddEventDialog>() || stack.holdsNamed(noCalendarsBodyName);
    }
    static inline const QString noCalendarsBodyName = QStringLiteral("nocalendarsmessage");
    static inline const QString noCalendarsMessage = QStringLiteral(
        "[b]No calendars for event[/b]\n\nTo add events, you must first either create a calendar using the main "
        "menu's New Calendar, or add an existing calendar file to your calendars folder and restart the app.\n\n"
        "Please add a calendar and try again.");
    // titletype "Add" or "Paste"; null when no dialog was made.
    static AddEventDialog *open(MonthGUI *month, const Edate &edate, const QString &titletype = QStringLiteral("Add"),
                                const std::optional<EventData> &widgetdata = std::nullopt);

    [[nodiscard]] bool isEdit() const override { return false; }
    // Loaded calendars in ascending character-code order.
    Q_INVOKABLE [[nodiscard]] QStringList calendarMenuItems() const;
    Q_INVOKABLE void on_calendar_menu_tap(const QString &calname);
    Q_INVOKABLE void on_event_create();

private:
    AddEventDialog(MonthGUI *month, const Edate &edate, const QString &titletype);
};

class EventListDialog : public DialogBody
{
    Q_OBJECT
    Q_PROPERTY(QVariantList events READ events CONSTANT)

public:
    [[nodiscard]] static bool isOpen(const PopupStack &stack) { return stack.holds<EventListDialog>(); }
    // The day must have events; null when a list is open already.
    static EventListDialog *open(MonthGUI *month, const Edate &edate);

    // One entry per event, in the order of the day's cell: label text, bar colour, uid.
    [[nodiscard]] QVariantList events() const { return m_events; }
    Q_INVOKABLE void on_event_tap(int index);
    Q_INVOKABLE void on_event_list_add();
    Q_INVOKABLE void on_event_list_cancel();

    MonthGUI *month;  // the month screen's controller: its services, its refill
    Edate edate;
    Colorize colorize;

private:
    EventListDialog(MonthGUI *month, const Edate &edate);
    bool closeDialog();

    QVariantList m_events;
    struct Key {
        QString calendar;
        QString uid;
        std::optional<OccurrenceRef> occurrence;
    };
    QList<Key> m_keys; // of each entry
};

// Points the month screen's taps at these dialogs.
void installEventDialogs(MonthGUI *monthgui);

} // namespace velmora
