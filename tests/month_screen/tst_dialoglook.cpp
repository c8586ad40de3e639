// What the dialogs show, read from the real window (offscreen) in both themes: the contrast of
// the main buttons' captions and of the category menu's names with the colours actually drawn,
// where the menu opens, the dim behind stacked popups, the finished busy image, and names from
// outside shown as plain text.
#include "app/compose.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/eventdialogs.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"

#include <QGuiApplication>
#include <QImage>
#include <QWheelEvent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cmath>
#include <functional>

// Opens the program's dialogs in one real window, finds their QML items by objectName and reads
// colours, geometry and state back from them. The program is started once, and the tests share its
// window, calendar tables and theme. A test therefore sets the theme or size it depends on, and
// cleanup() empties the popup stack before the next one starts. Dialogs are mostly opened through
// the C++ side, while menus are worked with mouse, wheel and keys. Popups build their items and
// animate after the call that opens them, so lookups and state checks poll until the expected
// state is reached.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// Turns one sRGB channel, 0 to 1, into linear light as WCAG defines it. 0 stays 0 and 1 stays 1,
// but 0.5 comes out near 0.21, so averaging the raw values would overrate mid tones.
double channel(double v)
{
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored here: a colour
// with opacity has to go through over() first.
double luminance(const QColor &c)
{
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// A colour with opacity as it shows over an opaque one.
QColor over(const QColor &top, const QColor &below)
{
    // Plain alpha blending with an opaque result. Half-opaque red (alpha 128) over white keeps red
    // at 1 and leaves green and blue at about 0.5. The alpha of `below` is not read, so it must be
    // opaque.
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + below.redF() * (1 - a)), float(top.greenF() * a + below.greenF() * (1 - a)),
                            float(top.blueF() * a + below.blueF() * (1 - a)));
}

// WCAG contrast ratio of text over its background.
double contrast(const QColor &text, const QColor &background)
{
    // The text is blended first, because a translucent caption has less contrast than its own
    // colour suggests. Taking the larger luminance on top makes light-on-dark and dark-on-light
    // alike: black on white gives 1.05 / 0.05 = 21, equal colours give 1.
    const double a = luminance(over(text, background));
    const double b = luminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Every item under `root`, in the visual tree.
QList<QQuickItem *> descendants(QQuickItem *root)
{
    // Depth first, a parent ahead of its children; `root` itself is not in the list.
    QList<QQuickItem *> out;
    for (QQuickItem *child : root->childItems())
        out << child << descendants(child);
    return out;
}

// Reads a colour through the property system, since the item types are QML ones. A null object, or
// one without that property, gives an invalid QColor instead of an error.
QColor colorOf(const QObject *o, const char *property = "color")
{
    return o ? o->property(property).value<QColor>() : QColor();
}

// Thirty categories, so that the menu cannot show them all at once; one written with opacity.
const char *const kCategories[] = {"#ff000080", "black", "white", "yellow", "lime", "cyan", "blue", "purple", "navy",
                                   "red", "green", "orange", "pink", "brown", "gray", "teal", "olive", "maroon",
                                   "silver", "gold", "coral", "khaki", "plum", "tan", "orchid", "salmon", "indigo",
                                   "violet", "crimson", "aqua"};

} // namespace

class TestDialogLook : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    // Borrowed from m_fx, which owns the program; set in initTestCase().
    Composition *m_app = nullptr;
    QQuickWindow *m_window = nullptr;

    // The polling checks below take a null result as "not there yet".
    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItemInWindow(m_window, name); }
    // Scene coordinates take in the offsets of all parents, so a menu, its field and the window
    // can be compared directly.
    [[nodiscard]] static QRectF sceneRect(const QQuickItem *it)
    {
        return it->mapRectToScene(QRectF(0, 0, it->width(), it->height()));
    }
    void click(const QString &name)
    {
        // The lookup sits inside the polled condition and is repeated until the item exists. A
        // failed check returns from this helper alone; the calling test runs on and stops at its
        // own next check.
        QQuickItem *it = nullptr;
        QTRY_VERIFY2((it = item(name)) != nullptr, qPrintable(name));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, sceneRect(it).center().toPoint());
    }
    void setTheme(bool dark)
    {
        // The same call serves both directions, so it is made just when the present theme is not
        // the wanted one. Without the test, asking for Dark twice could end in Light.
        if (m_app->theme()->dark() != dark)
            m_app->screens()->on_theme(QStringLiteral("settingsscreen"), false);
        QVERIFY(waitForFrame(m_window));
    }
    void closeAll()
    {
        // Works from the top down and ends when the stack is empty, so it relies on
        // dismiss_popup() taking the top entry off each time.
        while (!m_app->popupStack()->empty())
            m_app->popups()->dismiss_popup(m_app->popupStack()->top()->body);
    }
    // The popup that shows `it`.
    [[nodiscard]] static QObject *popupOf(QQuickItem *it)
    {
        // A popup is not a visual item. Its on-screen item has the popup as QObject parent, so the
        // walk climbs the visual parents and looks at the QObject parent at each step. The type is
        // matched by class name because QQuickPopup is private to Qt. Null means the item is in no
        // popup.
        for (; it; it = it->parentItem())
            if (it->parent() && it->parent()->inherits("QQuickPopup"))
                return it->parent();
        return nullptr;
    }
    // The popups that show an item of that name, bottom first.
    [[nodiscard]] QList<QObject *> popupsShowing(const QString &name) const
    {
        QList<QObject *> out;
        QQuickItem *root = m_window->contentItem();
        // Climbs to the topmost item, so that popups hung outside the content item are searched as
        // well.
        while (root->parentItem())
            root = root->parentItem();
        // A std::function, because the visitor calls itself. isVisible() is also false under a
        // hidden parent, which leaves out closed popups. An item that matches outside any popup
        // adds a null entry.
        const std::function<void(QQuickItem *)> visit = [&](QQuickItem *under) {
            if (under->objectName() == name && under->isVisible())
                out << popupOf(under);
            for (QQuickItem *child : under->childItems())
                visit(child);
        };
        visit(root);
        return out;
    }
    // The opaque colour behind a popup's content.
    [[nodiscard]] static QColor popupBackground(QObject *popup)
    {
        auto *background = popup ? popup->property("background").value<QQuickItem *>() : nullptr;
        return colorOf(background);
    }

private slots:
    void initTestCase()
    {
        // Builds a JSON object in which each category's name is also its colour, as in "black":
        // "black", "white": "white". The comma goes in front of an entry, so the first one gets
        // none.
        QByteArray categories;
        for (const char *name : kCategories)
            categories += QByteArray(categories.isEmpty() ? "" : ", ") + "\"" + name + "\": \"" + name + "\"";
        QVERIFY(m_fx.start("{\"categorycolors\": {" + categories + "}}"));
        m_app = m_fx.app.get();
        m_window = m_app->window();
        m_window->resize(900, 720);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The first test gets no cleanup() before it, so popups opened at startup are closed here.
        closeAll();
        parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:u1\r\n"
                        "DTSTAMP:20250101T000000Z\r\nDTSTART;VALUE=DATE:20260105\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
                        "END:VCALENDAR\r\n",
                        QStringLiteral("<b>home</b>.ics"), m_fx.tables);
        m_app->screens()->on_goto_date(QDate(2026, 1, 5));
    }

    // Qt Test runs this after each data row too, and also after a failed one, so a dialog left
    // open does not cover the next row's.
    void cleanup() { closeAll(); }

    // Shared by the tests that run once per theme. Qt Test does not run a slot ending in _data as
    // a test of its own.
    void themes_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("Dark") << true;
        QTest::newRow("Light") << false;
    }

    // The main action of each dialog: its caption over its own background reads at 4.5:1.
    void mainButtonsAreReadable_data() { themes_data(); }
    void mainButtonsAreReadable()
    {
        // The three dialogs are opened on top of one another and stay open, so one loop at the end
        // can measure all their buttons.
        QFETCH(bool, dark);
        setTheme(dark);
        m_app->popups()->info_message(QStringLiteral("Hello"));
        QTRY_VERIFY(item(QStringLiteral("infoclose")));
        const DialogBody *busy = m_app->popups()->postBusyPopup(QStringLiteral("loading"), m_app->storage()->folderDisplayText());
        QTRY_VERIFY(item(QStringLiteral("busyokay")));
        m_app->popups()->finalizeBusyPopup(const_cast<DialogBody *>(busy));
        DayEvents *day = m_fx.tables.events.find(Edate(1, 5, 2026));
        // Both lookups are dereferenced directly; they rely on the event with UID u1 that
        // initTestCase() put on 5 January.
        QVERIFY(EditEventDialog::open(m_app->monthgui(), Edate(1, 5, 2026), *day->find(QStringLiteral("<b>home</b>.ics"), QStringLiteral("u1"))));
        QTRY_VERIFY(item(QStringLiteral("update")));
        for (const QString &name : {QStringLiteral("infoclose"), QStringLiteral("busyokay"), QStringLiteral("update")}) {
            QQuickItem *button = item(name);
            QVERIFY2(button, qPrintable(name));
            // Waits for the button to be usable, so that a disabled look is not what gets
            // measured.
            QTRY_VERIFY(button->isEnabled());
            const QColor background = colorOf(button->property("background").value<QQuickItem *>());
            const QColor caption = colorOf(button->property("contentItem").value<QQuickItem *>());
            // Checked before the alpha, since an invalid QColor also reports itself as opaque and
            // would be measured as black.
            QVERIFY(background.isValid() && caption.isValid());
            QVERIFY2(background.alpha() == 255, qPrintable(name));
            // contrast() does not blend the background with what lies under it, so the figure
            // holds just because the background was found opaque above.
            const double ratio = contrast(caption, background);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                 .arg(name, caption.name(QColor::HexArgb), background.name())
                                                 .arg(ratio, 0, 'f', 2)));
        }
    }

    // Each category shows as its name in the menu's text colour beside a swatch of its bar's
    // colour; the menu opens under its field, stays in the window, scrolls within itself, and
    // "(none)" is in view without scrolling.
    void categoryMenuIsReadableAndInReach_data() { themes_data(); }
    void categoryMenuIsReadableAndInReach()
    {
        QFETCH(bool, dark);
        setTheme(dark);
        auto *add = AddEventDialog::open(m_app->monthgui(), Edate(1, 14, 2026));
        QVERIFY(add);
        add->setCategory(QStringLiteral("yellow"));
        // Once the dialog stands still.
        QTRY_COMPARE(popupsShowing(QStringLiteral("EventDialog")).size(), 1);
        // A popup's `opened` turns true after its enter transition. A click aimed earlier could
        // miss a field that is still moving.
        QTRY_VERIFY(popupsShowing(QStringLiteral("EventDialog")).constFirst()->property("opened").toBool());
        click(QStringLiteral("category"));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = item(QStringLiteral("categorymenulist"))) != nullptr);
        // The list lies in the popup's content item, and that in the popup's own item, hence two
        // steps up. The name check below catches a change in this nesting.
        QQuickItem *popupItem = list->parentItem()->parentItem();
        QObject *menu = popupItem->parent();
        QVERIFY(menu && menu->objectName() == QLatin1String("categorymenu"));
        QTRY_VERIFY(menu->property("opened").toBool());
        const QColor menuBackground = popupBackground(menu);
        QCOMPARE(menuBackground.alpha(), 255);

        const QRectF field = sceneRect(item(QStringLiteral("category")));
        const QRectF menuRect = sceneRect(popupItem);
        // Below the field or above it are both accepted, with one pixel for rounding. With a field
        // from 300 to 340, a menu starting at 339 or ending at 301 passes.
        QVERIFY2(menuRect.top() >= field.bottom() - 1 || menuRect.bottom() <= field.top() + 1,
                 qPrintable(QStringLiteral("the menu opens beside its field, not over it: menu %1..%2, field %3..%4")
                                .arg(menuRect.top()).arg(menuRect.bottom()).arg(field.top()).arg(field.bottom())));
        QVERIFY(QRectF(0, 0, m_window->width(), m_window->height()).contains(menuRect));
        QVERIFY(list->property("contentHeight").toDouble() > list->height());   // it scrolls
        // Looked up before the loop below scrolls the list, so this is the menu as it opens.
        QQuickItem *none = item(QStringLiteral("categoryitem_(none)"));
        QVERIFY(none);
        QVERIFY(menuRect.contains(sceneRect(none)));

        int checked = 0;
        for (const char *name : kCategories) {
            // A list view makes items just for the rows near its view, so the row is brought there
            // first; 0 is ListView.Beginning. `checked` doubles as the row number, which needs the
            // menu to keep the order of kCategories.
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, checked), Q_ARG(int, 0));
            QQuickItem *entry = nullptr;
            QTRY_VERIFY((entry = item(QStringLiteral("categoryitem_") + QLatin1String(name))) != nullptr);
            QQuickItem *label = nullptr;
            QQuickItem *swatch = nullptr;
            for (QQuickItem *t : descendants(entry)) {
                if (t->objectName() == QLatin1String("swatch"))
                    swatch = t;
                if (t->property("text").toString() == QLatin1String(name) && t->inherits("QQuickText"))
                    label = t;
            }
            QVERIFY2(label, name);
            const double ratio = contrast(colorOf(label), menuBackground);
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(name)).arg(ratio, 0, 'f', 2)));
            QVERIFY2(swatch && swatch->isVisible(), name);
            // The swatch is the bar's colour: opacity last in eight hex digits.
            QCOMPARE(colorOf(swatch).rgba(), add->colorize.pick_border_color(QString(), QLatin1String(name)).rgba());
            ++checked;
        }
        // QColor itself reads eight digits with alpha first and would make this an opaque dark
        // blue. Read with opacity last, ff 00 00 80 is red 255 with alpha 128.
        QCOMPARE(add->colorize.pick_border_color(QString(), QStringLiteral("#ff000080")), QColor(255, 0, 0, 128));
        // A pick sets the field.
        click(QStringLiteral("categoryitem_(none)"));
        QTRY_COMPARE(add->category(), QString());
    }

    // The category and calendar menus at 1280 x 800 and 400 x 800: inside the window, clear of
    // the dialog's buttons, eight entries or more in view, opened scrolled to the field's value
    // with it marked and in focus; the wheel scrolls them.
    void menusFitAndScroll_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        // Four rows for each size. The values lie near the start, near the end and in the middle
        // of their lists, and the empty one stands for "(none)".
        for (const QSize size : {QSize(1280, 800), QSize(400, 800)}) {
            const QByteArray at = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
            QTest::addRow("%s, category near the top", at.constData()) << size << "category" << "yellow";
            QTest::addRow("%s, category near the end", at.constData()) << size << "category" << "violet";
            QTest::addRow("%s, no category", at.constData()) << size << "category" << "";
            QTest::addRow("%s, calendar", at.constData()) << size << "calendar" << "cal09.ics";
        }
    }

    void menusFitAndScroll()
    {
        QFETCH(QSize, size);
        QFETCH(QString, field);
        QFETCH(QString, value);
        // The tables are shared by the data rows, so the calendars cal01.ics to cal14.ics are
        // added by the first row and found in place by the later ones.
        for (int n = 1; n <= 14; ++n)
            if (!m_fx.tables.calendars.contains(QStringLiteral("cal%1.ics").arg(n, 2, 10, QLatin1Char('0'))))
                parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nEND:VCALENDAR\r\n",
                                QStringLiteral("cal%1.ics").arg(n, 2, 10, QLatin1Char('0')), m_fx.tables);
        // Resized before the dialog opens, so that dialog and menu are laid out for this size from
        // the start.
        m_window->resize(size);
        QVERIFY(waitForFrame(m_window));
        auto *add = AddEventDialog::open(m_app->monthgui(), Edate(1, 14, 2026));
        QVERIFY(add);
        if (field == QLatin1String("category"))
            add->setCategory(value);
        else
            add->setCalendar(value);
        QTRY_COMPARE(popupsShowing(QStringLiteral("EventDialog")).size(), 1);
        QTRY_VERIFY(popupsShowing(QStringLiteral("EventDialog")).constFirst()->property("opened").toBool());
        click(field);
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = item(field + QStringLiteral("menulist"))) != nullptr);
        QObject *menu = list->parentItem()->parentItem()->parent();
        QTRY_VERIFY(menu->property("opened").toBool());
        QVERIFY(waitForFrame(m_window));
        const QRectF menuRect = sceneRect(list->parentItem()->parentItem());
        const QRectF fieldRect = sceneRect(item(field));
        const QRectF buttons = sceneRect(item(QStringLiteral("buttons")));
        const QString where = QStringLiteral("menu %1,%2 %3x%4; field %5..%6; buttons from %7")
                                  .arg(menuRect.x()).arg(menuRect.y()).arg(menuRect.width()).arg(menuRect.height())
                                  .arg(fieldRect.top()).arg(fieldRect.bottom()).arg(buttons.top());
        QVERIFY2(QRectF(0, 0, m_window->width(), m_window->height()).contains(menuRect), qPrintable(where));
        QVERIFY2(!menuRect.intersects(buttons), qPrintable(where));
        QVERIFY2(menuRect.top() >= fieldRect.bottom() - 1 || menuRect.bottom() <= fieldRect.top() + 1, qPrintable(where));

        // Entries wholly in view.
        const QString prefix = field + QStringLiteral("item_");
        const QRectF view = sceneRect(list);
        int inView = 0;
        // Rows just outside the view can exist and count as visible though the list clips them, so
        // their rectangles are tested. "(none)" is measured against the whole menu, the others
        // against the list. Half a pixel of slack allows for fractional positions.
        for (QQuickItem *it : descendants(list->parentItem()->parentItem()))
            if (it->objectName().startsWith(prefix) && it->isVisible() &&
                (it->objectName() == prefix + QStringLiteral("(none)") ? menuRect : view).adjusted(-0.5, -0.5, 0.5, 0.5)
                    .contains(sceneRect(it)))
                ++inView;
        QVERIFY2(inView >= 8, qPrintable(QStringLiteral("%1 in view; %2").arg(inView).arg(where)));

        // The value, in view, marked and in focus.
        const QString shownValue = value.isEmpty() ? QStringLiteral("(none)") : value;
        QQuickItem *entry = item(prefix + shownValue);
        QVERIFY2(entry, qPrintable(shownValue));
        QVERIFY(menuRect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(sceneRect(entry)));
        QVERIFY(entry->property("isCurrent").toBool());
        QCOMPARE(m_window->activeFocusItem(), entry);
        // Counted over the whole menu: a second mark left on another entry would fail as well as
        // no mark at all.
        int marked = 0;
        for (QQuickItem *it : descendants(list->parentItem()->parentItem()))
            marked += it->objectName() == QLatin1String("currentmark") && it->isVisible() ? 1 : 0;
        QCOMPARE(marked, 1);

        // The wheel scrolls the list (up where it can, else down).
        if (list->property("contentHeight").toDouble() > list->height()) {
            const double before = list->property("contentY").toDouble();
            // A list at its very top cannot move up, so the direction depends on where it opened.
            // originY is subtracted because a list view's content need not start at 0.
            const bool up = before > list->property("originY").toDouble() + 1;
            const QPointF centre = view.center();
            // 120 is one notch of a common wheel. A positive angle scrolls up, which makes
            // contentY smaller.
            QWheelEvent wheel(centre, m_window->mapToGlobal(centre), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(m_window, &wheel);
            QTRY_VERIFY(up ? list->property("contentY").toDouble() < before : list->property("contentY").toDouble() > before);
            QVERIFY(menu->property("opened").toBool());
        }
        QTest::keyClick(m_window, Qt::Key_Escape);
        // `visible` stays true until the exit transition is over, so the window gets its usual
        // size back with no menu left on it.
        QTRY_VERIFY(!menu->property("visible").toBool());
        m_window->resize(900, 720);
        QVERIFY(waitForFrame(m_window));
    }

    // Two popups, one above the other, over the Dark theme's month: what shows of the month
    // beside them stays dark.
    void stackedPopupsKeepTheDarkThemeDark()
    {
        setTheme(true);
        // Six pixels in from the bottom left corner, where the month shows and no dialog reaches.
        const QPoint corner(6, m_window->height() - 6);
        m_app->popups()->info_message(QStringLiteral("First"));
        m_app->popups()->info_message(QStringLiteral("Second"));
        QTRY_COMPARE(popupsShowing(QStringLiteral("InfoDialog")).size(), 2);
        for (QObject *popup : popupsShowing(QStringLiteral("InfoDialog")))
            QTRY_VERIFY(popup && popup->property("opened").toBool());
        // The dims fade in: wait until two frames in a row agree.
        QRgb previous = 0;
        // The two start values differ, and 1 is no opaque pixel, so the first grab cannot match.
        // At least two real frames have to agree before the wait ends.
        QRgb now = 1;
        QTRY_VERIFY((previous = now, waitForFrame(m_window), now = m_window->grabWindow().pixel(corner), now == previous));
        const QColor shown = QColor::fromRgb(now);
        // The limit of 0.03 lies between the greys #303030 (about 0.0296) and #313131 (about
        // 0.0307).
        QVERIFY2(luminance(shown) < 0.03, qPrintable(shown.name()));
    }

    // The finished busy popup's image stands upright.
    void finishedBusyImageIsUpright()
    {
        DialogBody *busy = m_app->popups()->postBusyPopup(QStringLiteral("loading"), m_app->storage()->folderDisplayText());
        QQuickItem *image = nullptr;
        QTRY_VERIFY((image = item(QStringLiteral("busyimage"))) != nullptr);
        // Let it turn for a while.
        for (int frame = 0; frame < 12; ++frame)
            QVERIFY(waitForFrame(m_window));
        m_app->popups()->finalizeBusyPopup(busy);
        QTRY_COMPARE(image->rotation(), 0.0);
        // One reading of 0 could be a turning image passing through upright. After three more
        // frames it must still be 0.
        for (int frame = 0; frame < 3; ++frame)
            QVERIFY(waitForFrame(m_window));
        QCOMPARE(image->rotation(), 0.0);
    }

    // A calendar file named like markup shows its name as written.
    void calendarNamesArePlainText()
    {
        auto *add = AddEventDialog::open(m_app->monthgui(), Edate(1, 14, 2026));
        QVERIFY(add);
        click(QStringLiteral("calendar"));
        const QString name = QStringLiteral("<b>home</b>.ics");
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = item(QStringLiteral("calendaritem_") + name)) != nullptr);
        int shown = 0;
        for (QQuickItem *t : descendants(entry)) {
            if (t->inherits("QQuickText") && t->property("text").toString() == name) {
                // The `text` property returns the raw string even when it is drawn as rich text,
                // so equal text proves nothing by itself. The format is what keeps <b> from being
                // read as a tag.
                QCOMPARE(t->property("textFormat").toInt(), int(Qt::PlainText));
                ++shown;
            }
        }
        // Without this the test would pass when no label matched and the loop compared nothing.
        QVERIFY(shown > 0);
        click(QStringLiteral("calendaritem_") + name);
        QTRY_COMPARE(add->calendar(), name);
    }
};

// Makes the application object and runs the slots. The .moc include must follow because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestDialogLook)
#include "tst_dialoglook.moc"
