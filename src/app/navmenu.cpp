/*
 * Holds the drawer's rows as a flat list model, built once from menuEntries and afterwards changed
 * only in colour and mark. Views read the rows through data() under the names from roleNames(),
 * and recolor() rewrites the colours of all rows and announces them in one signal.
 */
#include "navmenu.h"

namespace velmora {

NavMenu::NavMenu(QObject *parent) : QAbstractListModel(parent)
{
    // Rows follow the table's order, so row i is entry i. The colours are placeholders that hold
    // until the first recolor().
    for (const MenuEntry &e : menuEntries())
        m_items.push_back({QString::fromLatin1(e.id), QString::fromLatin1(e.caption), QString(QChar(e.glyph)),
                           QStringLiteral("white"), QStringLiteral("white"), QStringLiteral("white"),
                           QStringLiteral("#212121"), false});
}

int NavMenu::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NavMenu::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_items.size()))
        return {};
    const MenuItem &m = m_items[size_t(index.row())];
    switch (role) {
    case IdRole: return m.id;
    case CaptionRole: return m.caption;
    case IconRole: return m.icon;
    case TextColorRole: return m.textColor;
    case IconColorRole: return m.iconColor;
    case SelectedColorRole: return m.selectedColor;
    case BgColorRole: return m.bgColor;
    case SelectedRole: return m.selected;
    default: return {};
    }
}

QHash<int, QByteArray> NavMenu::roleNames() const
{
    // Delegates bind to these names, so renaming one here breaks them.
    return {{IdRole, "itemId"}, {CaptionRole, "caption"}, {IconRole, "glyph"}, {TextColorRole, "textColor"},
            {IconColorRole, "iconColor"}, {SelectedColorRole, "selectedColor"}, {BgColorRole, "bgColor"},
            {SelectedRole, "selected"}};
}

int NavMenu::indexOf(const QString &id) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].id == id)
            return int(i);
    return -1;
}

const MenuItem *NavMenu::item(const QString &id) const
{
    const int i = indexOf(id);
    // The pointer leads into m_items, which gains no rows after construction, so it stays valid as
    // long as the model and shows later recolouring.
    return i < 0 ? nullptr : &m_items[size_t(i)];
}

void NavMenu::recolor(const QString &fg, const QString &bg, const QString &markedId, const QString &selColor)
{
    for (MenuItem &m : m_items) {
        m.textColor = fg;
        m.selectedColor = fg;
        m.iconColor = fg;
        m.bgColor = bg;
        if (m.id == markedId) {
            // The flag is never cleared; the mark is the selected colour alone.
            m.selected = true;
            m.selectedColor = selColor;
        }
    }
    // With 14 entries the range is rows 0 to 13. No role list is given, which tells views that any
    // role may have changed.
    if (!m_items.empty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1));
}

} // namespace velmora
