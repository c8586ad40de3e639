// A value that any thread may replace or read: the seams that tests use to stand in for the
// clock or the file system.
#pragma once

#include <mutex>
#include <utility>

namespace velmora {

template <typename T>
class LockedSlot
{
public:
    void set(T value)
    {
        const std::lock_guard lock(m_mutex);
        m_value = std::move(value);
    }
    // A copy, so that the caller uses it without holding the lock.
    [[nodiscard]] T get() const
    {
        const std::lock_guard lock(m_mutex);
        return m_value;
    }

private:
    mutable std::mutex m_mutex;
    T m_value{};
};

} // namespace velmora
