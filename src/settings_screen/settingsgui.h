// The Settings screen's controller: the six user-facing settings as the screen shows them.
// The fields hold the values in force in the running application; only Save writes them to
// the settings file. What a change does to the running application (theme, font size,
// backups, edit bubbles, a folder change) goes up as a signal that the application connects.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace velmora {

class AppSettings;
class PopupService;
struct CalendarTables;

class SettingsGUI : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString colortheme READ colortheme NOTIFY fieldsChanged)
    Q_PROPERTY(QString globalfontsize READ globalfontsize WRITE setGlobalfontsize NOTIFY fieldsChanged)
    Q_PROPERTY(QString maxbackups READ maxbackups WRITE setMaxbackups NOTIFY fieldsChanged)
    Q_PROPERTY(QString editbubbles READ editbubbles NOTIFY fieldsChanged)
    Q_PROPERTY(QString calendarsfolder READ calendarsfolder NOTIFY fieldsChanged)
    Q_PROPERTY(QString showrepeats READ showrepeats NOTIFY fieldsChanged)
    Q_PROPERTY(QString fieldTextColor READ fieldTextColor NOTIFY fieldTextColorChanged)

public:
    // The settings, in the order the screen shows them.
    static const QStringList &allsettings();
    static inline const QString invalidFontSizeMessage = QStringLiteral("Invalid font size: try again");
    static inline const QString invalidMaxBackupsMessage = QStringLiteral("Invalid max backups: try again");
    static inline const QString folderChangeTitle = QStringLiteral("Confirm Folder Change");
    static const QString folderChangeMessage;
    // The choices of "Repeating events", for showrepeats false and true.
    static inline const QString firstDateOnly = QStringLiteral("First date only");
    static inline const QString everyDate = QStringLiteral("Every date");

    SettingsGUI(PopupService &popups, AppSettings &settings, const CalendarTables &tables,
                QObject *parent = nullptr);

    [[nodiscard]] QString colortheme() const { return m_colortheme; }
    [[nodiscard]] QString globalfontsize() const { return m_globalfontsize; }
    [[nodiscard]] QString maxbackups() const { return m_maxbackups; }
    [[nodiscard]] QString editbubbles() const { return m_editbubbles; }
    [[nodiscard]] QString calendarsfolder() const { return m_calendarsfolder; }
    [[nodiscard]] QString showrepeats() const { return m_showrepeats ? everyDate : firstDateOnly; }
    [[nodiscard]] QString fieldTextColor() const { return m_fieldTextColor; }
    void setGlobalfontsize(const QString &text);
    void setMaxbackups(const QString &text);
    // A folder picked elsewhere (the storage's folder request) shows here.
    void setCalendarsfolder(const QString &folder);
    // The theme toggle of the menu writes the theme in force here.
    void setColortheme(const QString &name);

    void fill_widgets_from_settings();
    // The six values, numbers parsed; a numeric field that holds no whole number is absent.
    [[nodiscard]] QList<QPair<QString, QVariant>> fetch_settings_from_widgets() const;
    void fix_widgets_for_theme(const QString &themeName);

    // A tap on a menu field: the screen opens the menu with these choices.
    Q_INVOKABLE bool on_colortheme_touch();
    Q_INVOKABLE bool on_editbubbles_touch();
    Q_INVOKABLE bool on_calendarsfolder_touch();
    Q_INVOKABLE bool on_showrepeats_touch();
    Q_INVOKABLE void on_showrepeats_menu_tap(const QString &name);
    Q_INVOKABLE void on_colortheme_menu_tap(const QString &themename);
    Q_INVOKABLE void on_editbubbles_menu_tap(const QString &name);
    Q_INVOKABLE void on_fontsize_defocus();
    Q_INVOKABLE void on_maxbackups_defocus();
    Q_INVOKABLE void on_settings_save();
    Q_INVOKABLE void on_settings_restore();

    // A whole decimal number, white space and a sign allowed around the digits.
    [[nodiscard]] static std::optional<int> parseWholeNumber(const QString &text);

signals:
    void fieldsChanged();
    void fieldTextColorChanged();
    // The screen opens a menu of these choices under the named field.
    void menuWanted(const QString &field, const QStringList &choices);
    // Requests to the running application.
    void themeChosen(const QString &themename);
    void fontSizeChosen(int size);
    void maxbackupsChosen(int count);
    void editbubblesChosen(const QString &value);
    void folderChangeWanted();
    void showrepeatsChosen(bool show);

private:
    void applyFontSizeField(bool tellUser);
    PopupService &m_popups;
    AppSettings &m_settings;
    const CalendarTables &m_tables;
    QString m_colortheme;
    QString m_globalfontsize;
    QString m_maxbackups;
    QString m_editbubbles;
    QString m_calendarsfolder;
    bool m_showrepeats = false;
    QString m_fieldTextColor = QStringLiteral("white");
};

} // namespace velmora
