/*
 * Keeps the popups as a list model with the last one on top, each with a DialogBody for its
 * content. A popup is pushed closed, then opened, and leaves from the top by pop or dismiss. The
 * stack becomes the body's parent on push and deletes it later on pop. A body signals changed
 * properties and runs its handlers by name; such a handler may dismiss the very popup it belongs
 * to.
 */
#include "popupstack.h"

#include "common/common.h"

namespace velmora {

DialogBody::DialogBody(const QString &kind, const QString &message, QObject *parent)
    : QObject(parent), m_kind(kind), m_message(message)
{
}

void DialogBody::setMessage(const QString &message)
{
    // Setting an equal value sends no change signal; the setters below keep the same rule.
    if (m_message == message)
        return;
    m_message = message;
    emit messageChanged();
}

void DialogBody::setOkayEnabled(bool enabled)
{
    if (m_okayEnabled == enabled)
        return;
    m_okayEnabled = enabled;
    emit okayEnabledChanged();
}

void DialogBody::setAnimating(bool animating)
{
    if (m_animating == animating)
        return;
    m_animating = animating;
    emit animatingChanged();
}

void DialogBody::setInputText(const QString &text)
{
    if (m_inputText == text)
        return;
    m_inputText = text;
    emit inputTextChanged();
}

void DialogBody::setBackgroundColor(const QString &color)
{
    if (m_backgroundColor == color)
        return;
    m_backgroundColor = color;
    emit backgroundColorChanged();
}

void DialogBody::setHandler(const QString &name, Handler handler)
{
    // A name has one handler: setting it again replaces the function in place instead of adding a
    // second entry that trigger would never reach.
    for (auto &entry : m_handlers) {
        if (entry.first == name) {
            entry.second = std::move(handler);
            return;
        }
    }
    m_handlers.emplace_back(name, std::move(handler));
}

void DialogBody::trigger(const QString &handlerName)
{
    for (const auto &entry : m_handlers) {
        // An empty function counts as no handler and ends in the trace below.
        if (entry.first == handlerName && entry.second) {
            // Copy first: the handler may replace itself or destroy the popup.
            const Handler handler = entry.second;
            handler(this);
            return;
        }
    }
    trace("no handler", handlerName, "on", m_kind);
}

PopupStack::PopupStack(QObject *parent) : QAbstractListModel(parent) {}

int PopupStack::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and the rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_popups.size());
}

QVariant PopupStack::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_popups.size()))
        return {};
    const Popup &p = m_popups[size_t(index.row())];
    switch (role) {
    case TitleRole: return p.title;
    case BodyRole: return QVariant::fromValue<QObject *>(p.body.data());
    case WidthFractionRole: return p.widthFraction;
    case HeightFractionRole: return p.heightFraction;
    case OpenedRole: return p.opened;
    case KindRole: return p.body ? p.body->kind() : QString();
    default: return {};
    }
}

QHash<int, QByteArray> PopupStack::roleNames() const
{
    return {{TitleRole, "popupTitle"}, {BodyRole, "popupBody"}, {WidthFractionRole, "widthFraction"},
            {HeightFractionRole, "heightFraction"}, {OpenedRole, "isOpen"}, {KindRole, "bodyKind"}};
}

void PopupStack::push(const Popup &popup)
{
    const int row = int(m_popups.size());
    beginInsertRows({}, row, row);
    m_popups.push_back(popup);
    // Cleared whatever the caller passed, so that open finds a change to report.
    m_popups.back().opened = false;
    // Ownership moves to the stack: a body made without a parent is deleted with the stack at the
    // latest.
    if (popup.body)
        popup.body->setParent(this);
    endInsertRows();
    emit countChanged();
}

bool PopupStack::pop()
{
    if (m_popups.empty())
        return false;
    const int row = int(m_popups.size()) - 1;
    beginRemoveRows({}, row, row);
    // Taken before pop_back destroys the entry that holds it.
    QPointer<DialogBody> body = m_popups.back().body;
    m_popups.pop_back();
    endRemoveRows();
    emit countChanged();
    // The body may still be running the handler that dismissed it.
    if (body)
        body->deleteLater();
    return true;
}

const Popup *PopupStack::top() const
{
    // Points into the container, so use it only until the next push or pop.
    return m_popups.empty() ? nullptr : &m_popups.back();
}

void PopupStack::open()
{
    // Only the top popup is opened, and a second call sends no signal.
    if (m_popups.empty() || m_popups.back().opened)
        return;
    m_popups.back().opened = true;
    const QModelIndex idx = index(int(m_popups.size()) - 1);
    emit dataChanged(idx, idx, {OpenedRole});
}

bool PopupStack::holdsNamed(const QString &bodyName) const
{
    return std::any_of(m_popups.cbegin(), m_popups.cend(),
                       [&bodyName](const Popup &popup) { return popup.body && popup.body->objectName() == bodyName; });
}

bool PopupStack::dismiss(const DialogBody *body)
{
    // With A below B, dismissing B twice returns true, then false, and A stays. The null test
    // keeps a null argument from matching a top popup that has no body.
    if (m_popups.empty() || body == nullptr || m_popups.back().body.data() != body)
        return false;
    return pop();
}

} // namespace velmora
