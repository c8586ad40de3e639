// Swipes and the double tap of the month screen, which sees every touch before its cells.
#pragma once

#include "month_screen/monthgui.h"

#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <functional>
#include <optional>

class QMouseEvent;
class QPointerEvent;
class QTouchEvent;
class QEventPoint;

namespace velmora {

enum class Swipe { None, Left, Right, Up, Down };

// A finished touch from `start` to `end` (scene coordinates, y down) as a swipe. Strict
// comparisons: a travel of exactly the threshold, or equal travel both ways, is no swipe.
[[nodiscard]] Swipe classifySwipe(QPointF start, QPointF end, double threshold);

// Recognises the second tap of a double tap with the platform's double-click interval and
// distance, the way the toolkit recognises double clicks.
class DoubleTapDetector
{
public:
    // A press at `timestampMs`; true when it completes a double tap.
    bool press(quint64 timestampMs, QPointF scenePos, bool fromTouch);
    // Forgets the last press, so the next one starts afresh (after a swipe, for instance).
    void reset() { m_last.reset(); }

private:
    struct Press {
        quint64 timestamp;
        QPointF pos;
    };
    std::optional<Press> m_last;
};

// The month screen's root item. Thresholds are in dp, and a Qt logical pixel is our dp.
class MonthGestureArea : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *monthLabel READ monthLabel WRITE setMonthLabel NOTIFY monthLabelChanged)
    Q_PROPERTY(double swipe_threshold READ swipeThreshold NOTIFY swipeThresholdChanged)
    Q_PROPERTY(velmora::MonthGUI *controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    static constexpr double long_swipe_threshold = 200;
    static constexpr double short_swipe_threshhold = 40;

    explicit MonthGestureArea(QQuickItem *parent = nullptr);

    [[nodiscard]] QQuickItem *monthLabel() const { return m_monthLabel; }
    void setMonthLabel(QQuickItem *label);
    [[nodiscard]] double swipeThreshold() const { return m_swipeThreshold; }
    // The month controller that runs the gestures' moves.
    [[nodiscard]] MonthGUI *controller() const { return m_controller; }
    void setController(MonthGUI *controller);

    // What a recognised gesture does; by default the controller's moves with the Month item.
    // Tests may watch them.
    struct Actions {
        std::function<void()> doubleTap;
        std::function<void(Swipe)> swipe;
    };
    void setActions(Actions actions) { m_actions = std::move(actions); }

signals:
    void monthLabelChanged();
    void swipeThresholdChanged();
    void controllerChanged();

protected:
    bool childMouseEventFilter(QQuickItem *item, QEvent *event) override;
    // Touches and clicks that no cell takes (gaps, headings) come here directly.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void touchEvent(QTouchEvent *event) override;
    void mouseUngrabEvent() override;
    void touchUngrabEvent() override;

private:
    // A touch or a left-button click: the press or the release of its one tracked point.
    // Returns true when the event is used here and goes no further.
    bool handlePointerEvent(QPointerEvent *event);
    bool on_touch_down(QPointerEvent *event, const QEventPoint &point);
    bool on_touch_up(QPointerEvent *event, const QEventPoint &point);
    void runDoubleTap();
    void runSwipe(Swipe swipe);

    QPointer<QQuickItem> m_monthLabel;
    QPointer<MonthGUI> m_controller;
    double m_swipeThreshold = long_swipe_threshold;
    std::optional<QPointF> m_initialPos;  // the start of the touch in progress
    int m_trackedPoint = -1;              // the id of that touch's point
    bool m_swallowing = false;            // the rest of a double tap's second touch
    DoubleTapDetector m_doubleTap;
    Actions m_actions;
    // One press or release can reach the filter once per candidate item, each time as a new
    // event object; decide only once.
    QEvent::Type m_lastEventType = QEvent::None;
    quint64 m_lastEventTime = 0;
    QPointF m_lastEventPos;
    bool m_lastDecision = false;
};

} // namespace velmora
