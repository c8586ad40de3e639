// Helpers for tests that drive the real window: items by name, frames.
#pragma once

#include "support/testsupport.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cstdio>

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

// Saves the window as <folder>/<name>.png and says so on standard output.
inline bool saveScreenshot(QQuickWindow *window, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace velmora::testing
