/*
 * Takes the event dialogs from opening to the change in the calendar tables. The shared base holds
 * the text fields and a snapshot of them from the opening, against which Cancel looks for changes.
 * Handlers that change an event copy the month, the date and what else they need out of the
 * dialog, dismiss it, and then work through runEdit, which reports a failure and refills the
 * month. The event list leads to the edit and add dialogs, and the function at the end hooks the
 * dialogs into the month screen's openers.
 */
#include "eventdialogs.h"

#include "calendar_storage/icsfiletools.h"
#include "calendar_storage/repeatedit.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/popupservice.h"
#include "month_screen/monthgui.h"
#include "settings/settings.h"

#include <QVariantMap>
#include <algorithm>

namespace velmora {

namespace {

// Trailing blanks, tabs and line feeds go when a field is filled.
QString withoutTrailingWhitespace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

// A note always ends in exactly one line feed, whatever the user typed at its end.
QString noteWithOneFinalLineFeed(const QString &text)
{
    // "Call" and "Call" with three line feeds both end up with one, and an empty note becomes a
    // single line feed, so a new event's description is not an empty string.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QLatin1Char('\n'))
        --end;
    return text.left(end) + QLatin1Char('\n');
}

// Runs an event edit from a dialog's handler. An edit that fails (a broken invariant) must not
// end the program and its unsaved changes: it becomes a message, and the month is refilled from
// the tables as they are.
template <typename Edit>
void runEdit(MonthGUI *month, const char *what, Edit &&edit)
{
    // An edit has to signal failure by std::exception or a type derived from it; that is what
    // becomes a message here.
    try {
        edit();
    } catch (const std::exception &error) {
        trace("Error while editing an event:", what, error.what());
        // Both values go in through one arg call, so a "%1" inside the error text is not replaced
        // in its turn. The escaping keeps brackets in that text from being read as markup.
        month->popups().info_message(QStringLiteral("[b]Event not changed[/b]\n\nThe event could not be %1: %2")
                                         .arg(QLatin1String(what), escapeBracketMarkup(QString::fromUtf8(error.what()))));
    }
    // Runs after success and after a caught failure alike, since a failed edit may have changed
    // part of the tables.
    month->fill_events();
}

// A confirmation over a dialog: Confirm closes both, top-down, then acts; Cancel closes
// only the confirmation. Both of its uses throw work away, so it opens on Cancel.
void confirmOver(PopupService &popups, const QString &title, const QString &message, std::function<void()> onConfirm)
{
    auto *confirm = new DialogBody(DialogBody::ConfirmDialog, message);
    confirm->setDestructive(true);
    confirm->setHandler(QStringLiteral("onyes"), [&popups, onConfirm](DialogBody *b) {
        // The confirmation has to leave the stack first, so that onConfirm can dismiss the dialog
        // under it. If it cannot be dismissed, nothing else happens.
        if (popups.dismiss_popup(b))
            onConfirm();
    });
    confirm->setHandler(QStringLiteral("onno"), [&popups](DialogBody *b) { popups.dismiss_popup(b); });
    popups.postPopup(title, confirm);
}

} // namespace

// ---------------------------------------------------------------- shared

CommonEventMethods::CommonEventMethods(MonthGUI *month, const Edate &edate, const QString &titleKind)
    : DialogBody(QStringLiteral("EventDialog")), month(month), edate(edate), shownDate(edate),
      colorize(month->services().settings), m_titleKind(titleKind)
{
}

// Fills the fields, takes the snapshot and posts the dialog, in that order. A null prefill leaves
// the fields as they are, which keeps a calendar that the caller chose beforehand. The members are
// written directly, without fieldsChanged, because the dialog is not posted yet.
void CommonEventMethods::openDialog(const EventData *prefill)
{
    if (prefill) {
        m_summary = withoutTrailingWhitespace(prefill->summary);
        m_description = withoutTrailingWhitespace(prefill->description);
        m_calendar = withoutTrailingWhitespace(prefill->calendar);
        m_category = withoutTrailingWhitespace(prefill->category);
    }
    // Taken from the filled fields and not from the prefill, so the whitespace trimmed above does
    // not count as a change by the user.
    start_widgetdata = get_widget_data_from_gui();
    month->popups().postPopup(m_titleKind + QStringLiteral(" Event"), this);
}

QString CommonEventMethods::categoryColor() const
{
    // Written as #aarrggbb, the order that Qt's parser reads. A category named "#ff000080", with
    // its opacity last, comes out as "#80ff0000".
    return colorize.pick_border_color(m_calendar, m_category).name(QColor::HexArgb);
}

// The four field setters share the signal fieldsChanged, so a listener cannot tell from it which
// field changed. Setting an equal text emits nothing.
void CommonEventMethods::setSummary(const QString &text)
{
    if (m_summary != text) {
        m_summary = text;
        emit fieldsChanged();
    }
}

void CommonEventMethods::setDescription(const QString &text)
{
    if (m_description != text) {
        m_description = text;
        emit fieldsChanged();
    }
}

void CommonEventMethods::setCalendar(const QString &text)
{
    if (m_calendar != text) {
        m_calendar = text;
        emit fieldsChanged();
    }
}

void CommonEventMethods::setCategory(const QString &text)
{
    if (m_category != text) {
        m_category = text;
        emit fieldsChanged();
    }
}

QVariantList CommonEventMethods::categoryMenuItems() const
{
    QVariantList items;
    // Each swatch shows the colour the event's bar will have, read the way the bars read it
    // (an 8-digit hex colour has its opacity last).
    for (const QString &name : month->services().settings.categoryNames())
        items << QVariantMap{{QStringLiteral("name"), name},
                             {QStringLiteral("color"), colorize.pick_border_color(m_calendar, name).name(QColor::HexArgb)}};
    // An empty category gets the default colour, so this swatch shows what an event without a
    // category will look like.
    items << QVariantMap{{QStringLiteral("name"), QStringLiteral("(none)")},
                         {QStringLiteral("color"), colorize.pick_border_color(m_calendar, QString()).name(QColor::HexArgb)}};
    return items;
}

void CommonEventMethods::on_category_menu_tap(const QString &catname)
{
    trace("on_category_menu_tap");
    // "(none)" is a label of the menu; an event without a category stores an empty string.
    setCategory(catname == QLatin1String("(none)") ? QString() : catname);
}

void CommonEventMethods::on_note_focus(bool focus)
{
    trace("on_note_focus:", focus);
    // The on-screen keyboard covers the lower half on phones: room to scroll the note above it.
    const bool pad = platform().RunningOnAndroid && focus;
    // Away from Android the padding stays false, so focus changes emit nothing there.
    if (pad != m_notePadding) {
        m_notePadding = pad;
        emit notePaddingChanged();
    }
}

// Builds a fresh record from the four editable fields. The uid is not among them: an update gets
// the existing record separately, and a new event is given its uid in on_event_create.
EventData CommonEventMethods::get_widget_data_from_gui() const
{
    EventData data;
    data.calendar = m_calendar;
    data.summary = m_summary;
    data.category = m_category;
    data.description = noteWithOneFinalLineFeed(m_description);
    return data;
}

// Returns whether the dialog was dismissed; handlers stop on false. After true, treat this object
// as gone: copy the members you need before the call and read none after it.
bool CommonEventMethods::closeDialog()
{
    return month->popups().dismiss_popup(this);
}

void CommonEventMethods::refillMonth() const
{
    month->fill_events();
}

void CommonEventMethods::on_event_cancel()
{
    trace("dialogclass=", metaObject()->className());
    // Compares values, not keystrokes: a text typed and then restored counts as unchanged, and so
    // do extra line feeds at the end of the note, because both sides were normalised to one.
    if (start_widgetdata == get_widget_data_from_gui()) {
        closeDialog();
        return;
    }
    // The event dialog stays open under the confirmation, so Cancel there returns to it with the
    // edits in place.
    confirmOver(month->popups(), QStringLiteral("Confirm Event Close"),
                QStringLiteral("[b]Event fields have changed[/b]\n\nSome event data has been changed in this dialog.  "
                               "Close the event dialog and discard these changes?"),
                [this] { closeDialog(); });
}

// ---------------------------------------------------------------- Edit

EditEventDialog::EditEventDialog(MonthGUI *month, const Edate &edate, EventData &icsdata)
    : CommonEventMethods(month, edate, QStringLiteral("Edit")), icsdata(&icsdata)
{
}

// Returns null if an edit dialog is on the popup stack already. The dialog keeps the address of
// icsdata, not a copy, so the record must stay where it is in the tables until the dialog is done
// with it.
EditEventDialog *EditEventDialog::open(MonthGUI *month, const Edate &edate, EventData &icsdata)
{
    if (isOpen(*month->popups().popupStack())) {
        trace("skipped double tap");
        return nullptr;
    }
    auto *dialog = new EditEventDialog(month, edate, icsdata);
    dialog->openDialog(&icsdata);
    return dialog;
}

EditEventDialog *EditEventDialog::openOccurrence(MonthGUI *month, const Edate &day, EventData &icsdata,
                                                const OccurrenceRef &occurrence)
{
    if (isOpen(*month->popups().popupStack())) {
        trace("skipped double tap");
        return nullptr;
    }
    // The date to edit is the one the entry is filed under, not the one tapped. For a weekly event
    // filed on 3 March and tapped on 17 March, edate is 3 March and shownDate 17 March; update and
    // delete then look in the right place.
    auto *dialog = new EditEventDialog(month, occurrence.recordDay, icsdata);
    dialog->shownDate = day;
    dialog->occurrence = occurrence;
    // An occurrence need not repeat: a later day of a span, or a time moved to another date by the
    // device's zone, gets no repeat text.
    if (occurrence.repeats && icsdata.veventobj)
        dialog->m_repeatText = describeRepeats(*icsdata.veventobj);
    dialog->openDialog(&icsdata);
    return dialog;
}

void EditEventDialog::on_event_update()
{
    // Read while the dialog is still there; the update below works on this copy.
    const EventData widgetdata = get_widget_data_from_gui();
    // The message goes over the dialog, which stays open with its fields for the user to complete.
    if (widgetdata.summary.isEmpty()) {
        month->popups().info_message(QStringLiteral("Empty \"Title\" value"), true);
        return;
    }
    MonthGUI *theMonth = month;
    const Edate day = edate;
    EventData *record = icsdata;
    if (!closeDialog())
        return;
    // The lambda may capture locals by reference because runEdit calls it before returning.
    runEdit(theMonth, "updated", [&] { update_event_data(day, *record, widgetdata, theMonth->tables()); });
}

void EditEventDialog::on_event_copy()
{
    // Copies the fields as they stand, edits not yet applied included, and leaves the dialog open.
    // The copy has no uid of this event, so a paste makes a separate one.
    month->copiedEvent() = get_widget_data_from_gui();
}

void EditEventDialog::on_event_delete()
{
    // Only an occurrence of a repeating event offers the choice. A later day of a single event's
    // span goes on to the plain confirmation below.
    if (occurrence && occurrence->repeats) {
        // One occurrence or the whole series: both close the dialog and throw its edits away.
        auto *ask = new DialogBody(DialogBody::ConfirmDialog, deleteOccurrenceMessage);
        // "This One" runs onyes, "Cancel" onno and "Whole Series" onother.
        ask->setCaptions(QStringLiteral("This One"), QStringLiteral("Cancel"), QStringLiteral("Whole Series"));
        ask->setDestructive(true);
        PopupService &popups = month->popups();
        // Shared by both delete buttons, with wholeSeries telling them apart. It dismisses the
        // question first and the event dialog second, and gives up without deleting if either
        // stays.
        const auto deleting = [this, &popups](DialogBody *b, bool wholeSeries) {
            if (!popups.dismiss_popup(b))
                return;
            MonthGUI *theMonth = month;
            const Edate day = edate;
            EventData *record = icsdata;
            // The instance goes by its original start, because the tapped day can differ from it,
            // as on the second day of an event that spans two.
            const WrittenTime instance = occurrence->recurrenceId;
            if (!closeDialog())
                return;
            if (wholeSeries)
                runEdit(theMonth, "deleted", [&] { delete_event_series(day, *record, theMonth->tables()); });
            else
                runEdit(theMonth, "deleted", [&] { delete_occurrence(*record, instance, theMonth->tables()); });
        };
        ask->setHandler(QStringLiteral("onyes"), [deleting](DialogBody *b) { deleting(b, false); });
        ask->setHandler(QStringLiteral("onother"), [deleting](DialogBody *b) { deleting(b, true); });
        ask->setHandler(QStringLiteral("onno"), [&popups](DialogBody *b) { popups.dismiss_popup(b); });
        popups.postPopup(QStringLiteral("Confirm Event Delete"), ask);
        return;
    }
    confirmOver(month->popups(), QStringLiteral("Confirm Event Delete"),
                QStringLiteral("[b]Deleting event[/b]\n\nThis will discard any edits and remove this event from the "
                               "Month screen.  It won't be removed from your ICS file until the next Save.  Proceed?"),
                [this] {
                    MonthGUI *theMonth = month;
                    const Edate day = edate;
                    EventData *record = icsdata;
                    if (!closeDialog())
                        return;
                    // The day is the date the record is filed under, also when the dialog was
                    // opened from another day of the event.
                    runEdit(theMonth, "deleted", [&] { delete_event_data(day, *record, theMonth->tables()); });
                });
}

// ---------------------------------------------------------------- Add and Paste

AddEventDialog::AddEventDialog(MonthGUI *month, const Edate &edate, const QString &titletype)
    : CommonEventMethods(month, edate, titletype)
{
}

// Serves both Add and Paste: without widgetdata the dialog starts with a suggested calendar, with
// it the copied fields are filled in. Returns null if an add dialog is open or there is no
// calendar to add to.
AddEventDialog *AddEventDialog::open(MonthGUI *month, const Edate &edate, const QString &titletype,
                                     const std::optional<EventData> &widgetdata)
{
    if (isOpen(*month->popups().popupStack())) {
        trace("skipped double tap");
        return nullptr;
    }
    if (month->tables().calendars.isEmpty()) {
        // Shown at once, so that a second tap finds it on the stack and waits until it is closed.
        month->popups().showInfoPopup(noCalendarsMessage)->setObjectName(noCalendarsBodyName);
        return nullptr;
    }
    auto *dialog = new AddEventDialog(month, edate, titletype);
    // Before the snapshot: closing the untouched dialog asks nothing.
    if (!widgetdata)
        dialog->setCalendar(month->calendar_for_new_event());
    // For a plain Add the null pointer makes openDialog keep the calendar set just above.
    dialog->openDialog(widgetdata ? &*widgetdata : nullptr);
    return dialog;
}

QStringList AddEventDialog::calendarMenuItems() const
{
    QStringList names = month->tables().calendars.keys();
    std::sort(names.begin(), names.end(), codePointLess);
    return names;
}

void AddEventDialog::on_calendar_menu_tap(const QString &calname)
{
    setCalendar(calname);
}

// Checks the calendar and the title before closing, and the first failure shows its message and
// leaves the dialog open. The data is not const because it gets its uid here and is then moved
// into the tables.
void AddEventDialog::on_event_create()
{
    EventData widgetdata = get_widget_data_from_gui();
    if (widgetdata.calendar.isEmpty()) {
        month->popups().info_message(QStringLiteral("Empty \"Calendar\" value"), true);
        return;
    }
    // The field can name a calendar that the tables do not hold, for example one filled from a
    // copied event.
    if (!month->tables().calendars.contains(widgetdata.calendar)) {
        month->popups().info_message(QStringLiteral("Invalid \"Calendar\" value"), true);
        return;
    }
    if (widgetdata.summary.isEmpty()) {
        month->popups().info_message(QStringLiteral("Empty \"Title\" value"), true);
        return;
    }
    MonthGUI *theMonth = month;
    const Edate day = edate;
    if (!closeDialog())
        return;
    // Remembered once the dialog has closed and before the event is added, so the choice stays
    // even if adding fails.
    theMonth->set_last_used_calendar(widgetdata.calendar);
    // A new uid for each creation: pasting the same copy twice gives two independent events.
    widgetdata.uid = ics_unique_id();
    runEdit(theMonth, "added", [&] { add_event_data(day, std::move(widgetdata), theMonth->tables()); });
}

// ---------------------------------------------------------------- Event List

EventListDialog::EventListDialog(MonthGUI *month, const Edate &edate)
    : DialogBody(QStringLiteral("EventListDialog")), month(month), edate(edate), colorize(month->services().settings)
{
    // The month screen's own background, so the colour bars look as they do there.
    setBackgroundColor(month->popups().themeBackground());
    // Fills the list from one of two sources: with repeats shown, the rows the month's cell would
    // have, occurrences included; without, the entries filed under this date. Both add to m_events
    // and m_keys in step, so a position in the shown list is also the position of its key.
    if (month->showRepeats()) {
        // The day's labels as its cell shows them.
        const QDate date = edate.to_datetime_date();
        // The range starts and ends on the same date, so its first element is the day wanted.
        const auto days = month->rowsOfDays(date, date);
        for (const DayEventsModel::Row &row : days.front()) {
            m_events << QVariantMap{{QStringLiteral("text"), row.labelText},
                                    {QStringLiteral("color"), row.barColor.name(QColor::HexArgb)},
                                    {QStringLiteral("uid"), row.uid}};
            m_keys.append({row.calendar, row.uid, row.occurrence});
        }
        return;
    }
    // A day without an entry in the table leaves the list empty; the dialog opens all the same.
    if (const DayEvents *day = month->tables().events.find(edate)) {
        for (EventData *event : sortedDayEvents(*day)) {
            m_events << QVariantMap{
                {QStringLiteral("text"), MonthGUI::eventLabelText(event->summary)},
                {QStringLiteral("color"), colorize.pick_border_color(event->calendar, event->category).name(QColor::HexArgb)},
                {QStringLiteral("uid"), event->uid.text()}};
            m_keys.append({event->calendar, event->uid.text(), std::nullopt});
        }
    }
}

EventListDialog *EventListDialog::open(MonthGUI *month, const Edate &edate)
{
    if (isOpen(*month->popups().popupStack())) {
        trace("skipped double tap");
        return nullptr;
    }
    auto *dialog = new EventListDialog(month, edate);
    month->popups().postPopup(QStringLiteral("Event List for ") + edate.as_nice_string(), dialog);
    return dialog;
}

bool EventListDialog::closeDialog()
{
    return month->popups().dismiss_popup(this);
}

void EventListDialog::on_event_tap(int index)
{
    trace("eventlistlabel single tap:", edate.day);
    // An index outside the list is ignored and the list stays open.
    if (index < 0 || index >= m_keys.size())
        return;
    MonthGUI *theMonth = month;
    const Edate day = edate;
    // A copy, because m_keys belongs to the dialog that is about to close.
    const Key key = m_keys[index];
    if (!closeDialog())
        return;
    // The record is looked up by key now, not held as a pointer since the list was filled. An
    // occurrence is found under the date of its entry: one tapped on 17 March but filed on 3 March
    // is searched on 3 March. If the record is no longer there, nothing opens.
    DayEvents *events = theMonth->tables().events.find(key.occurrence ? key.occurrence->recordDay : day);
    EventData *record = events ? events->find(key.calendar, key.uid) : nullptr;
    if (record && key.occurrence)
        EditEventDialog::openOccurrence(theMonth, day, *record, *key.occurrence);
    else if (record)
        EditEventDialog::open(theMonth, day, *record);
}

void EventListDialog::on_event_list_add()
{
    MonthGUI *theMonth = month;
    const Edate day = edate;
    // Opens for the day of the list, and only once the list has closed.
    if (closeDialog())
        AddEventDialog::open(theMonth, day, QStringLiteral("Add"));
}

void EventListDialog::on_event_list_cancel()
{
    closeDialog();
}

// ---------------------------------------------------------------- wiring

void installEventDialogs(MonthGUI *monthgui)
{
    // The openers capture the raw monthgui pointer and are stored in that same object, so a copy
    // of them must not outlive it.
    monthgui->openers.addEvent = [monthgui](const Edate &day) {
        AddEventDialog::open(monthgui, day, QStringLiteral("Add"));
    };
    monthgui->openers.eventList = [monthgui](const Edate &day) { EventListDialog::open(monthgui, day); };
    monthgui->openers.editEvent = [monthgui](const Edate &day, EventData &event) {
        EditEventDialog::open(monthgui, day, event);
    };
    monthgui->openers.editOccurrence = [monthgui](const Edate &day, EventData &event, const OccurrenceRef &occurrence) {
        EditEventDialog::openOccurrence(monthgui, day, event, occurrence);
    };
    // A paste is an add dialog with another title and filled fields, so it passes the same checks
    // on creation.
    monthgui->openers.pasteEvent = [monthgui](const Edate &day, const EventData &copied) {
        AddEventDialog::open(monthgui, day, QStringLiteral("Paste"), copied);
    };
    // Looks for the add and list dialogs on the popup stack; an open edit dialog does not count
    // here.
    monthgui->openers.addOrListDialogOpen = [monthgui] {
        const PopupStack &stack = *monthgui->popups().popupStack();
        return AddEventDialog::isOpen(stack) || EventListDialog::isOpen(stack);
    };
}

} // namespace velmora
