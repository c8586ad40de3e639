// Helpers for tests that drive the real window: items by name, frames.
#pragma once

#include "support/testsupport.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTest>
#include <cstdio>
#include <memory>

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

// Searches the whole window from its root item, so that popups in the overlay are found too.
inline QQuickItem *findItemInWindow(const QQuickWindow *window, const QString &name, bool visibleOnly = true)
{
    QQuickItem *root = window->contentItem();
    while (root->parentItem())
        root = root->parentItem();
    return findItem(root, name, visibleOnly);
}

// Notes that the window has drawn a frame since the watch was made. The render thread emits
// frameSwapped, so the notice reaches this thread queued and may come after the watch is
// gone: the flag it sets lives as long as the notice needs it.
class FrameWatch
{
public:
    explicit FrameWatch(QQuickWindow *window)
        : m_swapped(std::make_shared<bool>(false)),
          m_connection(QObject::connect(window, &QQuickWindow::frameSwapped, window,
                                        [swapped = m_swapped] { *swapped = true; }))
    {
    }
    ~FrameWatch() { QObject::disconnect(m_connection); }
    FrameWatch(const FrameWatch &) = delete;
    FrameWatch &operator=(const FrameWatch &) = delete;

    [[nodiscard]] bool swapped() const { return *m_swapped; }

private:
    std::shared_ptr<bool> m_swapped;
    QMetaObject::Connection m_connection;
};

// Waits until the window has drawn a new frame.
inline bool waitForFrame(QQuickWindow *window, int timeoutMs = 30000)
{
    const FrameWatch watch(window);
    window->update();
    return QTest::qWaitFor([&] { return watch.swapped(); }, timeoutMs);
}

// True when no popup (dialog, drawer, menu, date picker) is opening or closing: each one shown
// has finished its enter transition and none is fading out, so a click lands where it aims and
// a screenshot shows the popup as it stays.
inline bool popupsSettled(const QQuickWindow *window)
{
    const QList<QObject *> objects = window->findChildren<QObject *>();
    for (const QObject *object : objects)
        if (object->inherits("QQuickPopup") && object->property("visible").toBool() != object->property("opened").toBool())
            return false;
    return true;
}

// Waits until the popups have settled and the window has drawn what they show.
inline bool waitForPopupsSettled(QQuickWindow *window, int timeoutMs = 30000)
{
    return QTest::qWaitFor([window] { return popupsSettled(window); }, timeoutMs) && waitForFrame(window, timeoutMs);
}

// Saves the window as <folder>/<name>.png and says so on standard output.
inline bool saveScreenshot(QQuickWindow *window, const QString &folder, const QString &name)
{
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    const bool ok = window->grabWindow().save(path);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

// The size the screenshot programs and the month benchmark give the window.
inline constexpr QSize kShotWindowSize(1000, 760);

// Gives the window that size and waits until it has drawn in it.
inline bool sizeForShots(QQuickWindow *window)
{
    if (!window)
        return false;
    window->resize(kShotWindowSize);
    return waitForFrame(window);
}

} // namespace velmora::testing
