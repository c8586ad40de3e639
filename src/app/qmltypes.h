// The C++ types of the lower layers that the layout uses by name, registered in this program's
// QML module. The layers themselves know nothing of QML modules.
#pragma once

#include "dialogs/folderchooser.h"
#include "dialogs/keyboarduse.h"
#include "dialogs/markup.h"
#include "dialogs/menuplacement.h"
#include "dialogs/popupstack.h"
#include "dialogs/splitlabeltext.h"
#include "dialogs/themepalette.h"
#include "dialogs/wheelrelay.h"
#include "month_screen/daymodels.h"
#include "month_screen/eventdialogs.h"
#include "month_screen/monthgestures.h"
#include "month_screen/monthgui.h"
#include "search/searchgui.h"
#include "settings_screen/settingsgui.h"

#include <QtQml/qqmlregistration.h>

namespace velmora::qmltypes {

// Q_GADGET makes moc read this otherwise empty struct, and QML_FOREIGN points the registration at
// DialogBody itself, so the class's own header can stay free of QML macros. An uncreatable type
// can still be named in QML, for example as a property's type; only declaring a DialogBody object
// there fails, with the given text as the error.
struct DialogBodyForeign {
    Q_GADGET
    QML_FOREIGN(velmora::DialogBody)
    QML_NAMED_ELEMENT(DialogBody)
    QML_UNCREATABLE("Dialog bodies are made by the application")
};

struct PopupStackForeign {
    Q_GADGET
    QML_FOREIGN(velmora::PopupStack)
    QML_NAMED_ELEMENT(PopupStack)
    QML_UNCREATABLE("The popup stack belongs to the application")
};

// QML_SINGLETON gives each QML engine one shared instance, reached by the element name without
// declaring an object. The engine makes it on first use, so the class must stay constructible
// without arguments or offer a static create function.
struct MarkupForeign {
    Q_GADGET
    QML_FOREIGN(velmora::Markup)
    QML_NAMED_ELEMENT(Markup)
    QML_SINGLETON
};

struct KeyboardUseForeign {
    Q_GADGET
    QML_FOREIGN(velmora::KeyboardUse)
    QML_NAMED_ELEMENT(KeyboardUse)
    QML_SINGLETON
};

// Items that name this element share the engine's one instance, so state kept in it is common to
// them.
struct WheelRelayForeign {
    Q_GADGET
    QML_FOREIGN(velmora::WheelRelay)
    QML_NAMED_ELEMENT(WheelRelay)
    QML_SINGLETON
};

struct MenuGeometryForeign {
    Q_GADGET
    QML_FOREIGN(velmora::MenuGeometry)
    QML_NAMED_ELEMENT(MenuGeometry)
    QML_SINGLETON
};

// Neither uncreatable nor a singleton: a layout declares its own objects of this type, so it must
// keep a public default constructor.
struct SplitLabelTextForeign {
    Q_GADGET
    QML_FOREIGN(velmora::SplitLabelText)
    QML_NAMED_ELEMENT(SplitLabelText)
};

// QML_FOREIGN needs the complete type, so the class's header is included above; a forward
// declaration would not do.
struct ThemePaletteForeign {
    Q_GADGET
    QML_FOREIGN(velmora::ThemePalette)
    QML_NAMED_ELEMENT(ThemePalette)
    QML_UNCREATABLE("The theme's colours belong to the application")
};

struct FolderChooserForeign {
    Q_GADGET
    QML_FOREIGN(velmora::FolderChooser)
    QML_NAMED_ELEMENT(FolderChooser)
    QML_UNCREATABLE("The application opens the folder chooser")
};

struct DayEventsModelForeign {
    Q_GADGET
    QML_FOREIGN(velmora::DayEventsModel)
    QML_NAMED_ELEMENT(DayEventsModel)
    QML_UNCREATABLE("Made by the month screen")
};

struct DayCellsModelForeign {
    Q_GADGET
    QML_FOREIGN(velmora::DayCellsModel)
    QML_NAMED_ELEMENT(DayCellsModel)
    QML_UNCREATABLE("Made by the month screen")
};

struct MonthGUIForeign {
    Q_GADGET
    QML_FOREIGN(velmora::MonthGUI)
    QML_NAMED_ELEMENT(MonthGUI)
    QML_UNCREATABLE("The month screen's controller belongs to the application")
};

// Declared by the layout itself like SplitLabelText, so the same need for a default constructor
// holds.
struct MonthGestureAreaForeign {
    Q_GADGET
    QML_FOREIGN(velmora::MonthGestureArea)
    QML_NAMED_ELEMENT(MonthGestureArea)
};

struct CommonEventMethodsForeign {
    Q_GADGET
    QML_FOREIGN(velmora::CommonEventMethods)
    QML_NAMED_ELEMENT(CommonEventMethods)
    QML_UNCREATABLE("Event dialogs are opened by the month screen")
};

struct EditEventDialogForeign {
    Q_GADGET
    QML_FOREIGN(velmora::EditEventDialog)
    QML_NAMED_ELEMENT(EditEventDialog)
    QML_UNCREATABLE("Event dialogs are opened by the month screen")
};

struct AddEventDialogForeign {
    Q_GADGET
    QML_FOREIGN(velmora::AddEventDialog)
    QML_NAMED_ELEMENT(AddEventDialog)
    QML_UNCREATABLE("Event dialogs are opened by the month screen")
};

struct EventListDialogForeign {
    Q_GADGET
    QML_FOREIGN(velmora::EventListDialog)
    QML_NAMED_ELEMENT(EventListDialog)
    QML_UNCREATABLE("Event dialogs are opened by the month screen")
};

struct SearchGUIForeign {
    Q_GADGET
    QML_FOREIGN(velmora::SearchGUI)
    QML_NAMED_ELEMENT(SearchGUI)
    QML_UNCREATABLE("The search screen's controller belongs to the application")
};

struct SearchResultsModelForeign {
    Q_GADGET
    QML_FOREIGN(velmora::SearchResultsModel)
    QML_NAMED_ELEMENT(SearchResultsModel)
    QML_UNCREATABLE("Made by the search screen")
};

// One struct carries one foreign type and one element name. A further type needs its own struct,
// with a name not yet used in the module.
struct SettingsGUIForeign {
    Q_GADGET
    QML_FOREIGN(velmora::SettingsGUI)
    QML_NAMED_ELEMENT(SettingsGUI)
    QML_UNCREATABLE("The Settings screen's controller belongs to the application")
};

} // namespace velmora::qmltypes
