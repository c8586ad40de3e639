// Hands wheel turns over a scrolling list in a popup straight to that list. A modal dialog
// keeps wheel turns from every popup that is not inside it (Qt 6.4), so the drop-down list of
// one of its fields would not scroll with the wheel otherwise.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QQuickItem;

namespace velmora {

class WheelRelay : public QObject
{
    Q_OBJECT

public:
    // Watches the wheel turns that reach the application's windows.
    explicit WheelRelay(QObject *parent = nullptr);

    // A list that takes the wheel turns over it while it shows.
    Q_INVOKABLE void add(QQuickItem *list);
    Q_INVOKABLE void remove(QQuickItem *list);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QPointer<QQuickItem>> m_lists;
};

} // namespace velmora
