// The settings store: its file format, load fallbacks and saves.
#include "settings/settings.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using namespace velmora;
using namespace velmora::testing;

namespace {

// What a save of the presets with the folder still unset writes, byte for byte.
const QByteArray PRESETS_TEXT = R"({
    "calendarsfolder": null,
    "maxbackups": 25,
    "editbubbles": "Enabled",
    "colortheme": "Dark",
    "globalfontsize": 15,
    "retainLiteralBackslashes": true,
    "chooserShowHiddenFiles": false,
    "categorycolors": {
        "red": "red",
        "green": "green",
        "blue": "blue",
        "cyan": "cyan",
        "yellow": "yellow",
        "purple": "purple",
        "lime": "lime",
        "orange": "orange",
        "salmon": "salmon",
        "teal": "teal",
        "pink": "pink",
        "gray": "gray",
        "steelblue": "steelblue",
        "magenta": "magenta",
        "tan": "tan",
        "maroon": "maroon",
        "violet": "violet",
        "chocolate": "chocolate",
        "blueviolet": "blueviolet",
        "khaki": "khaki",
        "tomato": "tomato",
        "bisque": "bisque",
        "cadetblue": "cadetblue",
        "gold": "gold",
        "navy": "navy",
        "yellowgreen": "yellowgreen",
        "slateblue": "slateblue",
        "sienna": "sienna",
        "black": "black",
        "white": "white"
    },
    "showrepeats": false
})";

// Compared as a list, so the order counts as well as the names: it is the order in which a save of
// the presets writes them.
const QStringList PRESET_KEYS = {
    "calendarsfolder", "maxbackups", "editbubbles", "colortheme", "globalfontsize",
    "retainLiteralBackslashes", "chooserShowHiddenFiles", "categorycolors", "showrepeats",
};

// Used when the file as a whole is refused. When only some values are unfit, the message names
// their keys instead.
const QString LOAD_FAILED = QStringLiteral("Cannot load settings: please report.");
const QString SAVE_FAILED = QStringLiteral("Cannot save settings: please report.");

// A file that cannot be opened gives a marker text and not an empty array, so a missing file is
// not mistaken for an empty one, which is a real case among the bad files below.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

// A store on a private folder that records every message it would toast.
struct Fixture {
    // Removed with all its contents when the fixture goes, so no test sees the settings file of
    // another.
    QTemporaryDir folder;
    QStringList messages;

    [[nodiscard]] QString settingsPath() const { return folder.filePath(QStringLiteral("settings.json")); }
    // Each call makes a new store that reads the file again, as a restart of the program would.
    // The callback holds a pointer to this fixture, so the fixture must outlive its stores;
    // messages from several stores pile up in the one list.
    [[nodiscard]] std::unique_ptr<AppSettings> open()
    {
        return std::make_unique<AppSettings>(folder.path(),
                                             [this](const QString &message) { messages.append(message); });
    }
};

} // namespace

// Every test makes its own folder and store, so the tests do not depend on their order.
class TestAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void firstRunUsesPresetsAndWritesNothing()
    {
        Fixture fixture;
        const auto settings = fixture.open();
        QCOMPARE(settings->keys(), PRESET_KEYS);
        // A null in the file shows up as an invalid QVariant, while calendarsfolder() turns the
        // same state into an empty string.
        QVERIFY(!settings->value(QStringLiteral("calendarsfolder")).isValid());
        QCOMPARE(settings->calendarsfolder(), QString());
        QCOMPARE(settings->integer(QStringLiteral("maxbackups")), 25);
        QCOMPARE(settings->text(QStringLiteral("editbubbles")), QStringLiteral("Enabled"));
        QCOMPARE(settings->text(QStringLiteral("colortheme")), QStringLiteral("Dark"));
        QCOMPARE(settings->integer(QStringLiteral("globalfontsize")), 15);
        QCOMPARE(settings->boolean(QStringLiteral("retainLiteralBackslashes")), true);
        QCOMPARE(settings->boolean(QStringLiteral("chooserShowHiddenFiles")), false);
        QCOMPARE(settings->categoryNames().size(), 30);
        // Category names come in the order of the file and are not sorted: "red" is first and
        // "white" last, as in the preset text.
        QCOMPARE(settings->categoryNames().first(), QStringLiteral("red"));
        QCOMPARE(settings->categoryNames().last(), QStringLiteral("white"));
        QVERIFY(fixture.messages.isEmpty());
        // Making a store must not create the file, even when none exists yet. fileText() below
        // shows what a save would write without writing it.
        QVERIFY(!QFileInfo::exists(fixture.settingsPath()));
        QCOMPARE(settings->fileText(), PRESETS_TEXT);
    }

    void folderPickWritesEveryKeyInFileFormat()
    {
        Fixture fixture;
        auto settings = fixture.open();
        settings->update_and_save_settings({{QStringLiteral("calendarsfolder"), QStringLiteral("/home/ann/Velmora")}});

        QByteArray expected = PRESETS_TEXT;
        // Only the folder changes; the other presets must reach the file too, although the update
        // named a single key. Were the searched text missing, nothing would be replaced and the
        // comparison would fail.
        expected.replace("\"calendarsfolder\": null", "\"calendarsfolder\": \"/home/ann/Velmora\"");
        QCOMPARE(readAll(fixture.settingsPath()), expected);
        QVERIFY(fixture.messages.isEmpty());

        settings = fixture.open();
        QCOMPARE(settings->calendarsfolder(), QStringLiteral("/home/ann/Velmora"));
        QCOMPARE(settings->fileText(), expected); // a load and save changes nothing
    }

    // Each row pairs a folder with its exact JSON form, quotes included. Raw string literals keep
    // the backslashes as the file holds them.
    void textIsEscapedToAsciiAndReadsBack_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("Latin letters") << QStringLiteral("/home/zoë/Kalender Ünter")
                                       << QByteArray(R"("/home/zo\u00eb/Kalender \u00dcnter")");
        QTest::newRow("emoji beyond 16 bits") << QStringLiteral("/home/u/📅 Plans")
                                              << QByteArray(R"("/home/u/\ud83d\udcc5 Plans")");
        // Each backslash in the path is doubled, so three stand in a row before u65e5: two for the
        // path separator and one that begins the escape.
        QTest::newRow("CJK") << QStringLiteral("C:\\Users\\日本") << QByteArray(R"("C:\\Users\\\u65e5\u672c")");
        // The tab has the short form \t. U+007F is ASCII already but is still written as an
        // escape.
        QTest::newRow("quote and controls") << QStringLiteral("a\"b\tc\u007f")
                                            << QByteArray("\"a\\\"b\\tc\\u007f\"");
        QTest::newRow("Android tree URI")
            << QStringLiteral("content://com.android.externalstorage.documents/tree/primary%3ACal")
            << QByteArray("\"content://com.android.externalstorage.documents/tree/primary%3ACal\"");
    }
    void textIsEscapedToAsciiAndReadsBack()
    {
        QFETCH(QString, folder);
        QFETCH(QByteArray, written);
        Fixture fixture;
        // This store is gone at the end of the statement, so the value read back at the end can
        // only come from the file.
        fixture.open()->update_and_save_settings({{QStringLiteral("calendarsfolder"), folder}});

        const QByteArray file = readAll(fixture.settingsPath());
        // The comma and line break after the value make sure that nothing follows it unnoticed;
        // there is always a comma here because the folder is the first of several keys.
        QVERIFY2(file.contains("\"calendarsfolder\": " + written + ",\n"), file.constData());
        // Plain char may be signed, and then a byte such as 0xEB would be negative and pass the
        // test; the cast to uchar prevents that.
        QVERIFY(std::all_of(file.cbegin(), file.cend(), [](char c) { return uchar(c) < 0x80; }));
        QCOMPARE(fixture.open()->calendarsfolder(), folder);
    }

    void unknownKeysStayInPlaceAndMissingKeysAreAppended()
    {
        Fixture fixture;
        // A hand-edited file: an extra key in the middle, two own categories, no font size,
        // no hidden-files choice, a whole number written as a fraction.
        writeFile(fixture.settingsPath(), R"({"colortheme":"Light","myextra":{"b":[1,2.5,null],"a":"x"},)"
                                          R"("maxbackups":10.0,"categorycolors":{"work":"navy","home":"tan"},)"
                                          R"("calendarsfolder":"","editbubbles":"Disabled",)"
                                          R"("retainLiteralBackslashes":false})");
        const auto settings = fixture.open();
        QVERIFY(fixture.messages.isEmpty());
        // The first seven keys keep their places from the file. The three it lacks follow in
        // preset order: font size, hidden files, repeats.
        QCOMPARE(settings->keys(), (QStringList{"colortheme", "myextra", "maxbackups", "categorycolors",
                                                "calendarsfolder", "editbubbles", "retainLiteralBackslashes",
                                                "globalfontsize", "chooserShowHiddenFiles", "showrepeats"}));
        // The categories in the file stand in for the preset ones as a whole; the thirty presets
        // are not merged in.
        QCOMPARE(settings->categoryNames(), (QStringList{"work", "home"}));
        // 10.0 counts as a whole number when read, yet the save below still writes it as 10.0,
        // since an untouched value keeps its spelling.
        QCOMPARE(settings->integer(QStringLiteral("maxbackups")), 10);
        QCOMPARE(settings->calendarsfolder(), QString()); // "" means no folder, like null
        // An empty string stays distinct from null in the store, and so the save writes "" back
        // and not null.
        QVERIFY(settings->value(QStringLiteral("calendarsfolder")).isValid());
        // Loading never writes.
        QVERIFY(readAll(fixture.settingsPath()).startsWith("{\"colortheme\":\"Light\""));

        // A changed key stays where it was, and a new key goes to the end. This call accepts a
        // name the store does not hold, whereas setValue() throws for one.
        settings->update_and_save_settings({{QStringLiteral("colortheme"), QStringLiteral("Dark")},
                                            {QStringLiteral("newkey"), 3}});
        const QByteArray expected = R"({
    "colortheme": "Dark",
    "myextra": {
        "b": [
            1,
            2.5,
            null
        ],
        "a": "x"
    },
    "maxbackups": 10.0,
    "categorycolors": {
        "work": "navy",
        "home": "tan"
    },
    "calendarsfolder": "",
    "editbubbles": "Disabled",
    "retainLiteralBackslashes": false,
    "globalfontsize": 15,
    "chooserShowHiddenFiles": false,
    "showrepeats": false,
    "newkey": 3
})";
        // Nested values keep their order too: "b" stays ahead of "a" inside "myextra".
        QCOMPARE(readAll(fixture.settingsPath()), expected);
        // Loading the saved text and rendering it again gives the same bytes, so repeated saves do
        // not drift.
        QCOMPARE(fixture.open()->fileText(), expected);
    }

    // The rows are broken JSON, sound JSON whose outermost value is not an object, bad text
    // encoding, and input that is too deep or too big. All must end the same way.
    void badFileFallsBackToPresetsAndStaysUntilSaved_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("{\"maxbackups\": 3, \"colortheme\": \"Li");
        // The object itself is complete; the text after it is enough to refuse the file, and the 3
        // is not taken over.
        QTest::newRow("trailing garbage") << QByteArray(R"({"maxbackups": 3} x)");
        QTest::newRow("array") << QByteArray(R"(["maxbackups", 3])");
        QTest::newRow("number") << QByteArray("42");
        QTest::newRow("string") << QByteArray(R"("settings")");
        QTest::newRow("null") << QByteArray("null");
        // The bytes 0xFF and 0xFE cannot occur in UTF-8 at all.
        QTest::newRow("invalid UTF-8") << QByteArray("{\"calendarsfolder\": \"/home/\xff\xfe\"}");
        QTest::newRow("lone surrogate escape") << QByteArray(R"({"calendarsfolder": "\ud800"})");
        // JSON has no NaN, although some writers put it out.
        QTest::newRow("NaN") << QByteArray(R"({"maxbackups": NaN})");
        // Hand-edited files far beyond anything the program writes: writing back a deep one
        // grows with the square of its depth, and a huge object reads in quadratic time.
        QTest::newRow("nested 20,000 deep") << "{\"x\": " + QByteArray(20000, '[') + QByteArray(20000, ']') + "}";
        // This text is valid JSON and ends with a fitting "maxbackups", so the number of keys is
        // what gets it refused.
        QByteArray manyKeys = "{";
        for (int i = 0; i < 80000; ++i)
            manyKeys += "\"k" + QByteArray::number(i) + "\": 0,";
        manyKeys += "\"maxbackups\": 3}";
        QTest::newRow("80,000 keys") << manyKeys;
        // 1100 * 1024 is 1,126,400 characters, just past a megabyte of 1,048,576 bytes, in one
        // string and with no depth.
        QTest::newRow("over a megabyte") << "{\"x\": \"" + QByteArray(1100 * 1024, 'a') + "\"}";
    }
    void badFileFallsBackToPresetsAndStaysUntilSaved()
    {
        QFETCH(QByteArray, contents);
        Fixture fixture;
        writeFile(fixture.settingsPath(), contents);

        auto settings = fixture.open();
        // One message for the whole file, with no value rescued from it: the truncated row holds
        // "maxbackups": 3, yet the store shows the preset 25.
        QCOMPARE(fixture.messages, QStringList{LOAD_FAILED});
        QCOMPARE(settings->fileText(), PRESETS_TEXT);
        // The load leaves the bad file as it was, byte for byte; only a save may replace it.
        QCOMPARE(readAll(fixture.settingsPath()), contents);

        settings->update_and_save_settings({{QStringLiteral("maxbackups"), 5}});
        QByteArray expected = PRESETS_TEXT;
        expected.replace("\"maxbackups\": 25", "\"maxbackups\": 5");
        QCOMPARE(readAll(fixture.settingsPath()), expected);
        // Still the message from the load alone: a save that works says nothing.
        QCOMPARE(fixture.messages.size(), 1);
    }

    void unreadableFileFallsBackToPresets()
    {
        Fixture fixture;
        // A directory under the name of the settings file exists but cannot be read as a file.
        // Unlike taken-away permissions, this also holds when the tests run as root.
        QVERIFY(QDir(fixture.folder.path()).mkdir(QStringLiteral("settings.json")));
        const auto settings = fixture.open();
        QCOMPARE(fixture.messages, QStringList{LOAD_FAILED});
        QCOMPARE(settings->fileText(), PRESETS_TEXT);
    }

    // Each row gives one key with its value as raw JSON text, and the message that must name this
    // key.
    void unfitValueGetsItsPresetInPlace_data()
    {
        QTest::addColumn<QByteArray>("member");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder as number") << QByteArray(R"("calendarsfolder": 7)")
                                          << "Cannot load setting calendarsfolder: please report.";
        // Text is not converted, even when it spells a fitting number.
        QTest::newRow("backups as text") << QByteArray(R"("maxbackups": "25")")
                                         << "Cannot load setting maxbackups: please report.";
        // Here the fraction is real. A value such as 10.0 is whole and loads.
        QTest::newRow("backups as fraction") << QByteArray(R"("maxbackups": 2.5)")
                                             << "Cannot load setting maxbackups: please report.";
        // 4294967296 is 2 to the power 32. Cut down to 32 bits it would become 0, which is an
        // allowed font size, so the range has to be checked before the value is narrowed.
        QTest::newRow("font size beyond int") << QByteArray(R"("globalfontsize": 4294967296)")
                                              << "Cannot load setting globalfontsize: please report.";
        QTest::newRow("theme as boolean") << QByteArray(R"("colortheme": true)")
                                          << "Cannot load setting colortheme: please report.";
        QTest::newRow("flag as text") << QByteArray(R"("chooserShowHiddenFiles": "yes")")
                                      << "Cannot load setting chooserShowHiddenFiles: please report.";
        QTest::newRow("colours as list") << QByteArray(R"("categorycolors": ["red"])")
                                         << "Cannot load setting categorycolors: please report.";
        // The right kind but out of range: each would break the running program or the next Save.
        QTest::newRow("font size far too large") << QByteArray(R"("globalfontsize": 500)")
                                                 << "Cannot load setting globalfontsize: please report.";
        // One above the largest size, 96; the next row is one below the smallest, 6.
        QTest::newRow("font size just too large") << QByteArray(R"("globalfontsize": 97)")
                                                  << "Cannot load setting globalfontsize: please report.";
        QTest::newRow("font size too small") << QByteArray(R"("globalfontsize": 5)")
                                             << "Cannot load setting globalfontsize: please report.";
        QTest::newRow("font size negative") << QByteArray(R"("globalfontsize": -12)")
                                            << "Cannot load setting globalfontsize: please report.";
        QTest::newRow("no backups kept") << QByteArray(R"("maxbackups": 0)")
                                         << "Cannot load setting maxbackups: please report.";
        QTest::newRow("backups beyond a thousand") << QByteArray(R"("maxbackups": 1001)")
                                                   << "Cannot load setting maxbackups: please report.";
        QTest::newRow("theme unknown") << QByteArray(R"("colortheme": "Blue")")
                                       << "Cannot load setting colortheme: please report.";
        // Theme names must match exactly: "Light" is good, "light" is not.
        QTest::newRow("theme in other case") << QByteArray(R"("colortheme": "light")")
                                             << "Cannot load setting colortheme: please report.";
    }
    void unfitValueGetsItsPresetInPlace()
    {
        QFETCH(QByteArray, member);
        QFETCH(QString, message);
        Fixture fixture;
        // The bad member sits between an unknown key and a good one, so the checks below can tell
        // whether its neighbours and its place survive.
        const QByteArray contents = "{\"extra\": 1, " + member + ", \"editbubbles\": \"Disabled\"}";
        writeFile(fixture.settingsPath(), contents);

        const auto settings = fixture.open();
        QCOMPARE(fixture.messages, QStringList{message});
        // Cuts the key out of the raw member. For "maxbackups": 0 the closing quote is at index
        // 11, so mid(1, 10) gives maxbackups.
        const QString key = QString::fromUtf8(member.mid(1, member.indexOf('"', 1) - 1));
        // The preset takes the place of the bad value, second after "extra", and is not moved to
        // the end as a missing key would be.
        QCOMPARE(settings->keys().at(1), key);
        // For the folder the preset is null, so here both sides are invalid variants.
        QCOMPARE(settings->value(key), AppSettings::preset(key));
        // The good settings around it are kept, and the file waits for the next save.
        QCOMPARE(settings->text(QStringLiteral("editbubbles")), QStringLiteral("Disabled"));
        QCOMPARE(settings->integer(QStringLiteral("extra")), 1);
        QCOMPARE(readAll(fixture.settingsPath()), contents);
    }

    // The ends of each range are good values; 0 as font size means "unchanged".
    void valuesAtTheEndsOfTheirRangesLoad_data()
    {
        QTest::addColumn<QByteArray>("member");
        // 0 is good although it lies outside the range of 6 to 96, so the check needs a case of
        // its own for it.
        QTest::newRow("font size 0") << QByteArray(R"("globalfontsize": 0)");
        QTest::newRow("font size 6") << QByteArray(R"("globalfontsize": 6)");
        QTest::newRow("font size 96") << QByteArray(R"("globalfontsize": 96)");
        QTest::newRow("one backup") << QByteArray(R"("maxbackups": 1)");
        QTest::newRow("a thousand backups") << QByteArray(R"("maxbackups": 1000)");
        QTest::newRow("Light") << QByteArray(R"("colortheme": "Light")");
    }
    void valuesAtTheEndsOfTheirRangesLoad()
    {
        QFETCH(QByteArray, member);
        Fixture fixture;
        writeFile(fixture.settingsPath(), "{" + member + "}");
        const auto settings = fixture.open();
        QCOMPARE(fixture.messages, QStringList());
        const QString key = QString::fromUtf8(member.mid(1, member.indexOf('"', 1) - 1));
        // The member must come back exactly as given, with an indent of four spaces. A comma
        // follows it because the missing keys are appended after it.
        QVERIFY(settings->fileText().contains("    " + member + ",\n"));
        QVERIFY(settings->value(key).isValid());
    }

    // A file that was refused, whole or in part, is kept beside the new one when a save
    // replaces it: the folder it named can still be found there.
    void refusedFileIsKeptBesideTheNextSave_data()
    {
        QTest::addColumn<QByteArray>("contents");
        // The text breaks off after a comma, so the whole file is refused and the folder in it
        // does not reach the store.
        QTest::newRow("malformed") << QByteArray(R"({"calendarsfolder": "/home/ann/Cals", "maxbackups": 3,)");
        // This file is sound JSON and its folder is taken over; the single unfit value is enough
        // to have the old file kept.
        QTest::newRow("a value out of range") << QByteArray(R"({"calendarsfolder": "/home/ann/Cals", "maxbackups": 0})");
    }
    void refusedFileIsKeptBesideTheNextSave()
    {
        QFETCH(QByteArray, contents);
        Fixture fixture;
        writeFile(fixture.settingsPath(), contents);
        auto settings = fixture.open();
        // Only the count is checked, since the two rows give different messages.
        QCOMPARE(fixture.messages.size(), 1);
        // Nothing is copied before a save needs it.
        QCOMPARE(QDir(fixture.folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.json")});

        settings->update_and_save_settings({{QStringLiteral("colortheme"), QStringLiteral("Light")}});
        // The pattern leaves out settings.json itself, so the list holds nothing but kept copies.
        const QStringList kept = QDir(fixture.folder.path()).entryList({QStringLiteral("settings.json.bad-*")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        // The name must have exactly six digits after "date" and six after "time", as in
        // settings.json.bad-date260307-time142530.
        QVERIFY2(QRegularExpression(QStringLiteral("^settings\\.json\\.bad-date\\d{6}-time\\d{6}$")).match(kept.first()).hasMatch(),
                 qPrintable(kept.first()));
        // The copy holds the refused bytes unchanged, not the store's reading of them.
        QCOMPARE(readAll(fixture.folder.filePath(kept.first())), contents);
        QVERIFY(readAll(fixture.settingsPath()).contains("\"colortheme\": \"Light\""));
        // Kept once: the next save replaces a file that loaded.
        settings->update_and_save_settings({{QStringLiteral("colortheme"), QStringLiteral("Dark")}});
        // The same single name as before: the second save neither adds a copy nor renames the
        // first.
        QCOMPARE(QDir(fixture.folder.path()).entryList({QStringLiteral("settings.json.bad-*")}, QDir::Files), kept);
    }

    void severalBadValuesGiveOneMessage()
    {
        Fixture fixture;
        // Null is fine for the folder but not for "maxbackups". Both keys must share one message,
        // which says "settings" where a single bad value has "setting".
        writeFile(fixture.settingsPath(), R"({"maxbackups": null, "colortheme": 1})");
        (void)fixture.open();
        QCOMPARE(fixture.messages,
                 QStringList{QStringLiteral("Cannot load settings maxbackups, colortheme: please report.")});
    }

    void undefinedNameIsAnError()
    {
        Fixture fixture;
        auto settings = fixture.open();
        // True only when the call throws this type with exactly this text. A call that returns
        // gives false, and an exception of another type passes through and fails the test.
        const auto expectError = [](const std::function<void()> &call, const char *what) {
            try {
                call();
            } catch (const UndefinedSettingError &error) {
                return QByteArray(error.what()) == what;
            }
            return false;
        };
        QVERIFY(expectError([&] { (void)settings->value(QStringLiteral("maxbakups")); }, "Undefined name: maxbakups"));
        QVERIFY(expectError([&] { (void)settings->integer(QStringLiteral("nope")); }, "Undefined name: nope"));
        // Writing to an undefined name is refused like reading one, so a misspelt key cannot slip
        // into the file through setValue().
        QVERIFY(expectError([&] { settings->setValue(QStringLiteral("fontsize"), 3); }, "Undefined name: fontsize"));
        QVERIFY(expectError([&] { (void)AppSettings::preset(QStringLiteral("x")); }, "Undefined name: x"));
        // The refused write must not leave the key behind.
        QVERIFY(!settings->contains(QStringLiteral("fontsize")));
        // It is a std::out_of_range for callers that catch the standard family.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, (void)settings->text(QString()));
    }

    void writeChangesMemoryOnly()
    {
        Fixture fixture;
        auto settings = fixture.open();
        // A first save gives the file contents that the later check can compare with.
        settings->update_and_save_settings({{QStringLiteral("calendarsfolder"), QStringLiteral("/c")}});
        const QByteArray saved = readAll(fixture.settingsPath());

        settings->setValue(QStringLiteral("colortheme"), QStringLiteral("Light"));
        // A whole double set from code is stored as an integer and written as 21, unlike 10.0 read
        // from a file, which keeps its fraction.
        settings->setValue(QStringLiteral("globalfontsize"), 21.0); // whole doubles come from QML
        QCOMPARE(settings->text(QStringLiteral("colortheme")), QStringLiteral("Light"));
        // setValue() has changed the store, but the file still has the bytes of the last save.
        QCOMPARE(readAll(fixture.settingsPath()), saved);
        QVERIFY(settings->fileText().contains("\"globalfontsize\": 21,"));
    }

    void wrongKindFromCodeChangesNothing()
    {
        Fixture fixture;
        auto settings = fixture.open();
        QVERIFY_THROWS_EXCEPTION(SettingTypeError,
                                 settings->setValue(QStringLiteral("maxbackups"), QStringLiteral("many")));
        // "Light" is a good theme, but the 1 beside it is no boolean. All values must be checked
        // before one is applied; otherwise the theme would change although the call fails, and the
        // comparison with the presets below would show it.
        QVERIFY_THROWS_EXCEPTION(
            SettingTypeError,
            settings->update_and_save_settings({{QStringLiteral("colortheme"), QStringLiteral("Light")},
                                                {QStringLiteral("retainLiteralBackslashes"), 1}}));
        // NaN arrives as a double like 21.0 does, but it is not a whole number and has no JSON
        // form.
        QVERIFY_THROWS_EXCEPTION(SettingTypeError, settings->setValue(QStringLiteral("maxbackups"), qQNaN()));
        QCOMPARE(settings->fileText(), PRESETS_TEXT);
        // The failed update must stop before it saves as well, so there is still no file.
        QVERIFY(!QFileInfo::exists(fixture.settingsPath()));
        // A typed read of a value of another kind is an error too, not a silent zero.
        QVERIFY_THROWS_EXCEPTION(SettingTypeError, (void)settings->integer(QStringLiteral("colortheme")));
        // The stored 25 is not turned into true: integers and booleans are separate kinds here, in
        // both directions.
        QVERIFY_THROWS_EXCEPTION(SettingTypeError, (void)settings->boolean(QStringLiteral("maxbackups")));
        QVERIFY_THROWS_EXCEPTION(SettingTypeError, (void)settings->text(QStringLiteral("categorycolors")));
    }

    void restoreKeepsFolderAndTouchesNoFile()
    {
        Fixture fixture;
        // Six keys, one of them unknown to the program, with values that differ from the presets;
        // the rest are missing and get filled in by the load.
        writeFile(fixture.settingsPath(), R"({"calendarsfolder": "/cal", "maxbackups": 3, "colortheme": "Light",)"
                                          R"( "categorycolors": {"x": "red"}, "chooserShowHiddenFiles": true,)"
                                          R"( "own": "kept"})");
        const QByteArray before = readAll(fixture.settingsPath());
        auto settings = fixture.open();
        // Sets the known settings back to their presets in memory, except the folder. Keys the
        // program does not know keep their values.
        settings->restore_settings();

        QCOMPARE(settings->calendarsfolder(), QStringLiteral("/cal"));
        QCOMPARE(settings->integer(QStringLiteral("maxbackups")), 25);
        QCOMPARE(settings->text(QStringLiteral("colortheme")), QStringLiteral("Dark"));
        QCOMPARE(settings->boolean(QStringLiteral("chooserShowHiddenFiles")), false);
        // The single category "x" is gone: the preset categories replace the old ones and do not
        // join them.
        QCOMPARE(settings->categoryNames().size(), 30);
        QCOMPARE(settings->text(QStringLiteral("own")), QStringLiteral("kept"));
        QCOMPARE(readAll(fixture.settingsPath()), before);

        // The next folder pick saves the restored values along with the new folder.
        settings->update_and_save_settings({{QStringLiteral("calendarsfolder"), QStringLiteral("/new")}});
        settings = fixture.open();
        QCOMPARE(settings->calendarsfolder(), QStringLiteral("/new"));
        QCOMPARE(settings->integer(QStringLiteral("maxbackups")), 25);
        QCOMPARE(settings->categoryNames().size(), 30);
        // Restoring changes values in place, so the six keys from the file still lead in their old
        // order, and the four it lacked follow in preset order.
        QCOMPARE(settings->keys(), (QStringList{"calendarsfolder", "maxbackups", "colortheme", "categorycolors",
                                                "chooserShowHiddenFiles", "own", "editbubbles", "globalfontsize",
                                                "retainLiteralBackslashes", "showrepeats"}));
    }

    void failedSaveKeepsMemoryAndTellsUser()
    {
        Fixture fixture;
        auto settings = fixture.open();
        // Root may write anywhere, so take the folder away instead of its write permission.
        QVERIFY(fixture.folder.remove());
        // The call must not throw: a failed write reaches the user through the message callback
        // only.
        settings->update_and_save_settings({{QStringLiteral("maxbackups"), 9}});
        QCOMPARE(fixture.messages, QStringList{SAVE_FAILED});
        // The new value stays in use for this run although it was not written.
        QCOMPARE(settings->integer(QStringLiteral("maxbackups")), 9);
    }

    void saveReplacesTheFileWhole()
    {
        Fixture fixture;
        auto settings = fixture.open();
        settings->update_and_save_settings({{QStringLiteral("calendarsfolder"), QStringLiteral("/old")}});
        const QByteArray oldText = readAll(fixture.settingsPath());
        // A second name for the old file: an in-place rewrite would change it, a replacement does not.
        const QString oldLink = fixture.folder.filePath(QStringLiteral("old.json"));
        // link() returns 0 on success. Both names now lead to the same data on disk, so a write
        // into the existing file would be visible through either.
        QCOMPARE(::link(QFile::encodeName(fixture.settingsPath()).constData(), QFile::encodeName(oldLink).constData()),
                 0);

        settings->update_and_save_settings({{QStringLiteral("calendarsfolder"), QStringLiteral("/new")}});
        // The old name still shows the old text, so the save put a new file under the settings
        // name and did not write into the old one.
        QCOMPARE(readAll(oldLink), oldText);
        QVERIFY(readAll(fixture.settingsPath()).contains("\"/new\""));
        // QDir::Hidden lists dot files too, so a temporary file left over from the save would show
        // up here.
        QCOMPARE(QDir(fixture.folder.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"old.json", "settings.json"}));
    }

    void emptyFolderMeansCurrentDirectory()
    {
        const QTemporaryDir folder;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        // An empty folder name is resolved against the current directory, which is the temporary
        // one only while this line runs.
        AppSettings settings(QString(), {});
        // Put back before the checks, so a failure below does not leave later tests in a folder
        // that is about to be deleted.
        QVERIFY(QDir::setCurrent(previous));
        // The path is fixed when the store is made, so later directory changes do not move it.
        QCOMPARE(settings.filePath(), QDir(folder.path()).absoluteFilePath(QStringLiteral("settings.json")));
        // The save must land in the temporary folder even though the current directory is a
        // different one by now.
        settings.update_and_save_settings({{QStringLiteral("maxbackups"), 2}});
        QVERIFY(QFileInfo::exists(folder.filePath(QStringLiteral("settings.json"))));
    }
};

// The guiless variant starts a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
