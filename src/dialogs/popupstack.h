// The one stack of open modal popups, and the dialog bodies that sit in them.
#pragma once

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

// The content of one popup. QML draws it by `kind` and forwards its buttons to `trigger`.
class DialogBody : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind CONSTANT)
    Q_PROPERTY(QString message READ message WRITE setMessage NOTIFY messageChanged)
    Q_PROPERTY(bool okayEnabled READ okayEnabled WRITE setOkayEnabled NOTIFY okayEnabledChanged)
    Q_PROPERTY(bool animating READ animating WRITE setAnimating NOTIFY animatingChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QString backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    // Captions of a confirmation's two buttons; empty keeps "Confirm" and "Cancel".
    Q_PROPERTY(QString yesCaption READ yesCaption CONSTANT)
    Q_PROPERTY(QString noCaption READ noCaption CONSTANT)
    // A confirmation's third button, between the two (handler "onother"); empty: none.
    Q_PROPERTY(QString otherCaption READ otherCaption CONSTANT)
    // A confirmation whose Confirm deletes or discards something: it opens with the focus on
    // Cancel, and Enter presses only the button that has the focus.
    Q_PROPERTY(bool destructive READ destructive CONSTANT)

public:
    using Handler = std::function<void(DialogBody *)>;

    // The four bodies that messages use; event dialogs bring kinds of their own.
    static inline const QString InfoDialog = QStringLiteral("InfoDialog");
    static inline const QString ConfirmDialog = QStringLiteral("ConfirmDialog");
    static inline const QString BusyDialog = QStringLiteral("BusyDialog");
    static inline const QString NewCalendarDialog = QStringLiteral("NewCalendarDialog");

    explicit DialogBody(const QString &kind, const QString &message = {}, QObject *parent = nullptr);

    [[nodiscard]] QString kind() const { return m_kind; }
    [[nodiscard]] QString message() const { return m_message; }
    void setMessage(const QString &message);
    [[nodiscard]] bool okayEnabled() const { return m_okayEnabled; }
    void setOkayEnabled(bool enabled);
    [[nodiscard]] bool animating() const { return m_animating; }
    void setAnimating(bool animating);
    // The text of the body's one text field (`newcalname` of the new-calendar body).
    [[nodiscard]] QString inputText() const { return m_inputText; }
    void setInputText(const QString &text);

    // A plain background of the popup instead of the themed one; empty keeps the theme's.
    [[nodiscard]] QString backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QString &color);

    [[nodiscard]] QString yesCaption() const { return m_yesCaption; }
    [[nodiscard]] QString noCaption() const { return m_noCaption; }
    [[nodiscard]] QString otherCaption() const { return m_otherCaption; }
    // Set before the body is shown.
    void setCaptions(const QString &yes, const QString &no, const QString &other = {})
    {
        m_yesCaption = yes;
        m_noCaption = no;
        m_otherCaption = other;
    }
    // Set before the popup is posted.
    [[nodiscard]] bool destructive() const { return m_destructive; }
    void setDestructive(bool destructive) { m_destructive = destructive; }

    // Handlers by name: oncancel, onyes, onno, onother, onokay, onadd.
    void setHandler(const QString &name, Handler handler);

    // Called by the body's buttons; runs the named handler with this body.
    Q_INVOKABLE void trigger(const QString &handlerName);

signals:
    void messageChanged();
    void okayEnabledChanged();
    void animatingChanged();
    void inputTextChanged();
    void backgroundColorChanged();

private:
    QString m_kind;
    QString m_message;
    bool m_okayEnabled = true;
    bool m_animating = false;
    QString m_inputText;
    QString m_backgroundColor;
    QString m_yesCaption;
    QString m_noCaption;
    QString m_otherCaption;
    bool m_destructive = false;
    std::vector<std::pair<QString, Handler>> m_handlers;
};

// One modal popup: title, body, size as fractions of the window, and the theme colours.
struct Popup {
    QString title;
    QPointer<DialogBody> body;
    double widthFraction = 0.9;
    double heightFraction = 0.8;
    bool opened = false;
};

// Closes only the top popup and only when it holds the body named, so a doubled tap on a
// close button never closes a second popup. The window mirrors this model.
class PopupStack : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Roles { TitleRole = Qt::UserRole + 1, BodyRole, WidthFractionRole, HeightFractionRole, OpenedRole, KindRole };

    explicit PopupStack(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    // Takes ownership of the popup's body.
    void push(const Popup &popup);
    [[nodiscard]] bool empty() const { return m_popups.empty(); }
    // Removes the top popup (and destroys its body later); returns whether there was one.
    bool pop();
    [[nodiscard]] const Popup *top() const;
    // Shows the top popup.
    void open();
    // Pops and closes the top popup when its body is `body`; returns whether it did.
    bool dismiss(const DialogBody *body);

    [[nodiscard]] int count() const { return int(m_popups.size()); }
    [[nodiscard]] const std::vector<Popup> &popups() const { return m_popups; }
    // Whether a popup holds a body of this class: a dialog of that kind is open.
    template <typename Body>
    [[nodiscard]] bool holds() const
    {
        return std::any_of(m_popups.cbegin(), m_popups.cend(),
                           [](const Popup &popup) { return qobject_cast<const Body *>(popup.body.data()) != nullptr; });
    }
    // Whether a popup holds a body of this object name.
    [[nodiscard]] bool holdsNamed(const QString &bodyName) const;

signals:
    void countChanged();

private:
    std::vector<Popup> m_popups;
};

} // namespace velmora
