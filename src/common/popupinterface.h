// The popups that the layers below the dialogs show: messages and the busy popup of a long
// operation. The dialogs layer implements it; tests hand in one that records the messages.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace velmora {

class PopupInterface
{
public:
    virtual ~PopupInterface() = default;

    // Shows a message once the current step is done; `nextop` runs once it is closed.
    virtual void info_message(const QString &pmsg, bool usetoast = false, bool longtime = false,
                              std::function<void()> nextop = {}) = 0;
    // A message with a second button, captioned `choiceCaption`, that runs `onChoice` once when
    // pressed; its other button, captioned `closeCaption`, only closes it (as does Back or
    // Escape). Shown once the current step is done.
    virtual void choice_message(const QString &pmsg, const QString &choiceCaption, std::function<void()> onChoice,
                                const QString &closeCaption) = 0;
    // The same with the other button captioned "Close".
    void choice_message(const QString &pmsg, const QString &choiceCaption, std::function<void()> onChoice)
    {
        choice_message(pmsg, choiceCaption, std::move(onChoice), QStringLiteral("Close"));
    }
    // The busy popup of a load or save of the calendars in `folderText`; the object that stands
    // for it goes to finalizeBusyPopup when the work is done (null if the popup is gone).
    virtual QObject *postBusyPopup(const QString &kindtext, const QString &folderText) = 0;
    virtual void finalizeBusyPopup(QObject *blocker) = 0;
};

} // namespace velmora
