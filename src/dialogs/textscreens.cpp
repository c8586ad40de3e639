/*
 * Keeps the staged Help and About texts with a flag for each that says whether it may show. A
 * getter converts the headers anew on each read while its flag is set and otherwise returns an
 * empty string. Staging, setting and dropping a text emit its change signal, so that bindings read
 * the getter again. The two fill methods queue the setting instead of doing it inside the caller.
 */
#include "textscreens.h"

#include "dialogs/popupservice.h"

namespace velmora {

TextScreens::TextScreens(PopupService &popups, QObject *parent) : QObject(parent), m_popups(popups)
{
}

void TextScreens::stage(const QString &helpMessage, const QString &aboutMessage)
{
    m_stageHelpMessage = helpMessage;
    m_stageAboutMessage = aboutMessage;
    emit helpTextChanged();
    emit aboutTextChanged();
}

QString TextScreens::helpText() const
{
    return m_helpTextSet ? m_popups.headerize_text_markup(m_stageHelpMessage) : QString();
}

QString TextScreens::aboutText() const
{
    return m_aboutTextSet ? m_popups.headerize_text_markup(m_stageAboutMessage) : QString();
}

void TextScreens::set_help_text()
{
    m_helpTextSet = true;
    emit helpTextChanged();
}

void TextScreens::set_about_text()
{
    m_aboutTextSet = true;
    emit aboutTextChanged();
}

void TextScreens::mark_texts_stale()
{
    m_helpTextSet = false;
    m_aboutTextSet = false;
    emit helpTextChanged();
    emit aboutTextChanged();
}

void TextScreens::refill_shown(const QString &screen)
{
    if (screen == QLatin1String("help"))
        QMetaObject::invokeMethod(this, &TextScreens::set_help_text, Qt::QueuedConnection);
    else if (screen == QLatin1String("about"))
        QMetaObject::invokeMethod(this, &TextScreens::set_about_text, Qt::QueuedConnection);
}

void TextScreens::fill_before_showing(const QString &screen)
{
    // The flag is read now, not when the queued call runs, so two calls before the event loop
    // turns queue the setting twice; the second just emits the signal again.
    if (screen == QLatin1String("help") && !m_helpTextSet)
        QMetaObject::invokeMethod(this, &TextScreens::set_help_text, Qt::QueuedConnection);
    else if (screen == QLatin1String("about") && !m_aboutTextSet)
        QMetaObject::invokeMethod(this, &TextScreens::set_about_text, Qt::QueuedConnection);
}

} // namespace velmora
