/*
 * Keeps the screen's fields as the user sees them and moves them to and from AppSettings.
 * fill_widgets_from_settings copies stored values into the fields; fetch_settings_from_widgets
 * turns the fields back into key and value pairs, which on_settings_save checks and hands over to
 * be written. Menu taps and focus checks leave the store alone: they change a field or emit a
 * signal, so the running application can be ahead of the file until Save. The two numeric fields
 * stay text, which lets them hold half-typed input or the "?" mark.
 */
#include "settings_screen/settingsgui.h"

#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/popupservice.h"
#include "dialogs/popupstack.h"
#include "settings/settings.h"

namespace velmora {

const QString SettingsGUI::folderChangeMessage = QStringLiteral(
    "[b]Unsaved calendar changes[/b]\n\n[u][i]Caution[/i][/u]: you have asked to change the calendars folder, but the "
    "currently loaded calendars have unsaved changes.\n\nTo save these changes, tap Cancel and then Save Calendars in "
    "the main menu.  To discard changes and change folders now, tap Confirm.");

namespace {

const QString kFontSize = QStringLiteral("globalfontsize");
const QString kMaxBackups = QStringLiteral("maxbackups");
const QString kShowRepeats = QStringLiteral("showrepeats");

// The values the settings file takes at the next start.
bool fontSizeAcceptable(int size)
{
    // Sharing the loader's own limits means the screen cannot save a size that the next start
    // would replace with the preset: 0 passes, 5 fails, 6 to 96 pass, 97 fails.
    return AppSettings::fontSizeAcceptable(size);
}

// Unlike the font size, 0 has no special meaning here: the accepted counts run from 1 to 1000.
bool maxBackupsAcceptable(int count)
{
    return AppSettings::maxBackupsAcceptable(count);
}

} // namespace

const QStringList &SettingsGUI::allsettings()
{
    static const QStringList keys = {QStringLiteral("colortheme"), kFontSize, kMaxBackups,
                                     QStringLiteral("editbubbles"), kShowRepeats, QStringLiteral("calendarsfolder")};
    return keys;
}

SettingsGUI::SettingsGUI(PopupService &popups, AppSettings &settings, const CalendarTables &tables, QObject *parent)
    : QObject(parent), m_popups(popups), m_settings(settings), m_tables(tables)
{
}

std::optional<int> SettingsGUI::parseWholeNumber(const QString &text)
{
    bool ok = false;
    // The explicit base 10 reads "010" as 10, not as octal. Empty text, "12.5" and a number too
    // large for int such as "3000000000" all clear ok, so the caller gets nullopt and not a
    // misleading 0.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

void SettingsGUI::setGlobalfontsize(const QString &text)
{
    // Returning on equal text keeps a two-way bound text field from answering its own change
    // signal with another write.
    if (m_globalfontsize == text)
        return;
    m_globalfontsize = text;
    emit fieldsChanged();
}

void SettingsGUI::setMaxbackups(const QString &text)
{
    if (m_maxbackups == text)
        return;
    m_maxbackups = text;
    emit fieldsChanged();
}

void SettingsGUI::setCalendarsfolder(const QString &folder)
{
    // QString counts null and "" as equal, so going from one to the other emits nothing and keeps
    // the stored form.
    if (m_calendarsfolder == folder)
        return;
    m_calendarsfolder = folder;
    emit fieldsChanged();
}

void SettingsGUI::setColortheme(const QString &name)
{
    if (m_colortheme == name)
        return;
    m_colortheme = name;
    emit fieldsChanged();
}

void SettingsGUI::fill_widgets_from_settings()
{
    // The members are written directly, not through the setters, so the screen gets one
    // fieldsChanged after all six values are in place. The typed reads throw when a stored value
    // has another kind.
    m_colortheme = m_settings.text(QStringLiteral("colortheme"));
    m_globalfontsize = QString::number(m_settings.integer(kFontSize));
    m_maxbackups = QString::number(m_settings.integer(kMaxBackups));
    m_editbubbles = m_settings.text(QStringLiteral("editbubbles"));
    m_calendarsfolder = m_settings.calendarsfolder();
    m_showrepeats = m_settings.boolean(kShowRepeats);
    emit fieldsChanged();
}

QList<QPair<QString, QVariant>> SettingsGUI::fetch_settings_from_widgets() const
{
    QList<QPair<QString, QVariant>> values;
    values.append({QStringLiteral("colortheme"), m_colortheme});
    // A number that cannot be parsed is left out, so a merge of these pairs keeps the stored
    // value. The range is not checked here: "500" would be included, which is why on_settings_save
    // tests the limits first.
    if (const auto size = parseWholeNumber(m_globalfontsize))
        values.append({kFontSize, *size});
    if (const auto count = parseWholeNumber(m_maxbackups))
        values.append({kMaxBackups, *count});
    values.append({QStringLiteral("editbubbles"), m_editbubbles});
    values.append({kShowRepeats, m_showrepeats});
    // No folder is saved as the empty text, which the storage takes as "ask for one".
    values.append({QStringLiteral("calendarsfolder"), m_calendarsfolder.isNull() ? QStringLiteral("") : m_calendarsfolder});
    return values;
}

void SettingsGUI::fix_widgets_for_theme(const QString &themeName)
{
    // Just the exact name "Light" yields false; any other name, even an empty one, is treated like
    // the dark theme.
    const QString color = ThemePalette::foregroundName(themeName != QLatin1String("Light"));
    if (color == m_fieldTextColor)
        return;
    m_fieldTextColor = color;
    emit fieldTextColorChanged();
}

bool SettingsGUI::on_colortheme_touch()
{
    emit menuWanted(QStringLiteral("colortheme"), {QStringLiteral("Dark"), QStringLiteral("Light")});
    return true;
}

bool SettingsGUI::on_editbubbles_touch()
{
    emit menuWanted(QStringLiteral("editbubbles"), {QStringLiteral("Enabled"), QStringLiteral("Disabled")});
    return true;
}

bool SettingsGUI::on_calendarsfolder_touch()
{
    if (!anyCalendarDirty(m_tables.dirty)) {
        emit folderChangeWanted();
        return true;
    }
    // Both handlers are attached before the popup is posted, so its buttons work from the moment
    // it shows.
    auto *confirm = new DialogBody(DialogBody::ConfirmDialog, folderChangeMessage);
    // Confirm drops the unsaved changes.
    confirm->setDestructive(true);
    // The folder change is requested only if dismiss_popup reports success, which ties the request
    // to a popup that this tap really closed.
    confirm->setHandler(QStringLiteral("onyes"), [this](DialogBody *body) {
        if (m_popups.dismiss_popup(body))
            emit folderChangeWanted();
    });
    confirm->setHandler(QStringLiteral("onno"), [this](DialogBody *body) { m_popups.dismiss_popup(body); });
    m_popups.postPopup(folderChangeTitle, confirm, 0.9, 0.8);
    return true;
}

bool SettingsGUI::on_showrepeats_touch()
{
    emit menuWanted(kShowRepeats, {firstDateOnly, everyDate});
    return true;
}

void SettingsGUI::on_showrepeats_menu_tap(const QString &name)
{
    // The name must equal one of the two labels offered by on_showrepeats_touch; other text
    // changes nothing and emits nothing.
    if (name != firstDateOnly && name != everyDate)
        return;
    const bool show = name == everyDate;
    if (show != m_showrepeats) {
        m_showrepeats = show;
        emit fieldsChanged();
    }
    // Sent even when the field already had this choice, so a repeated tap still reaches the
    // application.
    emit showrepeatsChosen(show);
}

void SettingsGUI::on_colortheme_menu_tap(const QString &themename)
{
    // The field changes before the signal goes out, so a directly connected slot that reads
    // colortheme sees the new name.
    setColortheme(themename);
    // The application switches only when the name differs from the theme in force.
    emit themeChosen(themename);
}

void SettingsGUI::on_editbubbles_menu_tap(const QString &name)
{
    if (m_editbubbles != name) {
        m_editbubbles = name;
        emit fieldsChanged();
    }
    emit editbubblesChosen(name);
}

void SettingsGUI::on_fontsize_defocus()
{
    const auto size = parseWholeNumber(m_globalfontsize);
    // The empty result is tested first because dereferencing it would be undefined.
    if (!size || !fontSizeAcceptable(*size)) {
        m_popups.info_message(invalidFontSizeMessage, true);
        // "?" never parses as a number, so the field keeps failing the save check until the user
        // types a usable one. No fontSizeChosen is sent, and the application keeps its present
        // size.
        setGlobalfontsize(QStringLiteral("?"));
        return;
    }
    emit fontSizeChosen(*size);
}

void SettingsGUI::on_maxbackups_defocus()
{
    const auto count = parseWholeNumber(m_maxbackups);
    if (!count || !maxBackupsAcceptable(*count)) {
        m_popups.info_message(invalidMaxBackupsMessage, true);
        setMaxbackups(QStringLiteral("?"));
        return;
    }
    emit maxbackupsChosen(*count);
}

void SettingsGUI::on_settings_save()
{
    // A field the focus check has marked (or any text that is not a usable number) would put
    // "?" or a wrong value into the file: nothing is written then.
    const auto size = parseWholeNumber(m_globalfontsize);
    const auto count = parseWholeNumber(m_maxbackups);
    QStringList bad;
    if (!size || !fontSizeAcceptable(*size))
        bad << QStringLiteral("font size");
    if (!count || !maxBackupsAcceptable(*count))
        bad << QStringLiteral("max backups");
    if (!bad.isEmpty()) {
        // With both fields bad the message ends in "fix the font size and max backups"; with one
        // bad it names just that one.
        m_popups.info_message(QStringLiteral("Settings not saved: fix the %1").arg(bad.join(QStringLiteral(" and "))), true);
        return;
    }
    // The fields are parsed again here, but both numbers passed above, so neither pair is missing
    // from the list.
    m_settings.update_and_save_settings(fetch_settings_from_widgets());
}

void SettingsGUI::on_settings_restore()
{
    // This changes memory only and keeps the calendars folder; the file keeps its old values until
    // a save.
    m_settings.restore_settings();
    // Refilling comes before the signals, so listeners find the restored fields, and m_showrepeats
    // below already holds the preset.
    fill_widgets_from_settings();
    emit fontSizeChosen(m_settings.integer(kFontSize));
    emit maxbackupsChosen(m_settings.integer(kMaxBackups));
    emit editbubblesChosen(m_settings.text(QStringLiteral("editbubbles")));
    emit themeChosen(m_settings.text(QStringLiteral("colortheme")));
    emit showrepeatsChosen(m_showrepeats);
}

} // namespace velmora
