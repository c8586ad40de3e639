// Time-limited calls for folder access that may hang (an offline network drive, a removable
// drive that is not fully mounted): the call runs on a thread of its own and the caller waits
// for it at most a moment.
#pragma once

#include "common/common.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

namespace velmora {

inline constexpr double kNohangWaitSeconds = 0.25;

namespace detail {
// Shared by one call and its worker, so that it outlives whichever side finishes last.
template <typename Result>
struct NohangHolder {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<Result> result;
};
} // namespace detail

namespace detail {
struct DeduceResult {};
template <typename Wanted, typename Func>
using NohangResult = std::conditional_t<std::is_same_v<Wanted, DeduceResult>, std::invoke_result_t<Func &>, Wanted>;
} // namespace detail

// Runs func() with a time limit and returns its result, or onfail when it throws or does not
// finish within waitsecs. A worker that overruns is left to finish on its own: its late result
// goes into its own holder, which nobody reads, and it never holds up the process's exit.
// The result type is func's, or the one given: try_any_nohang<std::optional<QStringList>>(...).
template <typename Wanted = detail::DeduceResult, typename Func, typename Result = detail::NohangResult<Wanted, Func>>
Result try_any_nohang(Func func, double waitsecs = kNohangWaitSeconds, std::type_identity_t<Result> onfail = Result(),
                      bool log = true)
{
    auto holder = std::make_shared<detail::NohangHolder<Result>>();
    try {
        std::thread([holder, func = std::move(func), onfail]() mutable {
            std::optional<Result> value;
            try {
                value.emplace(func());
            } catch (...) {
                value.emplace(onfail);
            }
            const std::lock_guard lock(holder->mutex);
            holder->result = std::move(value);
            holder->finished.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        if (log)
            trace("try thread timeout");
        return onfail;
    }
    std::unique_lock lock(holder->mutex);
    const bool done = holder->finished.wait_for(lock, std::chrono::duration<double>(waitsecs),
                                                [&] { return holder->result.has_value(); });
    if (!done) {
        if (log)
            trace("try thread timeout");
        return onfail;
    }
    if (log)
        trace("try thread exit");
    return std::move(*holder->result);
}

// Lists the names in a folder (no "." or ".."); throws std::runtime_error when the folder
// does not exist, is not a folder or cannot be read.
[[nodiscard]] QStringList listFolder(const QString &path);

// The lister that the time-limited listing uses; tests of callers replace it (empty: listFolder).
using FolderLister = std::function<QStringList(const QString &path)>;
void setFolderLister(FolderLister lister);
[[nodiscard]] FolderLister folderLister();

// True when the folder could be listed within a quarter of a second; an empty folder counts.
[[nodiscard]] bool try_listdir_nohang(const QString &path);

} // namespace velmora
