/*
 * Switches libical's fatal errors off, once per process.
 */
#include "libicalsetup.h"

#include <libical/ical.h>
#include <mutex>

namespace velmora {

void ensureLibicalSetUp()
{
    static std::once_flag once;
    // Concurrent first callers wait until it is set.
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

} // namespace velmora
