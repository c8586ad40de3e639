// The Help screen: its text in labels of at most 20 lines, filled when first shown, and after a
// font-size or theme change refilled with the new header sizes or colour in the labels it
// already has.
#include "app/compose.h"
#include "support/appfixture.h"
#include "support/quicksupport.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;

class TestTextScreens : public QObject
{
    Q_OBJECT

    AppFixture m_fx;
    QQuickWindow *m_window = nullptr;

    [[nodiscard]] QList<QQuickItem *> helpLabels() const
    {
        QList<QQuickItem *> labels;
        if (QQuickItem *box = findItem(m_window->contentItem(), QStringLiteral("helptextbox"), false))
            for (QQuickItem *child : box->childItems())
                if (child->property("markup").isValid())
                    labels << child;
        return labels;
    }

private slots:
    void initTestCase()
    {
        QByteArray help = "[H1]Help[/H1]\n";
        for (int i = 2; i <= 45; ++i)
            help += "line " + QByteArray::number(i) + (i < 45 ? "\n" : "");
        AppTexts texts;
        texts.help = help;
        QVERIFY(m_fx.start({}, texts));
        m_window = m_fx.showWindow();
        QVERIFY(m_window);
    }

    void refillAfterFontChangeReusesLabels()
    {
        QVERIFY(helpLabels().isEmpty()); // not filled before the first visit
        m_fx.app->velmora().set_font_size(32);
        m_fx.app->screens()->on_menu_help(QStringLiteral("help"));
        QTRY_COMPARE(helpLabels().size(), 3);
        const QList<QQuickItem *> first = helpLabels();
        QVERIFY(first[0]->property("text").toString().contains(QLatin1String("font-size:40px")));
        QCOMPARE(first[0]->property("topPadding").toReal(), 10.0);
        QCOMPARE(first[2]->property("bottomPadding").toReal(), 10.0);
        QCOMPARE(first[1]->property("bottomPadding").toReal(), 0.0);

        m_fx.app->screens()->on_menu_switch_screen(QStringLiteral("month"));
        QVERIFY(runPostedWork()); // the menu notes its selection on the next turn
        m_fx.app->velmora().set_font_size(40);
        m_fx.app->screens()->on_menu_help(QStringLiteral("help"));
        QTRY_VERIFY(helpLabels().value(0) && helpLabels()[0]->property("text").toString().contains(QLatin1String("font-size:50px")));
        QCOMPARE(helpLabels(), first);
    }

    void refillAfterThemeChange()
    {
        auto firstLabelHolds = [this](const char *colour) {
            const QList<QQuickItem *> labels = helpLabels();
            return !labels.isEmpty() && labels[0]->property("text").toString().contains(QLatin1String(colour));
        };
        QVERIFY(m_fx.app->theme()->dark());
        m_fx.app->screens()->on_menu_help(QStringLiteral("help"));
        QTRY_VERIFY(firstLabelHolds("color:#90caf9"));
        const QList<QQuickItem *> labels = helpLabels();

        // Away from Help, a theme change leaves the text as it is until Help is shown again.
        m_fx.app->screens()->on_menu_switch_screen(QStringLiteral("month"));
        QVERIFY(runPostedWork());
        m_fx.app->screens()->on_theme(QStringLiteral("theme"), false);
        QVERIFY(runPostedWork());
        QVERIFY(!m_fx.app->texts()->help_text_set());
        QVERIFY(!m_fx.app->texts()->about_text_set());
        QVERIFY(firstLabelHolds("color:#90caf9"));
        m_fx.app->screens()->on_menu_help(QStringLiteral("help"));
        QTRY_VERIFY(firstLabelHolds("color:#1565c0"));
        QCOMPARE(helpLabels(), labels);

        // On Help itself, the shown text takes the new colour at once.
        QVERIFY(runPostedWork());
        m_fx.app->screens()->on_theme(QStringLiteral("theme"), false);
        QTRY_VERIFY(firstLabelHolds("color:#90caf9"));
        QCOMPARE(helpLabels(), labels);
    }
};

QTEST_MAIN(TestTextScreens)
#include "tst_textscreens.moc"
