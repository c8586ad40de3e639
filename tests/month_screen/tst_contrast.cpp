// Contrast read from the real window (offscreen), in both themes: every text shown on the
// screens, dialogs, menus and the folder chooser against what is drawn under it (4.5:1; icons
// and other marks 3:1), and the colour bar of every category against the day's background
// (3:1, by itself or by its outline), in the month grid and the Event List.
#include "app/compose.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "dialogs/folderchooser.h"
#include "dialogs/themepalette.h"
#include "month_screen/eventdialogs.h"
#include "search/searchgui.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <functional>

// Measures contrast from the item tree, not from pixels. paintOrder() gives the order of drawing,
// backgroundUnder() blends the rectangles drawn before a target, and lowContrastTexts() and the
// bar check hold the result against the limits in ThemePalette. Failures are collected as text and
// reported together at the end of a test, so one run shows the whole list. The window tests share
// the calendar loaded by initTestCase() and set their theme first; outlineRule() tests the
// palette's rule without the window.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// Thirty categories, the dark and the light ones among them; one written with opacity.
const char *const kCategories[] = {"#ff000080", "black", "white", "yellow", "lime", "cyan", "blue", "purple", "navy",
                                   "red", "green", "orange", "pink", "brown", "gray", "teal", "olive", "maroon",
                                   "silver", "gold", "coral", "khaki", "plum", "tan", "bisque", "salmon", "indigo",
                                   "violet", "crimson", "aqua"};

double contrast(const QColor &fg, const QColor &bg)
{
    return ThemePalette::contrast(fg, bg);
}

// Items in the order they are painted: children below the parent (negative z) first, then the
// item itself, then the other children by z, ties in their order.
QList<QQuickItem *> paintOrder(QQuickItem *item)
{
    QList<QQuickItem *> children = item->childItems();
    // The sort has to be stable: siblings with equal z are painted in child order, and swapping
    // them could put a background after the text on it. Children a, b, c with z 0, -1, 0 come out
    // as b, the item itself, a, c.
    std::stable_sort(children.begin(), children.end(), [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    QList<QQuickItem *> out;
    for (QQuickItem *child : children)
        if (child->z() < 0)
            out << paintOrder(child);
    out << item;
    for (QQuickItem *child : children)
        if (child->z() >= 0)
            out << paintOrder(child);
    return out;
}

// An item's opacity() is its own value and does not include its parents', so the whole chain is
// asked. One ancestor at 0 hides everything below it.
bool shown(const QQuickItem *item)
{
    for (const QQuickItem *it = item; it; it = it->parentItem())
        if (!it->isVisible() || it->opacity() <= 0.0)
            return false;
    return true;
}

// Opacities multiply down the tree: an item at 0.5 inside a parent at 0.8 is drawn at 0.4.
double effectiveOpacity(const QQuickItem *item)
{
    double opacity = 1.0;
    for (const QQuickItem *it = item; it; it = it->parentItem())
        opacity *= it->opacity();
    return opacity;
}

// Used to leave disabled controls out of the text check, since their faded look is not held to the
// limit.
bool enabledAll(const QQuickItem *item)
{
    for (const QQuickItem *it = item; it; it = it->parentItem())
        if (!it->isEnabled())
            return false;
    return true;
}

// Whether a scene point is inside every clipping ancestor of `item`.
bool unclipped(const QQuickItem *item, QPointF scenePoint)
{
    // Catches items that exist and count as visible but are scrolled out of a list: their centre
    // lies outside the list's rectangle.
    for (const QQuickItem *it = item->parentItem(); it; it = it->parentItem())
        if (it->clip() && !it->mapRectToScene(QRectF(0, 0, it->width(), it->height())).contains(scenePoint))
            return false;
    return true;
}

QColor colorWithOpacity(QColor color, double opacity)
{
    // Multiplies instead of replacing, so a colour that is half clear by itself and drawn at
    // opacity 0.5 ends at a quarter.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// A glyph of the icon font or a small shape (the drop-down arrow): a mark, 3:1.
bool isIconText(const QString &text)
{
    // One ordinary letter makes the whole text count as words, with the stricter limit. An empty
    // string would pass as a mark, but lowContrastTexts() skips blank texts before asking.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff) || (c.unicode() >= 0x25a0 && c.unicode() <= 0x25ff) ||
               c.isSpace();
    });
}

} // namespace

class TestContrast : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    Composition *m_app = nullptr;
    QQuickWindow *m_window = nullptr;
    QTemporaryDir m_folder;

    [[nodiscard]] QQuickItem *root() const
    {
        // Climbs to the topmost item, so that the paint order covers whatever is drawn in the
        // window and not one branch of it.
        QQuickItem *r = m_window->contentItem();
        while (r->parentItem())
            r = r->parentItem();
        return r;
    }
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItemInWindow(m_window, name); }
    void settle()
    {
        QVERIFY(runPostedWork());
        QVERIFY(waitForPopupsSettled(m_window));
    }
    // Dialogs of the stack, the folder chooser and the drawer are each closed in their own way.
    // Settling afterwards keeps a popup that is still fading out from being measured in the next
    // state.
    void closeAll()
    {
        while (!m_app->popupStack()->empty())
            m_app->popups()->dismiss_popup(m_app->popupStack()->top()->body);
        if (m_app->chooser()->folderchooser())
            m_app->chooser()->folderchooser()->exit();
        m_app->screens()->setDrawerOpen(false);
        settle();
    }
    void setTheme(bool dark)
    {
        // on_theme() switches to the other theme, so it is called just when the present one is not
        // the one wanted.
        if (m_app->theme()->dark() != dark)
            m_app->screens()->on_theme(QStringLiteral("settingsscreen"), false);
        settle();
    }

    // What is drawn at a scene point before `target`: the filled rectangles over the window's
    // colour, each with its opacity.
    [[nodiscard]] QColor backgroundUnder(const QQuickItem *target, QPointF at) const
    {
        // The window's colour is the lowest layer, and it is the answer when no rectangle covers
        // the point.
        QColor below = m_window->color();
        for (QQuickItem *it : paintOrder(root())) {
            // Whatever comes after the target is painted over it and is no part of its background.
            if (it == target)
                break;
            // inherits() also accepts types derived from Rectangle. Images and other kinds of
            // items are not taken into account, so a text lying on one of those is measured
            // against the rectangles below it.
            if (!it->inherits("QQuickRectangle") || !shown(it))
                continue;
            const QColor fill = it->property("color").value<QColor>();
            // The rectangle must cover the point and must not be cut off there by a clipping
            // ancestor.
            if (fill.alpha() == 0 || !it->mapRectToScene(QRectF(0, 0, it->width(), it->height())).contains(at) ||
                !unclipped(it, at))
                continue;
            // Each rectangle is laid over the result so far: an opaque one hides what came before,
            // while a half-clear dimming layer lets it show through.
            below = ThemePalette::over(colorWithOpacity(fill, effectiveOpacity(it)), below);
        }
        return below;
    }

    // Every text shown under `top` that reads under 4.5:1 (a mark under 3:1), described.
    [[nodiscard]] QStringList lowContrastTexts(QQuickItem *top, const QString &state) const
    {
        QStringList failures;
        const QList<QQuickItem *> all = paintOrder(top);
        int checked = 0;
        for (QQuickItem *it : all) {
            // Labels, text fields and text areas of Qt Quick Controls derive from these three
            // classes, so they are found too.
            const bool isText = it->inherits("QQuickText") || it->inherits("QQuickTextInput") || it->inherits("QQuickTextEdit");
            if (!isText || !shown(it) || !enabledAll(it))
                continue;
            const QString text = it->property("text").toString();
            if (text.trimmed().isEmpty() || it->width() <= 0 || it->height() <= 0)
                continue;
            const QRectF rect = it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
            // The centre stands for the whole text; a text that spans two backgrounds is judged by
            // the one in its middle.
            const QPointF at = rect.center();
            // A centre outside the window cannot be seen, so such a text is passed over as a
            // clipped one is.
            if (!unclipped(it, at) || !root()->mapRectToScene(QRectF(0, 0, m_window->width(), m_window->height())).contains(at))
                continue;
            const QColor background = backgroundUnder(it, at);
            // The item's opacity goes into the alpha of its colour, so a faded text is judged by
            // the weaker colour it really shows.
            QList<QColor> colors{colorWithOpacity(it->property("color").value<QColor>(), effectiveOpacity(it))};
            // Colours written into rich text (headers, links) count too.
            static const QRegularExpression inlineColor(QStringLiteral("color:\\s*(#[0-9a-fA-F]{6})"));
            for (auto match = inlineColor.globalMatch(text); match.hasNext();)
                colors << colorWithOpacity(QColor::fromString(match.next().captured(1)), effectiveOpacity(it));
            // Links are drawn in a colour of their own, held in a separate property, so that one
            // is checked as well when the text has a link.
            if (text.contains(QLatin1String("<a ")))
                colors << colorWithOpacity(it->property("linkColor").value<QColor>(), effectiveOpacity(it));
            const double needed = isIconText(text) ? ThemePalette::markContrast : ThemePalette::textContrast;
            // Each colour is judged by itself, so one rich text can give several failures.
            for (const QColor &color : colors) {
                const double ratio = contrast(color, background);
                if (ratio < needed)
                    failures << QStringLiteral("%1: \"%2\" (%3 in %4) %5 on %6 is %7:1")
                                    .arg(state, text.left(40), it->objectName(),
                                         it->parentItem() ? QString::fromLatin1(it->parentItem()->metaObject()->className()) : QString(),
                                         color.name(QColor::HexArgb), background.name())
                                    .arg(ratio, 0, 'f', 2);
            }
            ++checked;
        }
        // Without this, a screen or popup that did not come up would give an empty list and pass.
        if (checked == 0)
            failures << state + QStringLiteral(": no text found");
        return failures;
    }

    // The item of the popup on top: a dialog of the stack, a menu, the chooser or the picker.
    [[nodiscard]] QQuickItem *topPopupItem() const
    {
        QQuickItem *best = nullptr;
        // Popups are not items, so they are searched for among the QObject children of the window
        // and recognised by their class.
        for (QObject *object : m_window->findChildren<QObject *>()) {
            if (!object->inherits("QQuickPopup") || !object->property("opened").toBool())
                continue;
            auto *popupItem = qobject_cast<QQuickItem *>(object->property("contentItem").value<QObject *>());
            // Climbs from the content to the item that sits directly in the overlay, so that the
            // popup's background and header are included and the z values compared are those of
            // siblings.
            for (; popupItem && popupItem->parentItem() && !popupItem->parentItem()->inherits("QQuickOverlay");)
                popupItem = popupItem->parentItem();
            // With equal z the one found later wins.
            if (popupItem && (!best || popupItem->z() >= best->z()))
                best = popupItem;
        }
        return best;
    }

private slots:
    void initTestCase()
    {
        QByteArray categories;
        // Each category is named after its own colour, so the pair for navy is "navy": "navy". The
        // comma goes in front of each pair but the first.
        for (const char *name : kCategories)
            categories += QByteArray(categories.isEmpty() ? "" : ", ") + "\"" + name + "\": \"" + name + "\"";
        QVERIFY(m_fx.start("{\"categorycolors\": {" + categories + "}}"));
        m_app = m_fx.app.get();
        m_window = m_fx.showWindow(QSize(1280, 800));
        QVERIFY(m_window);
        // One event per category in January 2026, the 1st to the 30th, and a crowded 31st.
        QByteArray events;
        int day = 1;
        for (const char *name : kCategories) {
            // The day is padded to two digits, so day 7 gives 20260107. Day n carries category n -
            // 1 of the array; categoryBarsStandOut() depends on that pairing.
            events += "BEGIN:VEVENT\r\nUID:c" + QByteArray::number(day) + "\r\nDTSTAMP:20250101T000000Z\r\n"
                      "DTSTART;VALUE=DATE:202601" + QByteArray::number(day).rightJustified(2, '0') +
                      "\r\nSUMMARY:Event " + name + "\r\nCATEGORIES:" + name + "\r\nEND:VEVENT\r\n";
            ++day;
        }
        // Nine events without a category on the one day that has no category event. textContrast()
        // opens the Event List of this day.
        for (int i = 0; i < 9; ++i)
            events += "BEGIN:VEVENT\r\nUID:busy" + QByteArray::number(i) + "\r\nDTSTAMP:20250101T000000Z\r\n"
                      "DTSTART;VALUE=DATE:20260131\r\nSUMMARY:Busy " + QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
        parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n",
                        QStringLiteral("home.ics"), m_fx.tables);
        m_app->screens()->on_goto_date(QDate(2026, 1, 14));
        settle();
    }

    void cleanup() { closeAll(); }

    void themes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("Dark") << true;
        QTest::newRow("Light") << false;
    }

    // Every text of the screens and popups a user meets, against what is drawn under it.
    void textContrast_data() { themes_data(); }
    void textContrast()
    {
        QFETCH(bool, dark);
        setTheme(dark);
        QStringList failures;
        // A failed check inside these helpers leaves the helper and not the test, so the remaining
        // states are still visited.
        const auto screen = [&](const QString &name) {
            m_app->screens()->switch_to_screen(name);
            settle();
            QVERIFY(waitForFrame(m_window));
            failures << lowContrastTexts(root(), name + QStringLiteral(" screen"));
        };
        const auto popup = [&](const QString &state) {
            settle();
            QQuickItem *top = topPopupItem();
            QVERIFY2(top, qPrintable(state));
            failures << lowContrastTexts(top, state);
        };

        // The month: numbers, weekday names, today, labels, a count of hidden labels.
        m_app->screens()->on_goto_date(QDate::currentDate());
        settle();
        screen(QStringLiteral("month"));
        m_app->screens()->on_goto_date(QDate(2026, 1, 14));
        screen(QStringLiteral("month"));
        m_app->searchgui()->setSearchfor(QString());
        screen(QStringLiteral("search"));   // the empty field shows its hint
        m_app->searchgui()->setSearchfor(QStringLiteral("event"));
        m_app->searchgui()->on_search_button();
        screen(QStringLiteral("search"));
        screen(QStringLiteral("settings"));
        m_app->screens()->switch_to_screen(QStringLiteral("month"));

        m_app->screens()->setDrawerOpen(true);
        popup(QStringLiteral("drawer"));
        m_app->screens()->setDrawerOpen(false);

        auto *add = AddEventDialog::open(m_app->monthgui(), Edate(1, 14, 2026));
        QVERIFY(add);
        popup(QStringLiteral("Add Event, empty"));
        // Called by name through the meta-object, as the method is looked up on the item at run
        // time.
        QMetaObject::invokeMethod(item(QStringLiteral("category")), "openMenu");
        popup(QStringLiteral("category menu"));
        closeAll();

        EventListDialog::open(m_app->monthgui(), Edate(1, 31, 2026));
        popup(QStringLiteral("Event List"));
        closeAll();

        m_app->velmora().warn_before_exit(true);
        popup(QStringLiteral("close confirmation"));
        closeAll();

        m_app->chooser()->open(new FolderChooser(m_folder.path(), false, {}, [this] { m_app->chooser()->close(); }, m_app));
        settle();
        // The temporary folder is empty, so this path does not exist, and the chooser is measured
        // after being given such a path.
        m_app->chooser()->folderchooser()->open_typed_path(m_folder.path() + QStringLiteral("/nowhere"));
        popup(QStringLiteral("folder chooser"));
        closeAll();

        m_app->screens()->on_menu_goto();
        popup(QStringLiteral("date picker"));
        // closeAll() empties the stack and closes the chooser and the drawer; the picker gets
        // Escape here.
        QTest::keyClick(m_window, Qt::Key_Escape);
        settle();

        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // Every category's bar against the day's background: 3:1 by its own colour or by the
    // outline it gets, on the month and in the Event List.
    void categoryBarsStandOut_data() { themes_data(); }
    void categoryBarsStandOut()
    {
        QFETCH(bool, dark);
        setTheme(dark);
        m_app->screens()->on_goto_date(QDate(2026, 1, 14));
        settle();
        QStringList failures;
        int checked = 0;
        const auto check = [&](QQuickItem *bar, const QString &what) {
            const QPointF centre = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2));
            const QColor background = backgroundUnder(bar, centre);
            const QColor fill = bar->property("color").value<QColor>();
            // border is a grouped property: its value is an object with a width and a colour of
            // its own.
            QObject *border = bar->property("border").value<QObject *>();
            // From a width of 1 the outline is what has to stand out, and its colour is measured
            // in place of the fill.
            const bool outlined = border->property("width").toDouble() >= 1;
            const double ratio = contrast(outlined ? border->property("color").value<QColor>() : fill, background);
            if (ratio < ThemePalette::markContrast)
                failures << QStringLiteral("%1: %2%3 on %4 is %5:1")
                                .arg(what, fill.name(QColor::HexArgb), outlined ? QStringLiteral(" outlined") : QString(),
                                     background.name())
                                .arg(ratio, 0, 'f', 2);
            // An outline only where the colour itself does not stand out.
            if (outlined != (contrast(fill, background) < ThemePalette::markContrast))
                failures << what + QStringLiteral(": outline where none is needed, or none where one is");
            ++checked;
        };
        for (int day = 1; day <= 30; ++day) {
            // The cell index depends on the month on view, which was set to January 2026 above.
            // The label's name joins that index with 0 for the first label of the cell.
            const int cell = m_app->monthgui()->viewdate().day_to_index(day);
            QQuickItem *label = nullptr;
            QTRY_VERIFY((label = item(QStringLiteral("eventlabel%1_0").arg(cell))) != nullptr);
            check(label->findChild<QQuickItem *>(QStringLiteral("eventbar")), QString::fromLatin1(kCategories[day - 1]));

            EventListDialog::open(m_app->monthgui(), Edate(1, day, 2026));
            settle();
            // Each of these days has one event, so the name finds one bar. The list is closed at
            // the end of each round, or the next lookup could find the bar of the day before.
            QQuickItem *listBar = item(QStringLiteral("listeventbar"));
            QVERIFY(listBar);
            check(listBar, QStringLiteral("list ") + QLatin1String(kCategories[day - 1]));
            closeAll();
        }
        // Thirty days with two bars each, one in the grid and one in the list. A bar that was
        // never reached would otherwise go unnoticed.
        QCOMPARE(checked, 60);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    // The rule itself: the outline reaches 3:1 and keeps the hue where it can.
    void outlineRule_data()
    {
        QTest::addColumn<QColor>("mark");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("outlined");
        const QColor darkBg(0x12, 0x12, 0x12);
        const QColor lightBg(0xfa, 0xfa, 0xfa);
        QTest::newRow("navy on Dark") << QColor("navy") << darkBg << true;
        QTest::newRow("maroon on Dark") << QColor("maroon") << darkBg << true;
        QTest::newRow("yellow on Light") << QColor("yellow") << lightBg << true;
        QTest::newRow("bisque on Light") << QColor("bisque") << lightBg << true;
        // By the WCAG formula full red on #121212 reaches about 4.7:1. At half opacity it blends
        // to about #890909 and falls to about 1.9:1, so here it needs the outline that the plain
        // red row does not.
        QTest::newRow("half-clear red on Dark") << QColor(255, 0, 0, 128) << darkBg << true;
        QTest::newRow("red on Dark") << QColor("red") << darkBg << false;
        QTest::newRow("navy on Light") << QColor("navy") << lightBg << false;
    }

    void outlineRule()
    {
        QFETCH(QColor, mark);
        QFETCH(QColor, background);
        QFETCH(bool, outlined);
        const QColor outline = ThemePalette::outlineFor(mark, background);
        // A fully clear colour from outlineFor() means that no outline is to be drawn.
        QCOMPARE(outline.alpha() > 0, outlined);
        if (outlined) {
            // With the limit for marks at 3:1, the two checks together want a ratio from 3 to just
            // under 4.05. A plain white or black outline would often pass the first and fail the
            // second, because it gives up more of the hue than needed.
            QVERIFY(contrast(outline, background) >= ThemePalette::markContrast);
            // Just far enough: a tenth less of the way would not do.
            QVERIFY(contrast(outline, background) < ThemePalette::markContrast * 1.35);
        }
    }
};

QTEST_MAIN(TestContrast)
#include "tst_contrast.moc"
