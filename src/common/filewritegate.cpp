#include "common/filewritegate.h"

#include <mutex>

namespace velmora {

namespace {

std::timed_mutex &gate()
{
    static std::timed_mutex mutex;
    return mutex;
}

bool &gateShutByExit()
{
    static bool shut = false;
    return shut;
}

} // namespace

FileWriteScope::FileWriteScope()
{
    gate().lock();
}

FileWriteScope::~FileWriteScope()
{
    gate().unlock();
}

bool closeFileWritesForExit(std::chrono::milliseconds limit)
{
    if (gateShutByExit())
        return true;
    gateShutByExit() = gate().try_lock_for(limit);
    return gateShutByExit();
}

bool fileWriteInProgress()
{
    if (gateShutByExit() || !gate().try_lock())
        return true;
    gate().unlock();
    return false;
}

void reopenFileWrites()
{
    if (gateShutByExit()) {
        gateShutByExit() = false;
        gate().unlock();
    }
}

} // namespace velmora
