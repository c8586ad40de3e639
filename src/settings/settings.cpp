#include "settings.h"

#include "common/common.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QVariantList>
#include <QVariantMap>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace velmora {

using Json = nlohmann::ordered_json;

namespace {

const QString LOAD_FAILED_MESSAGE = QStringLiteral("Cannot load settings: please report.");
const QString SAVE_FAILED_MESSAGE = QStringLiteral("Cannot save settings: please report.");

std::string toStd(const QString &text)
{
    return text.toUtf8().toStdString();
}

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool isIntegralNumber(const Json &value)
{
    if (value.is_number_integer())
        return true;
    if (!value.is_number_float())
        return false;
    const double number = value.get<double>();
    return std::isfinite(number) && std::trunc(number) == number;
}

// The value as an int, or nothing when it is no whole number within int's range.
std::optional<int> asInt(const Json &value)
{
    if (!isIntegralNumber(value))
        return std::nullopt;
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > std::uint64_t(std::numeric_limits<int>::max()))
            return std::nullopt;
        return int(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(number);
    }
    const double number = value.get<double>();
    if (number < double(std::numeric_limits<int>::min()) || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}

// Whether a value has the kind that a known setting's preset has. The program reads these
// settings as that kind, so any other kind would break it at the first read.
bool fitsPreset(const Json &preset, const Json &value)
{
    if (preset.is_null()) // calendarsfolder: a text, or null for no folder
        return value.is_null() || value.is_string();
    if (preset.is_number_integer())
        return asInt(value).has_value();
    if (preset.is_string())
        return value.is_string();
    if (preset.is_boolean())
        return value.is_boolean();
    if (preset.is_object())
        return value.is_object();
    return true;
}

Json toJson(const QVariant &value, const QString &key)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            throw SettingTypeError(toStd(QStringLiteral("Setting %1 cannot hold %2").arg(key).arg(number)));
        // Values from QML arrive as doubles even when whole; keep them whole in the file.
        if (std::trunc(number) == number && std::abs(number) < 9.0e15)
            return static_cast<std::int64_t>(number);
        return number;
    }
    case QMetaType::QString:
        return toStd(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json array = Json::array();
        for (const QVariant &item : value.toList())
            array.push_back(toJson(item, key));
        return array;
    }
    case QMetaType::QVariantMap: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[toStd(it.key())] = toJson(it.value(), key);
        return object;
    }
    default:
        throw SettingTypeError(toStd(
            QStringLiteral("Setting %1 cannot hold a value of type %2").arg(key, QString::fromUtf8(value.typeName()))));
    }
}

QVariant toVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer: {
        const auto number = value.get<std::int64_t>();
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return qlonglong(number);
    }
    case Json::value_t::number_unsigned: {
        const auto number = value.get<std::uint64_t>();
        if (number <= std::uint64_t(std::numeric_limits<int>::max()))
            return int(number);
        return qulonglong(number);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return fromStd(value.get<std::string>());
    case Json::value_t::array: {
        QVariantList list;
        for (const Json &item : value)
            list.append(toVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = value.cbegin(); it != value.cend(); ++it)
            map.insert(fromStd(it.key()), toVariant(it.value()));
        return map;
    }
    default:
        return {};
    }
}

// Our own file is a few hundred bytes, two levels deep. Far larger or deeper ones are refused
// like malformed ones: writing back a deeply nested file grows with the square of its depth,
// and the ordered object's key lookup makes a huge one slow to read.
constexpr qsizetype kMaxSettingsFileBytes = 1024 * 1024;
constexpr int kMaxSettingsDepth = 16;
constexpr std::size_t kMaxSettingsValues = 10000;

Json parseBoundedJson(const QByteArray &contents)
{
    std::size_t values = 0;
    const Json::parser_callback_t bound = [&values](int depth, Json::parse_event_t event, Json &) {
        if (depth > kMaxSettingsDepth)
            throw std::length_error("settings nested too deeply");
        if (event == Json::parse_event_t::value && ++values > kMaxSettingsValues)
            throw std::length_error("too many settings values");
        return true;
    };
    return Json::parse(contents.cbegin(), contents.cend(), bound);
}

// Whether a value of the right kind is one the program can use: a font size a reader can
// read, a backup count that keeps at least one and does not flood the folder, a known theme.
bool withinRange(const std::string &key, const Json &value)
{
    if (key == "globalfontsize")
        return AppSettings::fontSizeAcceptable(*asInt(value));
    if (key == "maxbackups")
        return AppSettings::maxBackupsAcceptable(*asInt(value));
    if (key == "colortheme")
        return value == "Dark" || value == "Light";
    return true;
}

// Checks a value that code wants to store under a known key.
void checkFitsPreset(const QString &key, const Json &value)
{
    const Json &presets = AppSettings::factory_presets();
    const auto preset = presets.find(toStd(key));
    if (preset != presets.end() && !fitsPreset(*preset, value))
        throw SettingTypeError(
            toStd(QStringLiteral("Setting %1 cannot hold %2").arg(key, fromStd(value.dump(-1, ' ', true)))));
}

} // namespace

UndefinedSettingError::UndefinedSettingError(const QString &key)
    : std::out_of_range(toStd(QStringLiteral("Undefined name: ") + key))
{
}

AppSettings::AppSettings(const QString &privateFolder, ToastMessage toastMessage)
    : m_filePath(QFileInfo(QDir(privateFolder.isEmpty() ? QStringLiteral(".") : privateFolder).filePath(SETTINGS_FILE))
                     .absoluteFilePath())
    , m_toastMessage(std::move(toastMessage))
{
    _load_settings_from_file();
}

const Json &AppSettings::factory_presets()
{
    static const Json presets = [] {
        Json colors = Json::object();
        for (const char *name : {"red",       "green",      "blue",    "cyan",      "yellow",      "purple",
                                 "lime",      "orange",     "salmon",  "teal",      "pink",        "gray",
                                 "steelblue", "magenta",    "tan",     "maroon",    "violet",      "chocolate",
                                 "blueviolet", "khaki",     "tomato",  "bisque",    "cadetblue",   "gold",
                                 "navy",      "yellowgreen", "slateblue", "sienna", "black",       "white"})
            colors[name] = name;
        Json settings = Json::object();
        settings["calendarsfolder"] = nullptr;
        settings["maxbackups"] = 25;
        settings["editbubbles"] = "Enabled";
        settings["colortheme"] = "Dark";
        settings["globalfontsize"] = FONT_SIZE_DEFAULT;
        settings["retainLiteralBackslashes"] = true;
        settings["chooserShowHiddenFiles"] = false;
        settings["categorycolors"] = colors;
        settings["showrepeats"] = false; // the month shows each event on its first date only
        return settings;
    }();
    return presets;
}

QVariant AppSettings::preset(const QString &key)
{
    const Json &presets = factory_presets();
    const auto it = presets.find(toStd(key));
    if (it == presets.end())
        throw UndefinedSettingError(key);
    return toVariant(*it);
}

const Json &AppSettings::lookup(const QString &key) const
{
    const auto it = m_settings.find(toStd(key));
    if (it == m_settings.end())
        throw UndefinedSettingError(key);
    return *it;
}

QVariant AppSettings::value(const QString &key) const
{
    trace("Setting read:", key);
    return toVariant(lookup(key));
}

QString AppSettings::text(const QString &key) const
{
    trace("Setting read:", key);
    const Json &stored = lookup(key);
    if (stored.is_null())
        return {};
    if (!stored.is_string())
        throw SettingTypeError(toStd(QStringLiteral("Setting %1 is not a text").arg(key)));
    return fromStd(stored.get<std::string>());
}

int AppSettings::integer(const QString &key) const
{
    trace("Setting read:", key);
    const std::optional<int> number = asInt(lookup(key));
    if (!number)
        throw SettingTypeError(toStd(QStringLiteral("Setting %1 is not a whole number").arg(key)));
    return *number;
}

bool AppSettings::boolean(const QString &key) const
{
    trace("Setting read:", key);
    const Json &stored = lookup(key);
    if (!stored.is_boolean())
        throw SettingTypeError(toStd(QStringLiteral("Setting %1 is not true or false").arg(key)));
    return stored.get<bool>();
}

QString AppSettings::calendarsfolder() const
{
    return text(QStringLiteral("calendarsfolder"));
}

void AppSettings::setCalendarsfolder(const QString &folder)
{
    update_and_save_settings({{QStringLiteral("calendarsfolder"), folder}});
}

QStringList AppSettings::categoryNames() const
{
    trace("Setting read:", QStringLiteral("categorycolors"));
    QStringList names;
    for (auto it = m_settings.at("categorycolors").cbegin(); it != m_settings.at("categorycolors").cend(); ++it)
        names.append(fromStd(it.key()));
    return names;
}

bool AppSettings::contains(const QString &key) const
{
    return m_settings.contains(toStd(key));
}

QStringList AppSettings::keys() const
{
    QStringList names;
    for (auto it = m_settings.cbegin(); it != m_settings.cend(); ++it)
        names.append(fromStd(it.key()));
    return names;
}

void AppSettings::setValue(const QString &key, const QVariant &value)
{
    trace("Setting written:", key);
    const auto it = m_settings.find(toStd(key));
    if (it == m_settings.end())
        throw UndefinedSettingError(key);
    Json converted = toJson(value, key);
    checkFitsPreset(key, converted);
    *it = std::move(converted);
}

void AppSettings::update_and_save_settings(const QList<QPair<QString, QVariant>> &pairs)
{
    // Convert and check every pair first, so a bad one changes nothing.
    std::vector<std::pair<std::string, Json>> converted;
    converted.reserve(std::size_t(pairs.size()));
    for (const auto &[key, value] : pairs) {
        Json json = toJson(value, key);
        checkFitsPreset(key, json);
        converted.emplace_back(toStd(key), std::move(json));
    }
    for (auto &[key, json] : converted) {
        trace("Setting written:", fromStd(key));
        m_settings[key] = std::move(json); // an existing key keeps its place, a new one is appended
    }
    _save_settings_to_file();
}

void AppSettings::restore_settings()
{
    trace("Settings restored to presets");
    const Json &presets = factory_presets();
    for (auto it = presets.cbegin(); it != presets.cend(); ++it) {
        // Forgetting the folder would force a new folder request and a reload of every calendar.
        if (it.key() != "calendarsfolder")
            m_settings[it.key()] = it.value();
    }
}

QByteArray AppSettings::formatSettings(const Json &settings)
{
    // Four blanks per level, ASCII only with \u escapes; invalid UTF-8 cannot reach here
    // (Qt and the parser both produce valid text), and replacing keeps a save from throwing.
    const std::string text = settings.dump(4, ' ', true, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

QByteArray AppSettings::fileText() const
{
    return formatSettings(m_settings);
}

void AppSettings::tellUser(const QString &message) const
{
    trace(message);
    if (m_toastMessage)
        m_toastMessage(message);
}

void AppSettings::_load_settings_from_file()
{
    trace("Settings file:", m_filePath);
    m_settings = factory_presets();
    if (!QFileInfo::exists(m_filePath))
        return;

    Json loaded;
    QFile file(m_filePath);
    bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray contents = readable ? file.readAll() : QByteArray();
    readable = readable && file.error() == QFileDevice::NoError;
    file.close();
    if (readable && contents.size() > kMaxSettingsFileBytes) {
        trace("Settings file too large:", contents.size());
        readable = false;
    }
    if (readable) {
        try {
            loaded = parseBoundedJson(contents);
        } catch (const std::exception &error) {
            trace("Settings parse error:", QString::fromUtf8(error.what()));
            readable = false;
        }
    }
    if (!readable || !loaded.is_object()) {
        // The presets stay in use and the file stays as it is until the next save, which keeps
        // a copy of it.
        m_fileRefused = true;
        tellUser(LOAD_FAILED_MESSAGE);
        return;
    }

    // A known key whose value has the wrong kind, or a value out of its range, would break its
    // first reader; it gets its preset back in place and the user hears which key it was.
    const Json &presets = factory_presets();
    QStringList badKeys;
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        const auto preset = presets.find(it.key());
        if (preset != presets.end() && (!fitsPreset(*preset, it.value()) || !withinRange(it.key(), it.value()))) {
            badKeys.append(fromStd(it.key()));
            it.value() = *preset;
        }
    }
    for (auto it = presets.cbegin(); it != presets.cend(); ++it) {
        if (!loaded.contains(it.key()))
            loaded[it.key()] = it.value();
    }
    m_settings = std::move(loaded);
    m_fileRefused = !badKeys.isEmpty();

    if (badKeys.size() == 1)
        tellUser(QStringLiteral("Cannot load setting %1: please report.").arg(badKeys.first()));
    else if (badKeys.size() > 1)
        tellUser(QStringLiteral("Cannot load settings %1: please report.").arg(badKeys.join(QStringLiteral(", "))));
}

void AppSettings::keepRefusedFile()
{
    // What the user wrote there (a folder, a hand edit) stays findable after the save.
    const QString kept = m_filePath + QStringLiteral(".bad-")
        + QDateTime::currentDateTime().toString(QStringLiteral("'date'yyMMdd'-time'HHmmss"));
    QFile::remove(kept);
    if (QFileInfo(m_filePath).isFile() && !QFile::copy(m_filePath, kept))
        trace("Refused settings file not kept:", kept);
    else
        trace("Refused settings file kept as", kept);
}

void AppSettings::_save_settings_to_file()
{
    if (m_fileRefused) {
        keepRefusedFile();
        m_fileRefused = false;
    }
    // Written to a temporary file and renamed over the old one, so a crash or a full disk
    // mid-save leaves the previous settings whole.
    const QByteArray text = fileText();
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        trace("Settings save failed:", file.errorString());
        tellUser(SAVE_FAILED_MESSAGE);
    }
}

} // namespace velmora
