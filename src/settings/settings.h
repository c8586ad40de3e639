// The user's settings: an ordered map from key to JSON value, kept in memory and in
// "settings.json" in the private folder.
#pragma once

#include "common/calendarsfoldersetting.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmora {

// Reading or writing a name that is not a setting.
class UndefinedSettingError : public std::out_of_range
{
public:
    explicit UndefinedSettingError(const QString &key);
};

// A value of the wrong kind for a setting (text where a number belongs, and so on).
class SettingTypeError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

class AppSettings : public CalendarsFolderSetting
{
public:
    using ToastMessage = std::function<void(const QString &message)>;

    // Loads the settings file in privateFolder (the current directory when empty). Load
    // problems are reported through toastMessage, which the application posts as a toast.
    AppSettings(const QString &privateFolder, ToastMessage toastMessage);

    // The values a loaded file may hold; anything else gets its preset back. A font size of 0
    // means "leave the size as it is".
    static constexpr int minFontSize = 6;
    static constexpr int maxFontSize = 96;
    static constexpr int minMaxBackups = 1;
    static constexpr int maxMaxBackups = 1000;
    [[nodiscard]] static bool fontSizeAcceptable(int size)
    {
        return size == 0 || (size >= minFontSize && size <= maxFontSize);
    }
    [[nodiscard]] static bool maxBackupsAcceptable(int count) { return count >= minMaxBackups && count <= maxMaxBackups; }

    // The preset of every known key, in the order a fresh file lists them.
    [[nodiscard]] static const nlohmann::ordered_json &factory_presets();
    [[nodiscard]] static QVariant preset(const QString &key);

    // Reads a setting. A JSON null is an invalid QVariant; an object is a QVariantMap,
    // which sorts its keys, so use categoryNames() where the file's order matters.
    // Throws UndefinedSettingError for a name that is not a setting.
    [[nodiscard]] QVariant value(const QString &key) const;
    // Typed reads; each throws SettingTypeError when the stored value has another kind.
    [[nodiscard]] QString text(const QString &key) const; // null reads as a null QString
    [[nodiscard]] int integer(const QString &key) const;
    [[nodiscard]] bool boolean(const QString &key) const;

    // The chosen calendars folder; empty (null or "") when none was chosen.
    [[nodiscard]] QString calendarsfolder() const override;
    // Kept and saved, as update_and_save_settings does.
    void setCalendarsfolder(const QString &folder) override;
    // The keys of categorycolors in the file's order: the category menu and colour names.
    [[nodiscard]] QStringList categoryNames() const;

    [[nodiscard]] bool contains(const QString &key) const;
    [[nodiscard]] QStringList keys() const;
    [[nodiscard]] QString filePath() const { return m_filePath; }

    // Changes a setting in memory only. Throws UndefinedSettingError for an unknown name
    // and SettingTypeError when the value does not fit the setting's kind.
    void setValue(const QString &key, const QVariant &value);

    // Merges the pairs in the given order (a new key is appended) and saves every setting.
    // A failed save is reported through the toast callback; memory keeps the new values.
    // Throws SettingTypeError, changing nothing, when a known key gets a value of the wrong kind.
    void update_and_save_settings(const QList<QPair<QString, QVariant>> &pairs);

    // Puts every preset back except calendarsfolder; memory only.
    void restore_settings();

    // The exact text a save writes for the current settings.
    [[nodiscard]] QByteArray fileText() const;
    [[nodiscard]] static QByteArray formatSettings(const nlohmann::ordered_json &settings);

private:
    void _load_settings_from_file();
    void _save_settings_to_file();
    [[nodiscard]] const nlohmann::ordered_json &lookup(const QString &key) const;
    void tellUser(const QString &message) const;

    // Copies a file that the load refused, whole or in part, beside it before a save replaces it.
    void keepRefusedFile();

    QString m_filePath;
    ToastMessage m_toastMessage;
    nlohmann::ordered_json m_settings;
    bool m_fileRefused = false; // the file on disk holds values that the load did not take
};

} // namespace velmora
