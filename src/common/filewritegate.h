// Keeps a closing process from cutting a file write in half. Every replacement of a file in
// the calendars folder runs inside a FileWriteScope; shutdown waits for the one in progress
// (bounded) and then keeps the gate shut, so no further write starts before the process ends.
// A write cut off by the exit would leave QSaveFile's temporary file behind for a sync tool
// to copy.
#pragma once

#include <chrono>

namespace velmora {

class FileWriteScope
{
public:
    FileWriteScope();
    ~FileWriteScope();
    FileWriteScope(const FileWriteScope &) = delete;
    FileWriteScope &operator=(const FileWriteScope &) = delete;
};

// Waits up to `limit` for a write in progress to finish; true when none is left running.
// The gate stays shut afterwards: a worker that tries to start another write waits for the
// process to end.
bool closeFileWritesForExit(std::chrono::milliseconds limit);

// Whether a file is being written right now (tests that close in the middle of a save): a
// write waiting at the shut gate does not count.
[[nodiscard]] bool fileWriteInProgress();

// How many writes wait at the gate (tests that close in the middle of a save).
[[nodiscard]] int fileWritesWaiting();

// Opens the gate again (tests, which do not really end the process).
void reopenFileWrites();

} // namespace velmora
