// The Help and About screens' texts: as read from their files, and whether each is on its
// screen in the current font size and theme. A text is set when its screen is shown, and
// dropped again when the font size or theme changes, so that its headers are converted anew.
#pragma once

#include <QObject>
#include <QString>

namespace velmora {

class PopupService;

class TextScreens : public QObject
{
    Q_OBJECT
    // The texts with their headers converted; empty while not set.
    Q_PROPERTY(QString helpText READ helpText NOTIFY helpTextChanged)
    Q_PROPERTY(QString aboutText READ aboutText NOTIFY aboutTextChanged)

public:
    explicit TextScreens(PopupService &popups, QObject *parent = nullptr);

    // The help file as read and the filled About template, from the start-up.
    void stage(const QString &helpMessage, const QString &aboutMessage);
    [[nodiscard]] QString stage_help_message() const { return m_stageHelpMessage; }
    [[nodiscard]] QString stage_about_message() const { return m_stageAboutMessage; }
    [[nodiscard]] bool help_text_set() const { return m_helpTextSet; }
    [[nodiscard]] bool about_text_set() const { return m_aboutTextSet; }

    [[nodiscard]] QString helpText() const;
    [[nodiscard]] QString aboutText() const;
    void set_help_text();
    void set_about_text();
    // After a font-size or theme change: each text is set again when its screen is next shown.
    void mark_texts_stale();
    // At the next turn, sets the text of `screen` if it is the Help or About screen.
    void refill_shown(const QString &screen);
    // At the next turn, sets the text of `screen` (help or about) unless it is set already.
    void fill_before_showing(const QString &screen);

signals:
    void helpTextChanged();
    void aboutTextChanged();

private:
    PopupService &m_popups;
    QString m_stageHelpMessage;
    QString m_stageAboutMessage;
    bool m_helpTextSet = false;
    bool m_aboutTextSet = false;
};

} // namespace velmora
