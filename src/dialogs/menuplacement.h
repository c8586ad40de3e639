// Where a field's drop-down list opens: under the field while at least eight rows fit there
// (or all of them, when there are fewer), else on the side with more room, above or below,
// never past its limits: the window's edges and the top of the dialog's buttons, which the
// list must not cover.
#pragma once

#include <QObject>
#include <QVariantMap>

namespace velmora {

struct MenuPlacement {
    double y = 0;        // the list's top, in the coordinates of the limits
    double height = 0;   // all of its rows where they fit, else what the side has room for
    bool above = false;  // opened upwards, its lower edge on the field's upper one
};

// `rows` rows of `rowHeight` plus `extra` (paddings, a separator) make the whole list.
[[nodiscard]] MenuPlacement placeMenu(double fieldTop, double fieldBottom, double limitTop, double limitBottom,
                                      double rowHeight, int rows, double extra);

// The rows shown when the room allows: fewer only when the list has fewer.
inline constexpr int kMenuRowsWanted = 8;

// QML face of the rule.
class MenuGeometry : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // {y, height, above}
    Q_INVOKABLE [[nodiscard]] QVariantMap place(double fieldTop, double fieldBottom, double limitTop, double limitBottom,
                                                double rowHeight, int rows, double extra) const;
};

} // namespace velmora
