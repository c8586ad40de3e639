// The popup services every screen and the storage use: messages, the busy popup, closing a
// popup by its body. It owns the popup stack; the application hands it the font size and theme.
#pragma once

#include "common/popupinterface.h"
#include "dialogs/popupstack.h"
#include "dialogs/themepalette.h"

#include <QObject>
#include <QString>
#include <functional>

namespace velmora {

// Colours of popups for the current theme; empty colours leave the Material defaults.
struct PopupTheme {
    QString titleColor;
    QString backgroundColor;
};

// The backgrounds of the two themes, shared by the month screen and the popups drawn over it.
inline constexpr const char *kDarkBackground = "#121212";
inline constexpr const char *kLightBackground = "#fafafa";
// Header colours that keep a contrast of at least 4.5:1 on their theme's backgrounds, the
// popups' included: Light 5.5:1 on #fafafa and 5.8:1 on the white popups; Dark 10.7:1 on
// #121212 and 5.7:1 on Material's #424242 popups.
inline constexpr const char *kLightHeaderColor = "#1565c0";
inline constexpr const char *kDarkHeaderColor = "#90caf9";

class PopupService : public QObject, public PopupInterface
{
    Q_OBJECT

public:
    explicit PopupService(QObject *parent = nullptr);

    [[nodiscard]] PopupStack *popupStack() const { return m_popupStack; }

    // Header sizes of messages follow the font size; colours follow the theme.
    void setFontSize(double size) { m_fontSize = size; }
    [[nodiscard]] double fontSize() const { return m_fontSize; }
    void setDarkTheme(bool dark)
    {
        m_darkTheme = dark;
        m_palette->setDark(dark);
    }
    // The colours of text and marks in the current theme.
    [[nodiscard]] ThemePalette *palette() const { return m_palette; }
    [[nodiscard]] bool darkTheme() const { return m_darkTheme; }
    // The month screen's background for the theme.
    [[nodiscard]] QString themeBackground() const
    {
        return QString::fromLatin1(m_darkTheme ? kDarkBackground : kLightBackground);
    }

    // Shows a message in an Info popup, posted even from the GUI thread: a message asked for
    // inside a step shows after everything that step opens. `nextop` runs once it is closed.
    void info_message(const QString &pmsg, bool usetoast = false, bool longtime = false,
                      std::function<void()> nextop = {}) override;
    // Shows an Info popup at once (its text a frame later) and returns its body.
    DialogBody *showInfoPopup(const QString &pmsg, std::function<void()> nextop = {});
    // An Info message with a second button that runs `onChoice` (once, for the tap that closed it).
    using PopupInterface::choice_message;
    void choice_message(const QString &pmsg, const QString &choiceCaption, std::function<void()> onChoice,
                        const QString &closeCaption) override;
    // Closes the popup holding this body; false if it is not the top one (a doubled tap).
    bool dismiss_popup(QObject *popupcontent);
    // Pushes and opens a popup holding `body`.
    DialogBody *postPopup(const QString &title, DialogBody *body, double widthFraction = 0.9,
                          double heightFraction = 0.8);
    // The busy popup of a load or save of the calendars in `folderText`.
    DialogBody *postBusyPopup(const QString &kindtext, const QString &folderText) override;
    void finalizeBusyPopup(QObject *blocker) override;
    // Whether a busy popup is on the stack: from the start of a load or save until its Okay.
    // Taps, keys and menu actions do nothing meanwhile.
    [[nodiscard]] bool busy() const;
    [[nodiscard]] PopupTheme themeForPopup() const;
    [[nodiscard]] QString headerColor() const
    {
        return QString::fromLatin1(m_darkTheme ? kDarkHeaderColor : kLightHeaderColor);
    }
    // Header tags to markup in the current font size and the theme's header colour.
    [[nodiscard]] QString headerize_text_markup(const QString &text) const;

    // Runs `fn` on this object's thread at its next turn, in the order posted.
    void post(std::function<void()> fn);

    // Shows a short message as an Android toast; set by the Android window integration.
    std::function<void(const QString &pmsg, bool longtime)> toastShower;

signals:
    // A load or save opened its busy popup.
    void busyStarted();

private:
    PopupStack *m_popupStack;
    ThemePalette *m_palette;
    double m_fontSize;
    bool m_darkTheme = true;
    QString m_busyKindText;
    QString m_busyFolderText;
};

} // namespace velmora
