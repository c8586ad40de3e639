// One event in the form the screens show it; also the values of an event dialog's fields.
#pragma once

#include "edate.h"

#include <QString>
#include <optional>

namespace velmora {

namespace ics {
class Component;
}

struct EventData {
    QString uid;
    QString calendar; // the calendar's file name, such as work.ics
    QString summary;  // display forms: the file's escapes undone
    QString description;
    QString category;
    std::optional<Edate> orderby;          // orders the event among its calendar's events of a day
    ics::Component *veventobj = nullptr;   // the VEVENT in its calendar's tree; not owned

    friend bool operator==(const EventData &, const EventData &) = default;
};

} // namespace velmora
