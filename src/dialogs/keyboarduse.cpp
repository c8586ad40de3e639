/*
 * Tells key input from mouse and touch input by filtering the events of the whole application, and
 * turns the last kind seen into a focus reason.
 */
#include "keyboarduse.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace velmora {

KeyboardUse::KeyboardUse(QObject *parent) : QObject(parent)
{
    // With no application object yet, no filter is installed and the flag stays false.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

int KeyboardUse::focusReason() const
{
    return m_lastInputWasKey ? Qt::TabFocusReason : Qt::OtherFocusReason;
}

bool KeyboardUse::eventFilter(QObject *watched, QEvent *event)
{
    // At the window, before any item: each input is seen once.
    if (watched->isWindowType()) {
        switch (event->type()) {
        case QEvent::KeyPress: setLastInputWasKey(true); break;
        case QEvent::MouseButtonPress:
        case QEvent::TouchBegin: setLastInputWasKey(false); break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardUse::setLastInputWasKey(bool key)
{
    // A held key repeats its press event, so the signal goes out only on a change.
    if (m_lastInputWasKey == key)
        return;
    m_lastInputWasKey = key;
    emit lastInputWasKeyChanged();
}

} // namespace velmora
