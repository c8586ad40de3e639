// Whether the user's last input was a key rather than a click or a touch. A screen or popup
// opened from the keyboard takes the focus on its first control and shows it; one opened by
// the mouse leaves the focus frame off.
#pragma once

#include <QObject>

namespace velmora {

class KeyboardUse : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool lastInputWasKey READ lastInputWasKey NOTIFY lastInputWasKeyChanged)

public:
    // Watches the input that reaches the application's windows.
    explicit KeyboardUse(QObject *parent = nullptr);

    [[nodiscard]] bool lastInputWasKey() const { return m_lastInputWasKey; }
    // The focus reason for a control that takes the focus now: one the focus frame shows for
    // after a key, one it does not after a click or touch.
    Q_INVOKABLE [[nodiscard]] int focusReason() const;

signals:
    void lastInputWasKeyChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setLastInputWasKey(bool key);
    bool m_lastInputWasKey = false;
};

} // namespace velmora
