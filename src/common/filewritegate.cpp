/*
 * One timed mutex lets a single write run at a time, and shutdown takes the same mutex and keeps
 * it, so later writers block in their constructor. Two counters beside it tell running writes from
 * waiting ones.
 */
#include "common/filewritegate.h"

#include <atomic>
#include <mutex>

namespace velmora {

namespace {

std::timed_mutex &gate()
{
    static std::timed_mutex mutex;
    return mutex;
}

std::atomic<int> &writesRunning()
{
    static std::atomic<int> running{0};
    return running;
}

std::atomic<int> &writesWaiting()
{
    static std::atomic<int> waiting{0};
    return waiting;
}

bool &gateShutByExit()
{
    static bool shut = false;
    return shut;
}

} // namespace

FileWriteScope::FileWriteScope()
{
    ++writesWaiting();
    gate().lock();
    --writesWaiting();
    // Counted after the lock is held, so a writer stuck at the shut gate stays in writesWaiting()
    // alone.
    ++writesRunning();
}

FileWriteScope::~FileWriteScope()
{
    --writesRunning();
    gate().unlock();
}

bool closeFileWritesForExit(std::chrono::milliseconds limit)
{
    // The mutex is still held from the earlier call, so a repeat must not try to lock it again.
    if (gateShutByExit())
        return true;
    gateShutByExit() = gate().try_lock_for(limit);
    return gateShutByExit();
}

bool fileWriteInProgress()
{
    return writesRunning() > 0;
}

int fileWritesWaiting()
{
    return writesWaiting();
}

void reopenFileWrites()
{
    if (gateShutByExit()) {
        gateShutByExit() = false;
        gate().unlock();
    }
}

} // namespace velmora
