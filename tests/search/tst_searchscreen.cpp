// The search screen's wiring: Return in the term field searches, the lines show, and a tap on
// one opens its month on its day.
#include "app/velmora.h"
#include "calendar_storage/icsparse.h"
#include "calendar_storage/tables.h"
#include "search/searchgui.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

namespace {

QByteArray vevent(const QByteArray &uid, const QByteArray &day, const QByteArray &summary)
{
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250101T000000Z\r\nDTSTART;VALUE=DATE:" + day
        + "\r\nSUMMARY:" + summary + "\r\nEND:VEVENT\r\n";
}

QByteArray vcalendar(const QByteArray &events)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n" + events + "END:VCALENDAR\r\n";
}

} // namespace

class TestSearchScreen : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    QQuickWindow *m_window = nullptr;

    [[nodiscard]] QQuickItem *item(const QString &name) const { return findItemInWindow(m_window, name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.start());
        m_window = m_fx.showWindow();
        QVERIFY(m_window);
        parseOneIcsFile(vcalendar(vevent("a", "20260307", "Dentist") + vevent("b", "20251120", "dentist again")),
                        QStringLiteral("Work.ics"));
        parseOneIcsFile(vcalendar(vevent("c", "20260307", "Straße fegen")), QStringLiteral("Home.ics"));
        m_fx.app->switch_to_screen(QStringLiteral("search"));
        QTRY_VERIFY(item(QStringLiteral("searchfor")));
    }

    void returnSearchesAndTapOpensTheDay()
    {
        QQuickItem *field = item(QStringLiteral("searchfor"));
        field->forceActiveFocus();
        for (const char key : QByteArrayLiteral("DENTIST"))
            QTest::keyClick(m_window, key);
        QTest::keyClick(m_window, Qt::Key_Return);
        SearchGUI *search = m_fx.app->searchgui();
        QCOMPARE(search->resultslabel(), QStringLiteral("Matching Days: 2"));
        QTRY_VERIFY(item(QStringLiteral("searchresult_1")));
        QQuickItem *older = item(QStringLiteral("searchresult_1"));
        QCOMPARE(older->property("text").toString(), QStringLiteral("2025-Nov-20 (Work.ics)"));

        const QPointF centre = older->mapToScene(QPointF(older->width() / 2, older->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_COMPARE(m_fx.app->currentScreen(), QStringLiteral("month"));
        const auto &viewdate = m_fx.app->monthgui()->viewdate;
        QCOMPARE(QDate(viewdate.year(), viewdate.month(), viewdate.day()), QDate(2025, 11, 20));
    }

    void fieldMenuSetsTheField()
    {
        m_fx.app->switch_to_screen(QStringLiteral("search"));
        QTRY_VERIFY(item(QStringLiteral("searchin")));
        QQuickItem *searchin = item(QStringLiteral("searchin"));
        const QPointF centre = searchin->mapToScene(QPointF(searchin->width() / 2, searchin->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(item(QStringLiteral("searchinitem_Title")));
        QQuickItem *title = item(QStringLiteral("searchinitem_Title"));
        const QPointF at = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at.toPoint());
        QTRY_COMPARE(m_fx.app->searchgui()->searchin(), QStringLiteral("Title"));
    }
};

QTEST_MAIN(TestSearchScreen)
#include "tst_searchscreen.moc"
