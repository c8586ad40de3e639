// The navigation drawer's 14 entries and their colours; the drawer draws this model.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace velmora {

class Navigation;

// The drawer's entries, once: what each is called, how a tap on it re-marks the drawer, its
// icon and what it runs. The model, the groups and the dispatch are all read from here.
struct MenuEntry {
    enum class Group {
        SwitchScreen,  // shows a screen of its own and takes the mark
        OpenMonth,     // shows the month screen: the Month entry takes the mark
        Neutral,       // leaves the mark where it is
    };
    const char *id;
    const char *caption;
    Group group;
    char16_t glyph;  // a codepoint of the Material icons font
    void (*handler)(Navigation &screens, const QString &id);
};
[[nodiscard]] const std::vector<MenuEntry> &menuEntries();

struct MenuItem {
    QString id;
    QString caption;
    QString icon;          // a glyph of the Material icons font
    QString textColor;
    QString iconColor;
    QString selectedColor;
    QString bgColor;
    bool selected = false;
};

class NavMenu : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The menu belongs to the application")

public:
    enum Roles { IdRole = Qt::UserRole + 1, CaptionRole, IconRole, TextColorRole, IconColorRole,
                 SelectedColorRole, BgColorRole, SelectedRole };

    explicit NavMenu(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] int indexOf(const QString &id) const;
    [[nodiscard]] const MenuItem *item(const QString &id) const;
    [[nodiscard]] const std::vector<MenuItem> &items() const { return m_items; }

    // Colours every item alike (no mark), then marks `markedId` (if any) with `selColor`.
    void recolor(const QString &fg, const QString &bg, const QString &markedId, const QString &selColor);

private:
    std::vector<MenuItem> m_items;
};

} // namespace velmora
