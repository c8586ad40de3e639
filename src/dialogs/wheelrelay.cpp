/*
 * Filters the application's events and sends a wheel turn that falls on a registered list to that
 * list, before the window handles it. Lists are held by guarded pointers, so one destroyed without
 * a call to remove turns null instead of dangling.
 */
#include "wheelrelay.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

namespace velmora {

WheelRelay::WheelRelay(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void WheelRelay::add(QQuickItem *list)
{
    if (list && !m_lists.contains(list))
        m_lists.append(list);
}

void WheelRelay::remove(QQuickItem *list)
{
    m_lists.removeAll(list);
}

bool WheelRelay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || m_lists.isEmpty() || !qobject_cast<QQuickWindow *>(watched))
        return QObject::eventFilter(watched, event);
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // The loop below dereferences its entries unchecked, so lists destroyed meanwhile must go
    // first.
    m_lists.removeAll(nullptr);
    for (const QPointer<QQuickItem> &list : std::as_const(m_lists)) {
        if (list->window() != watched || !list->isVisible())
            continue;
        const QPointF local = list->mapFromScene(wheel->position());
        if (!list->contains(local))
            continue;
        QWheelEvent relayed(local, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                            wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
        // Passes through this filter again, but is let by because its receiver is an item, not a
        // window.
        QCoreApplication::sendEvent(list, &relayed);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
