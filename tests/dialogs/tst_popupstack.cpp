// The popup stack's dismiss rule, and the message popups built on it.
#include "app/compose.h"
#include "calendar_storage/storage.h"
#include "calendar_storage/tables.h"
#include "dialogs/popupstack.h"
#include "settings/settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Pulls the statically linked QML module into this executable, so that its types can be found when
// the program under test builds its interface.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;

// The first three tests drive a bare PopupStack. The others compose the whole program on a
// temporary folder and tables of their own, build it, and then go through its popup service.
// Popups from postPopup and postBusyPopup are on the stack when the call returns, while
// info_message only queues its popup, so tests of it must let the event loop run before they look.
// Button presses are imitated by triggering a body's handler by name.
class TestPopupStack : public QObject
{
    Q_OBJECT

    static Popup makePopup(const QString &title, DialogBody *body) { return Popup{title, body, 0.9, 0.8, false}; }

private slots:
    void emptyStackIgnoresEverything()
    {
        // With nothing on the stack, pop and dismiss report false, top gives null and open does
        // nothing. Callers can therefore try to dismiss without first checking whether a popup is
        // there.
        PopupStack stack;
        QVERIFY(stack.empty());
        QVERIFY(!stack.pop());
        QCOMPARE(stack.top(), nullptr);
        stack.open();
        DialogBody stray(DialogBody::InfoDialog);
        QVERIFY(!stack.dismiss(&stray));
        QVERIFY(!stack.dismiss(nullptr));
    }

    void pushDoesNotShowOpenShowsTop()
    {
        PopupStack stack;
        stack.push(makePopup(QStringLiteral("A"), new DialogBody(DialogBody::InfoDialog)));
        // Pushing only places the popup; a separate open call marks the top one as shown.
        QVERIFY(!stack.top()->opened);
        stack.open();
        QVERIFY(stack.top()->opened);
        // The model role must agree with the popup's own field, as views read the role.
        QCOMPARE(stack.data(stack.index(0), PopupStack::OpenedRole).toBool(), true);
    }

    void dismissClosesOnlyTheTopWithThatBody()
    {
        PopupStack stack;
        auto *lower = new DialogBody(DialogBody::InfoDialog);
        auto *upper = new DialogBody(DialogBody::ConfirmDialog);
        stack.push(makePopup(QStringLiteral("lower"), lower));
        stack.open();
        stack.push(makePopup(QStringLiteral("upper"), upper));
        stack.open();

        // A body further down is refused, not dug out, so dismissing never disturbs the popup
        // above it.
        QVERIFY(!stack.dismiss(lower));          // not on top: nothing happens
        QCOMPARE(stack.count(), 2);
        QVERIFY(stack.dismiss(upper));
        QCOMPARE(stack.count(), 1);
        QVERIFY(!stack.dismiss(upper));          // a doubled tap finds another top
        QCOMPARE(stack.count(), 1);
        QCOMPARE(stack.top()->title, QStringLiteral("lower"));
    }

    // A confirmation whose "yes" dismisses itself and the dialog beneath closes exactly those two.
    void confirmClosesTwoNotThree()
    {
        // The folder and the tables are declared before the program because locals are destroyed
        // in reverse order: the program has to go while both still exist.
        QTemporaryDir priv;
        CalendarTables tables;
        const auto program = compose(AppFolders{QStringLiteral("."), priv.path()}, tables);
        Composition &app = *program;
        QVERIFY(app.velmora().build());
        // This popup has no part in the confirmation. It is there to show that a doubled tap
        // doesn't close one popup too many.
        auto *bottom = app.popups()->postPopup(QStringLiteral("bottom"), new DialogBody(DialogBody::InfoDialog));
        auto *dialog = app.popups()->postPopup(QStringLiteral("Edit Event"), new DialogBody(QStringLiteral("EditEvent")));
        auto *confirm = new DialogBody(DialogBody::ConfirmDialog);
        int actions = 0;
        confirm->setHandler(QStringLiteral("onyes"), [&](DialogBody *b) {
            // The order and the && both matter. The confirmation is on top, so it must go first to
            // make the dialog the top one. On a second tap its own dismiss fails, which ends the
            // expression before the dialog is tried and before the action counts again.
            if (app.popups()->dismiss_popup(b) && app.popups()->dismiss_popup(dialog))
                ++actions;
        });
        app.popups()->postPopup(QStringLiteral("Confirm Event Delete"), confirm);
        QCOMPARE(app.popupStack()->count(), 3);

        confirm->trigger(QStringLiteral("onyes"));
        // The first trigger takes the count from 3 to 1; this one must leave it at 1 and the
        // action at one run.
        confirm->trigger(QStringLiteral("onyes"));   // the doubled tap
        QCOMPARE(app.popupStack()->count(), 1);
        QCOMPARE(app.popupStack()->top()->body.data(), bottom);
        QCOMPARE(actions, 1);
    }

    // The rows sit on both sides of two limits. More than 3 line breaks raises the height from 0.5
    // to 0.8, and more than 30 characters raises the width from 0.8 to 0.9. The two are decided
    // independently, as the last row shows.
    void infoSizing_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        const QString line30(30, QLatin1Char('x'));
        QTest::newRow("short") << "Saved" << 0.8 << 0.5;
        QTest::newRow("3 breaks") << "a\nb\nc\nd" << 0.8 << 0.5;
        QTest::newRow("4 breaks") << "a\nb\nc\nd\ne" << 0.8 << 0.8;
        QTest::newRow("30 chars") << line30 << 0.8 << 0.5;
        QTest::newRow("31 chars") << line30 + QLatin1Char('y') << 0.9 << 0.5;
        // Only 28 letters would be seen, but the 7 characters of the tags bring the length to 35,
        // which is over 30.
        QTest::newRow("markup counts") << "[b]" + line30.left(28) + "[/b]" << 0.9 << 0.5;
        QTest::newRow("wide and tall") << "a\nb\nc\nd\n" + line30 + "zz" << 0.9 << 0.8;
    }
    void infoSizing()
    {
        QFETCH(QString, message);
        QFETCH(double, width);
        QFETCH(double, height);
        QTemporaryDir priv;
        CalendarTables tables;
        const auto program = compose(AppFolders{QStringLiteral("."), priv.path()}, tables);
        Composition &app = *program;
        QVERIFY(app.velmora().build());
        app.popups()->info_message(message);
        // Nothing may appear during the call itself. The popup comes from a later turn of the
        // event loop, which the next line runs while it waits.
        QCOMPARE(app.popupStack()->count(), 0);    // always posted
        QTRY_COMPARE(app.popupStack()->count(), 1);
        const Popup *popup = app.popupStack()->top();
        QCOMPARE(popup->title, QStringLiteral("Info"));
        QCOMPARE(popup->widthFraction, width);
        QCOMPARE(popup->heightFraction, height);
        QVERIFY(popup->opened);
    }

    void infoTextArrivesOneTurnLaterWithHeaders()
    {
        QTemporaryDir priv;
        CalendarTables tables;
        const auto program = compose(AppFolders{QStringLiteral("."), priv.path()}, tables);
        Composition &app = *program;
        QVERIFY(app.velmora().build());
        app.velmora().set_font_size(32);
        app.popups()->info_message(QStringLiteral("[H1]Title[/H1]"));
        QTRY_COMPARE(app.popupStack()->count(), 1);
        DialogBody *body = app.popupStack()->top()->body;
        // The popup comes up with its text still empty and gets it in a later turn. Code that
        // reads the message as soon as the popup exists would find nothing.
        QCOMPARE(body->message(), QString());
        // 32 * 1.25 = 40, in the header colour of the Dark theme, which the program starts with.
        QTRY_COMPARE(body->message(), QStringLiteral("[u][b][color=#90caf9][size=40]Title[/size][/color][/b][/u]"));
        // The colour is picked when a message is made, so a new message after the switch gets the
        // Light one.
        app.screens()->on_theme(QStringLiteral("theme"), false); // to Light
        app.popups()->info_message(QStringLiteral("[H1]Title[/H1]"));
        QTRY_COMPARE(app.popupStack()->count(), 2);
        QTRY_COMPARE(app.popupStack()->top()->body->message(),
                     QStringLiteral("[u][b][color=#1565c0][size=40]Title[/size][/color][/b][/u]"));
    }

    void messagesStackInOrderAndFollowUpRunsOnce()
    {
        QTemporaryDir priv;
        CalendarTables tables;
        const auto program = compose(AppFolders{QStringLiteral("."), priv.path()}, tables);
        Composition &app = *program;
        QVERIFY(app.velmora().build());
        int followUps = 0;
        app.popups()->info_message(QStringLiteral("first"), false, false, [&] { ++followUps; });
        app.popups()->info_message(QStringLiteral("second"));
        // Both popups must be there before the top is read: messages are stacked in the order they
        // were sent, so the second covers the first.
        QTRY_COMPARE(app.popupStack()->count(), 2);
        DialogBody *second = app.popupStack()->top()->body;
        QTRY_COMPARE(second->message(), QStringLiteral("second"));
        second->trigger(QStringLiteral("oncancel"));
        DialogBody *first = app.popupStack()->top()->body;
        QCOMPARE(first->message(), QStringLiteral("first"));
        first->trigger(QStringLiteral("oncancel"));
        // The popup is already gone by now, so this repeated press must neither run the follow-up
        // again nor close anything else.
        first->trigger(QStringLiteral("oncancel"));
        QCOMPARE(app.popupStack()->count(), 0);
        QCOMPARE(followUps, 1);
    }

    void busyPopupStaysUntilOkay()
    {
        QTemporaryDir priv;
        CalendarTables tables;
        const auto program = compose(AppFolders{QStringLiteral("."), priv.path()}, tables);
        Composition &app = *program;
        QVERIFY(app.velmora().build());
        app.settings()->setValue(QStringLiteral("calendarsfolder"), QStringLiteral("/home/me/Velmora"));
        // Unlike info_message, this puts the popup on the stack at once, and the returned body is
        // the handle needed to finish it later.
        DialogBody *blocker = app.popups()->postBusyPopup(QStringLiteral("saving"), app.storage()->folderDisplayText());
        QCOMPARE(app.popupStack()->top()->title, QStringLiteral("Busy Wait"));
        // Okay stays disabled while the work runs, so the user can't close the popup before
        // finalizeBusyPopup is called.
        QVERIFY(!blocker->okayEnabled());
        QVERIFY(blocker->animating());
        QCOMPARE(blocker->message(), QStringLiteral("[b]Please Wait...[/b]\n\nVelmora is busy saving your ICS calendar "
                                                    "files in:\n\n..../home/me/Velmora\n\nThis popup will update when "
                                                    "this operation finishes."));
        // Finishing changes the same popup in place: the count stays at 1, the text is replaced,
        // the animation stops and Okay is enabled. Closing it is left to the user.
        app.popups()->finalizeBusyPopup(blocker);
        QCOMPARE(app.popupStack()->count(), 1);
        QVERIFY(blocker->okayEnabled());
        QVERIFY(!blocker->animating());
        QCOMPARE(blocker->message(), QStringLiteral("Velmora has finished saving your ICS files in:\n\n..../home/me/"
                                                    "Velmora\n\nPlease press Okay to continue."));
        blocker->trigger(QStringLiteral("onokay"));
        QCOMPARE(app.popupStack()->count(), 0);
    }

    void popupColoursFollowTheTheme()
    {
        QTemporaryDir priv;
        CalendarTables tables;
        const auto program = compose(AppFolders{QStringLiteral("."), priv.path()}, tables);
        Composition &app = *program;
        QVERIFY(app.velmora().build());
        QVERIFY(app.theme()->dark());
        QCOMPARE(app.popups()->themeForPopup().backgroundColor, QString());
        app.screens()->on_theme(QStringLiteral("theme"), false);
        QCOMPARE(app.theme()->style(), QStringLiteral("Light"));
        QCOMPARE(app.popups()->themeForPopup().titleColor, QStringLiteral("black"));
        // Comparing as QColor accepts any spelling of white, such as "white" or "#ffffff".
        QCOMPARE(QColor(app.popups()->themeForPopup().backgroundColor), QColor(Qt::white));
    }
};

// Unlike the guiless main, this one creates a GUI application, which the program's QML interface
// needs.
QTEST_MAIN(TestPopupStack)
#include "tst_popupstack.moc"
