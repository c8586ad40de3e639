// Helpers for tests that drive the real window: items by name, frames.
#pragma once

#include "support/testsupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace velmora::testing {

// Searches the visual tree, which also holds the items that repeaters and popups make.
inline QQuickItem *findItem(QQuickItem *under, const QString &name, bool visibleOnly = true)
{
    if (!under)
        return nullptr;
    if (under->objectName() == name && (!visibleOnly || under->isVisible()))
        return under;
    const QList<QQuickItem *> children = under->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = findItem(child, name, visibleOnly))
            return found;
    return nullptr;
}

// Waits until the window has drawn a new frame.
inline bool waitForFrame(QQuickWindow *window, int timeoutMs = 5000)
{
    bool swapped = false;
    const auto conn = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { swapped = true; });
    window->update();
    const bool ok = QTest::qWaitFor([&] { return swapped; }, timeoutMs);
    QObject::disconnect(conn);
    return ok;
}

} // namespace velmora::testing
