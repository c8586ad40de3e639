#include "monthgestures.h"

#include "app/velmora.h"
#include "common/common.h"
#include "taprecognizer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QtMath>
#include <cmath>

namespace velmora {

Swipe classifySwipe(QPointF start, QPointF end, double threshold)
{
    const double dx = end.x() - start.x();
    const double dy = start.y() - end.y();  // positive when the finger moved up
    if (std::abs(dx) > threshold && std::abs(dx) > std::abs(dy))
        return dx > 0 ? Swipe::Right : Swipe::Left;
    if (std::abs(dy) > threshold && std::abs(dy) > std::abs(dx))
        return dy > 0 ? Swipe::Up : Swipe::Down;
    return Swipe::None;
}

bool DoubleTapDetector::press(quint64 timestampMs, QPointF scenePos, bool fromTouch)
{
    const QStyleHints *hints = QGuiApplication::styleHints();
    const quint64 interval = quint64(hints->mouseDoubleClickInterval());
    const double distance = fromTouch ? hints->touchDoubleTapDistance() : hints->mouseDoubleClickDistance();
    const bool second = m_last && timestampMs >= m_last->timestamp && timestampMs - m_last->timestamp < interval
        && QLineF(m_last->pos, scenePos).length() <= distance;
    if (second)
        m_last.reset();  // a third tap starts a new pair
    else
        m_last = Press{timestampMs, scenePos};
    return second;
}

MonthGestureArea::MonthGestureArea(QQuickItem *parent) : QQuickItem(parent)
{
    setFiltersChildMouseEvents(true);
    // Touches that no cell takes (gaps, headings) come here directly.
    setAcceptedMouseButtons(Qt::LeftButton);
}

void MonthGestureArea::setMonthLabel(QQuickItem *label)
{
    if (m_monthLabel == label)
        return;
    m_monthLabel = label;
    emit monthLabelChanged();
}

bool MonthGestureArea::childMouseEventFilter(QQuickItem *item, QEvent *event)
{
    Q_UNUSED(item);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        if (alreadySeen(mouse))
            return m_lastDecision;
        remember(mouse, event->type() == QEvent::MouseButtonPress ? on_touch_down(mouse) : on_touch_up(mouse));
        return m_lastDecision;
    }
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        return m_swallowing;
    default:
        return false;
    }
}

bool MonthGestureArea::on_touch_down(QMouseEvent *event)
{
    const QPointF scenePos = event->scenePosition();
    if (!contains(mapFromScene(scenePos)))
        return false;
    const bool fromTouch = event->pointingDevice()
        && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
    if (m_doubleTap.press(event->timestamp(), scenePos, fromTouch)) {
        trace("Double Tap");
        m_initialPos.reset();
        m_swallowing = true;
        // The rest of this touch is ours: the cell under it sees neither press nor release.
        event->setExclusiveGrabber(event->point(0), this);
        runDoubleTap();
        return true;
    }
    const bool onLabel = m_monthLabel && m_monthLabel->isVisible()
        && m_monthLabel->contains(m_monthLabel->mapFromScene(scenePos));
    const double threshold = onLabel ? short_swipe_threshhold : long_swipe_threshold;
    if (threshold != m_swipeThreshold) {
        m_swipeThreshold = threshold;
        emit swipeThresholdChanged();
    }
    m_initialPos = scenePos;
    return false;
}

bool MonthGestureArea::on_touch_up(QMouseEvent *event)
{
    if (m_swallowing) {
        m_swallowing = false;
        return true;
    }
    if (!m_initialPos)
        return false;
    const QPointF start = *m_initialPos;
    m_initialPos.reset();
    const Swipe swipe = classifySwipe(start, event->scenePosition(), m_swipeThreshold);
    if (swipe == Swipe::None)
        return false;
    m_doubleTap.reset();
    // Take the touch from the cell where it began, so that it sees a cancel, not a tap.
    event->setExclusiveGrabber(event->point(0), this);
    runSwipe(swipe);
    return true;
}

void MonthGestureArea::runDoubleTap()
{
    if (m_actions.doubleTap) {
        m_actions.doubleTap();
        return;
    }
    Velmora *app = Velmora::instance();
    if (!app)
        return;
    // The first tap of the pair must open nothing.
    TapRecognizer::cancel(app->pending_tap_event);
    app->on_menu_today(QStringLiteral("month"));
}

void MonthGestureArea::runSwipe(Swipe swipe)
{
    if (m_actions.swipe) {
        m_actions.swipe(swipe);
        return;
    }
    Velmora *app = Velmora::instance();
    if (!app)
        return;
    const QString monthItem = QStringLiteral("month");
    switch (swipe) {
    case Swipe::Right:
        trace("Swiped Right");
        app->on_menu_priormonth(monthItem);
        break;
    case Swipe::Left:
        trace("Swiped Left");
        app->on_menu_nextmonth(monthItem);
        break;
    case Swipe::Up:
        trace("Swiped Up");
        app->on_menu_nextyear(monthItem);
        break;
    case Swipe::Down:
        trace("Swiped Down");
        app->on_menu_prioryear(monthItem);
        break;
    case Swipe::None:
        break;
    }
}

bool MonthGestureArea::alreadySeen(const QMouseEvent *event) const
{
    return event->type() == m_lastEventType && event->timestamp() == m_lastEventTime
        && event->scenePosition() == m_lastEventPos;
}

void MonthGestureArea::remember(const QMouseEvent *event, bool decision)
{
    m_lastEventType = event->type();
    m_lastEventPos = event->scenePosition();
    m_lastEventTime = event->timestamp();
    m_lastDecision = decision;
}

void MonthGestureArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (!alreadySeen(event))
        remember(event, on_touch_down(event));
    // Accepted either way, so that the release of this touch comes here too.
    event->accept();
}

void MonthGestureArea::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void MonthGestureArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (!alreadySeen(event))
        remember(event, on_touch_up(event));
    event->accept();
}

void MonthGestureArea::mouseUngrabEvent()
{
    m_swallowing = false;
}

} // namespace velmora
