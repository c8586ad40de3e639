#include "navmenu.h"

namespace velmora {

NavMenu::NavMenu(QObject *parent) : QAbstractListModel(parent)
{
    // Codepoints of the Material icons font.
    const struct {
        const char *id;
        const char *caption;
        char16_t glyph;
    } entries[] = {
        {"month", "Month", 0xe916},          // date_range
        {"search", "Search", 0xe8b6},        // search
        {"goto", "Go To Date", 0xe878},      // event
        {"save", "Save Calendars", 0xe161},  // save
        {"new", "New Calendar", 0xe89c},     // note_add
        {"theme", "Toggle Theme", 0xe3ab},   // brightness_6
        {"settings", "Settings", 0xe8b8},    // settings
        {"help", "Help", 0xe887},            // help
        {"about", "About", 0xe88e},          // info
        {"today", "Today", 0xe8df},          // today
        {"nextmo", "Next Month", 0xe409},    // navigate_next
        {"priormo", "Prior Month", 0xe408},  // navigate_before
        {"nextyr", "Next Year", 0xe044},     // skip_next
        {"prioryr", "Prior Year", 0xe045},   // skip_previous
    };
    for (const auto &e : entries)
        m_items.push_back({QString::fromLatin1(e.id), QString::fromLatin1(e.caption), QString(QChar(e.glyph)),
                           QStringLiteral("white"), QStringLiteral("white"), QStringLiteral("white"),
                           QStringLiteral("#212121"), false});
}

int NavMenu::rowCount(const QModelIndex &parent) const
{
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
    if (!m_items.empty())
        emit dataChanged(index(0), index(int(m_items.size()) - 1));
}

} // namespace velmora
