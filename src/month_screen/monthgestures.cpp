/*
 * Turns presses and releases on the month screen into swipes and double taps, and asks the
 * controller for the matching move. Events aimed at child items come through the child filter, the
 * others through the item's own handlers; both roads meet in handlePointerEvent, which picks the
 * one point that went down or up. A press stores the start position and the swipe threshold, and
 * the release is measured against them. A double tap is decided on its second press, after which
 * m_swallowing keeps the rest of that touch from the cells.
 */
#include "monthgestures.h"

#include "month_screen/monthgui.h"
#include "common/common.h"
#include "taprecognizer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QStyleHints>
#include <QtMath>
#include <cmath>

namespace velmora {

// The longer axis decides. With a threshold of 40, a travel of 60 right and 50 up gives dx 60 and
// dy 50, so Right; 60 right and 60 up gives None.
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

// With an interval of 400 ms and presses on one spot at 1000, 1300 and 1500, the second returns
// true and the third counts as a first tap again. Timestamps are unsigned, so their order is
// tested before the subtraction; an earlier time than the stored one starts a new pair.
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
    // Without this, childMouseEventFilter is not called and a gesture that begins on a cell goes
    // unnoticed.
    setFiltersChildMouseEvents(true);
    // Touches reach the filter as touches, also on the day cells' scrolling event lists, which
    // take touches themselves.
    setAcceptTouchEvents(true);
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
    case QEvent::MouseButtonRelease:
    case QEvent::TouchBegin:
    // With several fingers down, the press or release of one of them arrives as an update.
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return handlePointerEvent(static_cast<QPointerEvent *>(event));
    case QEvent::MouseMove:
    case QEvent::MouseButtonDblClick:
        return m_swallowing;
    case QEvent::TouchCancel:
        m_initialPos.reset();
        m_trackedPoint = -1;
        m_swallowing = false;
        // The cancel still goes on to the child, which can then drop its own pressed state.
        return false;
    default:
        return false;
    }
}

bool MonthGestureArea::handlePointerEvent(QPointerEvent *event)
{
    const bool isMouse = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease;
    if (isMouse && static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    // A first touch or a click starts afresh, whatever an earlier touch left behind.
    const bool first = event->type() == QEvent::TouchBegin || event->type() == QEvent::MouseButtonPress;
    // The point that went down or up in this event, if any.
    const QEventPoint *changed = nullptr;
    // A press counts when no point is tracked or a new touch begins, and the first such point
    // wins. A release counts for the tracked point alone, so a second finger changes nothing.
    for (const QEventPoint &point : event->points()) {
        if (point.state() == QEventPoint::Pressed && (m_trackedPoint < 0 || first) && !changed)
            changed = &point;
        else if (point.state() == QEventPoint::Released && point.id() == m_trackedPoint)
            changed = &point;
    }
    if (!changed)
        return m_swallowing && event->type() != QEvent::MouseButtonPress;
    // The same press delivered twice would otherwise pass for a double tap, being 0 ms and 0
    // pixels away from the stored one.
    if (event->type() == m_lastEventType && event->timestamp() == m_lastEventTime
        && changed->scenePosition() == m_lastEventPos)
        return m_lastDecision;
    m_lastEventType = event->type();
    m_lastEventTime = event->timestamp();
    m_lastEventPos = changed->scenePosition();
    const QEventPoint point = *changed;
    m_lastDecision = point.state() == QEventPoint::Pressed ? on_touch_down(event, point) : on_touch_up(event, point);
    return m_lastDecision;
}

bool MonthGestureArea::on_touch_down(QPointerEvent *event, const QEventPoint &point)
{
    const QPointF scenePos = point.scenePosition();
    // A child can reach beyond its parent's bounds; a press out there starts no gesture.
    if (!contains(mapFromScene(scenePos)))
        return false;
    // Set before the double tap check, so that the release of a swallowed touch is matched too and
    // ends the swallowing.
    m_trackedPoint = point.id();
    const bool fromTouch = event->pointingDevice()
        && event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen;
    if (m_doubleTap.press(event->timestamp(), scenePos, fromTouch)) {
        trace("Double Tap");
        // Should an ungrab clear m_swallowing early, the release finds no start position and
        // cannot turn into a swipe.
        m_initialPos.reset();
        m_swallowing = true;
        // The rest of this touch is ours: the cell under it sees neither press nor release.
        event->setExclusiveGrabber(point, this);
        runDoubleTap();
        return true;
    }
    const bool onLabel = m_monthLabel && m_monthLabel->isVisible()
        && m_monthLabel->contains(m_monthLabel->mapFromScene(scenePos));
    // A sideways travel of 100 is a swipe if it began on the visible label (40), but not elsewhere
    // (200). The choice made at the press holds until the release.
    const double threshold = onLabel ? short_swipe_threshhold : long_swipe_threshold;
    if (threshold != m_swipeThreshold) {
        m_swipeThreshold = threshold;
        emit swipeThresholdChanged();
    }
    m_initialPos = scenePos;
    // The cell gets this press as usual; whether it was a swipe is known at the release.
    return false;
}

bool MonthGestureArea::on_touch_up(QPointerEvent *event, const QEventPoint &point)
{
    m_trackedPoint = -1;
    if (m_swallowing) {
        m_swallowing = false;
        return true;
    }
    if (!m_initialPos)
        return false;
    const QPointF start = *m_initialPos;
    m_initialPos.reset();
    const Swipe swipe = classifySwipe(start, point.scenePosition(), m_swipeThreshold);
    if (swipe == Swipe::None)
        return false;
    // The swipe's own press is still stored as a first tap; a quick press near its start would
    // otherwise complete a double tap.
    m_doubleTap.reset();
    // Take the touch from the cell where it began, so that it sees a cancel, not a tap.
    event->setExclusiveGrabber(point, this);
    runSwipe(swipe);
    return true;
}

void MonthGestureArea::runDoubleTap()
{
    if (m_actions.doubleTap) {
        m_actions.doubleTap();
        return;
    }
    if (!m_controller)
        return;
    // The first tap of the pair must open nothing.
    m_controller->taps().cancelPending();
    m_controller->request_move(MonthGUI::Move::Today, QStringLiteral("month"));
}

void MonthGestureArea::setController(MonthGUI *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    emit controllerChanged();
}

// Sideways swipes move by months, upright ones by years. A handler given to setActions replaces
// these moves altogether, and the controller is then not asked.
void MonthGestureArea::runSwipe(Swipe swipe)
{
    if (m_actions.swipe) {
        m_actions.swipe(swipe);
        return;
    }
    if (!m_controller)
        return;
    const QString monthItem = QStringLiteral("month");
    switch (swipe) {
    case Swipe::Right:
        trace("Swiped Right");
        m_controller->request_move(MonthGUI::Move::PriorMonth, monthItem);
        break;
    case Swipe::Left:
        trace("Swiped Left");
        m_controller->request_move(MonthGUI::Move::NextMonth, monthItem);
        break;
    case Swipe::Up:
        trace("Swiped Up");
        m_controller->request_move(MonthGUI::Move::NextYear, monthItem);
        break;
    case Swipe::Down:
        trace("Swiped Down");
        m_controller->request_move(MonthGUI::Move::PriorYear, monthItem);
        break;
    case Swipe::None:
        break;
    }
}

void MonthGestureArea::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    handlePointerEvent(event);
    // Accepted either way, so that the release of this touch comes here too.
    event->accept();
}

void MonthGestureArea::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void MonthGestureArea::mouseReleaseEvent(QMouseEvent *event)
{
    handlePointerEvent(event);
    event->accept();
}

void MonthGestureArea::touchEvent(QTouchEvent *event)
{
    if (event->type() == QEvent::TouchCancel) {
        m_initialPos.reset();
        m_trackedPoint = -1;
        m_swallowing = false;
    } else {
        handlePointerEvent(event);
    }
    event->accept();
}

void MonthGestureArea::mouseUngrabEvent()
{
    // The release may now go to another item, and a flag left set would hold back later moves
    // meant for the cells.
    m_swallowing = false;
}

void MonthGestureArea::touchUngrabEvent()
{
    m_swallowing = false;
}

} // namespace velmora
