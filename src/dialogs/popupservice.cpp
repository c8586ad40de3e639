/*
 * Builds the bodies of message and busy popups, gives their buttons handlers and pushes them on
 * the popup stack. info_message and choice_message queue their work through post, so it runs from
 * the event loop and not inside the caller. A button's handler closes its popup through
 * dismiss_popup, and a follow-up runs only if that succeeded. The busy popup takes two steps:
 * postBusyPopup opens it with its button disabled, and finalizeBusyPopup, given the same body,
 * enables the button.
 */
#include "popupservice.h"

#include "common/common.h"
#include "dialogs/markup.h"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace velmora {

PopupService::PopupService(QObject *parent)
    : QObject(parent), m_popupStack(new PopupStack(this)), m_palette(new ThemePalette(this)), m_fontSize(FONT_SIZE_DEFAULT)
{
    // The palette keeps its own dark setting, so it is brought into line with m_darkTheme from the
    // start.
    m_palette->setDark(m_darkTheme);
}

void PopupService::post(std::function<void()> fn)
{
    // The context object is this, so Qt drops a queued fn when the service is destroyed first, and
    // a captured this is never used after that.
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

void PopupService::info_message(const QString &pmsg, bool usetoast, bool longtime, std::function<void()> nextop)
{
    post([this, pmsg, usetoast, longtime, nextop = std::move(nextop)] {
        trace("info_message", nextop ? "with follow-up" : "without follow-up");
        if (usetoast && platform().RunningOnAndroid && pmsg.count(QLatin1Char('\n')) < 2) {
            // Android toasts live in the platform layer; PCs show an Info popup.
            trace("toast:", pmsg);
            if (toastShower)
                toastShower(pmsg, longtime);
            return;
        }
        showInfoPopup(pmsg, nextop);
    });
}

void PopupService::choice_message(const QString &pmsg, const QString &choiceCaption, std::function<void()> onChoice,
                                  const QString &closeCaption)
{
    post([this, pmsg, choiceCaption, closeCaption, onChoice = std::move(onChoice)] {
        auto *body = new DialogBody(DialogBody::ConfirmDialog);
        body->setCaptions(choiceCaption, closeCaption);
        body->setHandler(QStringLiteral("onyes"), [this, onChoice](DialogBody *b) {
            if (dismiss_popup(b) && onChoice)
                onChoice();
        });
        body->setHandler(QStringLiteral("onno"), [this](DialogBody *b) { dismiss_popup(b); });
        postPopup(QStringLiteral("Info"), body, 0.9, 0.8);
        // The text one frame later, as for every message.
        QPointer<DialogBody> guard(body);
        // The popup can be closed and its body deleted before this turn comes, hence the guarded
        // pointer.
        post([this, guard, pmsg] {
            if (guard)
                guard->setMessage(headerize_text_markup(pmsg));
        });
    });
}

DialogBody *PopupService::showInfoPopup(const QString &pmsg, std::function<void()> nextop)
{
    auto *body = new DialogBody(DialogBody::InfoDialog);
    if (nextop) {
        // The follow-up runs once, only for the tap that really closed this popup.
        body->setHandler(QStringLiteral("oncancel"), [this, nextop](DialogBody *b) {
            if (dismiss_popup(b))
                nextop();
        });
    } else {
        body->setHandler(QStringLiteral("oncancel"), [this](DialogBody *b) { dismiss_popup(b); });
    }
    // Rough measures of the raw text, header tags included: five lines or more make a tall popup,
    // a line of 31 characters or more a wide one.
    const bool tall = pmsg.count(QLatin1Char('\n')) > 3;
    bool wide = false;
    for (const QString &line : pmsg.split(QLatin1Char('\n')))
        wide = wide || line.size() > 30;
    postPopup(QStringLiteral("Info"), body, wide ? 0.9 : 0.8, tall ? 0.8 : 0.5);
    // The text arrives one frame later, so a long text never lays out first as a narrow column.
    QPointer<DialogBody> guard(body);
    post([this, guard, pmsg] {
        if (guard)
            guard->setMessage(headerize_text_markup(pmsg));
    });
    return body;
}

bool PopupService::dismiss_popup(QObject *popupcontent)
{
    // The cast gives null for null or an object of another type, which dismiss answers with false.
    return m_popupStack->dismiss(qobject_cast<DialogBody *>(popupcontent));
}

DialogBody *PopupService::postPopup(const QString &title, DialogBody *body, double widthFraction,
                                    double heightFraction)
{
    // push stores the popup as closed and open then marks it, so a view sees the row arrive before
    // its opened state changes.
    m_popupStack->push(Popup{title, body, widthFraction, heightFraction, false});
    m_popupStack->open();
    return body;
}

DialogBody *PopupService::postBusyPopup(const QString &kindtext, const QString &folderText)
{
    // One arg call fills all three places at once, so a percent sign in the folder path is not
    // taken for a place marker.
    auto *body = new DialogBody(DialogBody::BusyDialog,
                                QStringLiteral("[b]Please Wait...[/b]\n\n%1 is busy %2 your ICS calendar files in:\n\n....%3"
                                               "\n\nThis popup will update when this operation finishes.")
                                    .arg(APPNAME, kindtext, folderText));
    body->setOkayEnabled(false);
    body->setAnimating(true);
    body->setHandler(QStringLiteral("onokay"), [this](DialogBody *b) { dismiss_popup(b); });
    // Kept for the closing text of finalizeBusyPopup, which is given only the body. There is one
    // pair, so a second busy popup replaces the texts of the first.
    m_busyKindText = kindtext;
    m_busyFolderText = folderText;
    postPopup(QStringLiteral("Busy Wait"), body);
    emit busyStarted();
    return body;
}

bool PopupService::busy() const
{
    // The whole stack is searched, since another popup may lie over the busy one.
    const std::vector<Popup> &popups = m_popupStack->popups();
    return std::any_of(popups.cbegin(), popups.cend(),
                       [](const Popup &popup) { return popup.body && popup.body->kind() == DialogBody::BusyDialog; });
}

void PopupService::finalizeBusyPopup(QObject *busy)
{
    auto *blocker = qobject_cast<DialogBody *>(busy);
    if (!blocker)
        return;
    blocker->setMessage(QStringLiteral("%1 has finished %2 your ICS files in:\n\n....%3\n\nPlease press Okay to continue.")
                            .arg(APPNAME, m_busyKindText, m_busyFolderText));
    // The popup stays on the stack until its button is pressed, so busy still returns true after
    // this.
    blocker->setOkayEnabled(true);
    blocker->setAnimating(false);
}

PopupTheme PopupService::themeForPopup() const
{
    if (m_darkTheme)
        return {};
    return {ThemePalette::foregroundName(false), QStringLiteral("#ffffff")};
}

QString PopupService::headerize_text_markup(const QString &text) const
{
    return headerizeTextMarkup(text, m_fontSize, headerColor());
}

} // namespace velmora
