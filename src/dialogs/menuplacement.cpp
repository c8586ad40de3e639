/*
 * Works out on which side of its field a drop-down list opens and how high it is; place packs the
 * result into a map for QML.
 */
#include "menuplacement.h"

#include <algorithm>

namespace velmora {

MenuPlacement placeMenu(double fieldTop, double fieldBottom, double limitTop, double limitBottom, double rowHeight,
                        int rows, double extra)
{
    const double full = std::max(0, rows) * rowHeight + extra;
    const double wanted = std::min(std::max(0, rows), kMenuRowsWanted) * rowHeight + extra;
    const double roomBelow = std::max(0.0, limitBottom - fieldBottom);
    const double roomAbove = std::max(0.0, fieldTop - limitTop);
    // Ten rows of 40 plus 8 make full 408 and wanted 328. A field from 300 to 340 within 0 to 600
    // has 260 below and 300 above, so the list opens upwards, 300 high from 0. Equal room goes
    // below.
    if (roomBelow >= wanted || roomBelow >= roomAbove)
        return {fieldBottom, std::min(full, roomBelow), false};
    const double height = std::min(full, roomAbove);
    return {fieldTop - height, height, true};
}

QVariantMap MenuGeometry::place(double fieldTop, double fieldBottom, double limitTop, double limitBottom,
                                double rowHeight, int rows, double extra) const
{
    const MenuPlacement p = placeMenu(fieldTop, fieldBottom, limitTop, limitBottom, rowHeight, rows, extra);
    return {{QStringLiteral("y"), p.y}, {QStringLiteral("height"), p.height}, {QStringLiteral("above"), p.above}};
}

} // namespace velmora
