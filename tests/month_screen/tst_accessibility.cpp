// The accessibility tree that a screen reader reads, walked in process with the accessibility
// bridge on (run under a display and a session bus: see CMakeLists.txt): no icon-font glyph as
// a label, every container it announces named, a deleted event gone from the tree, and the
// read-only calendar and category fields not offered for typing.
#include "app/compose.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "common/common.h"
#include "month_screen/eventdialogs.h"
#include "month_screen/importevents.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"

#include <QAccessible>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>

// Brings the running window into one state after another and searches its accessibility tree in
// each. walk() does the visiting, faults() and names() collect from it, and checkTree() turns
// faults into a test failure. The test functions share one window and the two events loaded by
// initTestCase(), and Qt Test runs them in the order they are declared, so the event deleted in
// editDialogMenusAndFields() stays gone for those after it. cleanup() closes the dialogs of the
// stack between them.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

// Visits what a screen reader can reach: the shown part of the tree.
void walk(QAccessibleInterface *iface, const std::function<void(QAccessibleInterface *)> &visit, int depth = 0)
{
    // Returning here drops the whole subtree, so children of an invisible element are not visited
    // whatever they report themselves. The depth limit ends the recursion should the tree be very
    // deep or lead back into itself.
    if (!iface || !iface->isValid() || iface->state().invisible || depth > 80)
        return;
    visit(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), visit, depth + 1);
}

// Icon-font glyphs (the private-use area) and the drop-down triangle: pictures, not words.
bool hasGlyph(const QString &text)
{
    // One such character anywhere is enough, so a real word with a glyph beside it is reported
    // too. QChar holds one UTF-16 unit; the surrogates of higher code points lie below 0xe000 and
    // do not match.
    for (const QChar c : text)
        if ((c.unicode() >= 0xe000 && c.unicode() <= 0xf8ff) || c.unicode() == 0x25be)
            return true;
    return false;
}

// The roles that must have a name in faults(). Elements of other roles, such as buttons, are
// checked there for glyphs but may be nameless.
bool isContainer(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Pane:
    case QAccessible::Grouping:
    case QAccessible::List:
    case QAccessible::Dialog:
    case QAccessible::ToolBar:
    case QAccessible::LayeredPane:
    case QAccessible::PopupMenu:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::PageTabList:
    case QAccessible::Form:
        return true;
    default:
        return false;
    }
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    // Both pointers are borrowed: the fixture owns the program, and the window comes from it. They
    // are null until initTestCase() has run.
    Composition *m_app = nullptr;
    QQuickWindow *m_window = nullptr;

    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItemInWindow(m_window, name); }
    // Waits for the item to appear, then clicks its centre: an item 100 by 40 is hit at (50, 20)
    // of its own area, mapped to the scene. A failed wait leaves this helper but not the test that
    // called it, which goes on to its next line.
    void click(const QString &name)
    {
        QQuickItem *it = nullptr;
        QTRY_VERIFY2((it = item(name)) != nullptr, qPrintable(name));
        QTest::mouseClick(m_window, Qt::LeftButton, {},
                          it->mapToScene(QPointF(it->width() / 2, it->height() / 2)).toPoint());
    }
    // What a screen reader would find wrong in the tree as it stands.
    [[nodiscard]] QStringList faults() const
    {
        QStringList out;
        walk(QAccessible::queryAccessibleInterface(m_window), [&out](QAccessibleInterface *iface) {
            const QString name = iface->text(QAccessible::Name);
            // In hexadecimal, as Qt documents the role values: a push button reads 2b.
            const QString role = QString::number(int(iface->role()), 16);
            // The value is read as well as the name, because a field can have a proper name and
            // still hold a glyph as its content. An interface need not have a QObject behind it,
            // hence the null checks in the messages.
            if (hasGlyph(name) || hasGlyph(iface->text(QAccessible::Value)))
                out << QStringLiteral("glyph in role %1, %2").arg(role, iface->object() ? iface->object()->objectName() : QString());
            if (isContainer(iface->role()) && name.trimmed().isEmpty())
                out << QStringLiteral("unnamed container, role %1, %2 %3")
                           .arg(role, iface->object() ? QString::fromLatin1(iface->object()->metaObject()->className()) : QString(),
                                iface->object() ? iface->object()->objectName() : QString());
        });
        return out;
    }
    // QVERIFY2 returns from this function alone, so after a fault the calling test is marked as
    // failed but still runs through its other states.
    void checkTree() const
    {
        const QStringList found = faults();
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
    }
    // Repeated names are kept, in the order of the tree; settingsScreen() relies on that when it
    // counts captions.
    [[nodiscard]] QStringList names() const
    {
        QStringList out;
        walk(QAccessible::queryAccessibleInterface(m_window),
             [&out](QAccessibleInterface *iface) { out << iface->text(QAccessible::Name); });
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.start());
        m_app = m_fx.app.get();
        m_window = m_app->window();
        m_window->resize(900, 720);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // The bridge comes up once it has reached the accessibility bus.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(),
                                  "The accessibility bridge is off: run under a display and a session bus with "
                                  "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, as CTest does.", 15000);
        // Popups left from the start would be part of the tree in the first test, so the stack is
        // emptied first.
        while (!m_app->popupStack()->empty())
            m_app->popups()->dismiss_popup(m_app->popupStack()->top()->body);
        // Two events on the same day: one is deleted later, and the other stays to show that the
        // day's labels are still being read.
        parseOneIcsFile("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n"
                        "BEGIN:VEVENT\r\nUID:u1\r\nDTSTAMP:20250101T000000Z\r\nCREATED:20250101T000000Z\r\n"
                        "DTSTART;VALUE=DATE:20260105\r\nSUMMARY:Dentist\r\nEND:VEVENT\r\n"
                        "BEGIN:VEVENT\r\nUID:u2\r\nDTSTAMP:20250101T000000Z\r\nCREATED:20250102T000000Z\r\n"
                        "DTSTART;VALUE=DATE:20260105\r\nSUMMARY:Haircut appointment\r\nEND:VEVENT\r\n"
                        "END:VCALENDAR\r\n",
                        QStringLiteral("home.ics"), m_fx.tables);
        m_app->screens()->on_goto_date(QDate(2026, 1, 5));
        QVERIFY(waitForFrame(m_window));
    }

    // Qt Test calls this after each test function, and otherPopups() also calls it between its
    // popups. An empty stack does not yet mean that the dialog's items are gone from the window,
    // so their disappearance is awaited too.
    void cleanup()
    {
        while (!m_app->popupStack()->empty())
            m_app->popups()->dismiss_popup(m_app->popupStack()->top()->body);
        QTRY_VERIFY(!item(QStringLiteral("EventDialog")));
    }

    void monthScreen() { checkTree(); }

    void settingsScreen()
    {
        m_app->screens()->switch_to_screen(QStringLiteral("settings"));
        QTRY_VERIFY(item(QStringLiteral("settingssave")));
        QVERIFY(waitForFrame(m_window));
        checkTree();
        const QStringList found = names();
        // Each field is named by its caption, which also shows above it as a label.
        for (const QString caption : {"Color theme", "Font size", "Max backups", "Edit bubbles", "Repeating events",
                                     "Calendars folder"})
            QVERIFY2(found.count(caption) == 2, qPrintable(caption));
        QVERIFY(found.contains(QStringLiteral("Save")));
        QVERIFY(found.contains(QStringLiteral("Restore")));
        click(QStringLiteral("colortheme"));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = item(QStringLiteral("colorthememenulist"))) != nullptr);
        // The climb goes up two visual parents and then to the QObject parent. A popup is not an
        // item itself, so parentItem() alone would not reach the object that has the opened
        // property.
        QObject *menu = list->parentItem()->parentItem()->parent();
        QTRY_VERIFY(menu->property("opened").toBool());
        checkTree();
        click(QStringLiteral("themeitem_Dark"));
        // A popup stays visible until its closing transition has ended, so waiting for this keeps
        // a half-closed menu out of the next check.
        QTRY_VERIFY(!menu->property("visible").toBool());
        QVERIFY(m_app->theme()->dark());
        // cleanup() does not change the screen, so the month is brought back here for the tests
        // that follow.
        m_app->screens()->switch_to_screen(QStringLiteral("month"));
    }

    void editDialogMenusAndFields()
    {
        DayEvents *day = m_fx.tables.events.find(Edate(1, 5, 2026));
        // Edate takes month, day, year. The event is looked up by its file and its UID, the names
        // given to it in initTestCase().
        auto *edit = EditEventDialog::open(m_app->monthgui(), Edate(1, 5, 2026), *day->find(QStringLiteral("home.ics"), QStringLiteral("u2")));
        QVERIFY(edit);
        QTRY_VERIFY(item(QStringLiteral("category")));
        QVERIFY(waitForFrame(m_window));
        checkTree();
        // Chosen from a menu, never typed: not editable text.
        for (const QString &field : {QStringLiteral("calendar"), QStringLiteral("category")}) {
            // A reader can learn that a field accepts typing from its state or from the editable
            // text interface, so both are checked.
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(item(field));
            QVERIFY(iface);
            QVERIFY2(!iface->state().editable, qPrintable(field));
            QVERIFY2(iface->state().readOnly, qPrintable(field));
            QVERIFY2(!iface->editableTextInterface(), qPrintable(field));
        }
        click(QStringLiteral("category"));
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = item(QStringLiteral("categorymenulist"))) != nullptr);
        QObject *menu = list->parentItem()->parentItem()->parent();
        QTRY_VERIFY(menu->property("opened").toBool());
        checkTree();
        click(QStringLiteral("categoryitem_(none)"));
        QTRY_VERIFY(!menu->property("visible").toBool());

        // Delete it, the day's last: its label leaves the tree.
        QVERIFY(names().contains(QStringLiteral("Haircut appointment")));
        // This brings up the question; the deletion itself waits for the click on the yes button.
        edit->on_event_delete();
        click(QStringLiteral("confirmyes"));
        QTRY_VERIFY(m_app->popupStack()->empty());
        QVERIFY(waitForFrame(m_window));
        QTRY_VERIFY(!names().contains(QStringLiteral("Haircut appointment")));
        // The other event must still be found; otherwise an empty or unreadable tree would pass
        // for a successful deletion.
        QVERIFY(names().contains(QStringLiteral("Dentist")));
    }

    void otherPopups()
    {
        m_app->popups()->info_message(QStringLiteral("[b]Note[/b]\n\nSomething happened."));
        QTRY_VERIFY(item(QStringLiteral("infoclose")));
        checkTree();
        // Called by hand so that the next popup is checked alone, not on top of this one.
        cleanup();
        DialogBody *busy = m_app->popups()->postBusyPopup(QStringLiteral("loading"), m_app->storage()->folderDisplayText());
        // The busy popup is finished at once, and its okay button is awaited before the tree is
        // read.
        m_app->popups()->finalizeBusyPopup(busy);
        QTRY_VERIFY(item(QStringLiteral("busyokay")));
        checkTree();
        cleanup();
        QVERIFY(EventListDialog::open(m_app->monthgui(), Edate(1, 5, 2026)));
        QTRY_VERIFY(item(QStringLiteral("listadd")));
        checkTree();
        cleanup();
        QTemporaryDir downloads;
        const QString invite = downloads.filePath(QStringLiteral("invite.ics"));
        QVERIFY(writeFile(invite, "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Mailer//EN\r\nBEGIN:VEVENT\r\nUID:i1\r\n"
                                  "DTSTAMP:20260101T090000Z\r\nDTSTART;VALUE=DATE:20260109\r\nSUMMARY:Team dinner\r\n"
                                  "END:VEVENT\r\nEND:VCALENDAR\r\n"));
        QVERIFY(ImportEventsDialog::open(m_app->monthgui(), readImportFile(invite), {}, {}));
        QTRY_VERIFY(item(QStringLiteral("import")));
        QVERIFY(waitForFrame(m_window));
        checkTree();
        // Proves that a row of the import list is announced with its date and title together:
        // 20260109 and Team dinner become one name. On failure the message lists the names that
        // were found.
        QTRY_VERIFY2(names().contains(QStringLiteral("Jan 9, 2026 Team dinner")), qPrintable(names().join(QLatin1Char('|'))));
        cleanup();
        m_app->screens()->on_menu_goto();
        QTRY_VERIFY(item(QStringLiteral("gotopickerok")));
        checkTree();
        QTest::keyClick(m_window, Qt::Key_Escape);
        // cleanup() waits for EventDialog and not for the picker, so the picker's own button is
        // awaited here.
        QTRY_VERIFY(!item(QStringLiteral("gotopickerok")));
    }

    void drawer()
    {
        click(QStringLiteral("hbbutton"));
        auto *drawer = m_window->findChild<QObject *>(QStringLiteral("nav_drawer"));
        // A drawer's position runs from 0 to 1, so the tree is read when it has slid out
        // completely.
        QTRY_COMPARE(drawer->property("position").toDouble(), 1.0);
        checkTree();
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
