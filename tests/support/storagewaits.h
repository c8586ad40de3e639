// Helpers for tests that drive the storage object: its operations run on a worker and report
// back with signals, and their messages land on the popup stack.
#pragma once

#include "calendar_storage/storage.h"
#include "dialogs/popupstack.h"

#include <QSignalSpy>
#include <QStringList>

namespace velmora::testing {

// "Title: message" for each popup on the stack, bottom first.
inline QStringList popupMessages(const PopupStack &stack)
{
    QStringList out;
    for (const Popup &p : stack.popups())
        out << p.title + QStringLiteral(": ") + (p.body ? p.body->message() : QString());
    return out;
}

// Runs a load or a backup-and-save with the folder and waits for its completion.
inline bool runFolderOpAndWait(CalendarsStorage *storage, FolderOp op)
{
    QSignalSpy loaded(storage, &CalendarsStorage::loadFinished);
    QSignalSpy saved(storage, &CalendarsStorage::saveFinished);
    storage->run_with_calendars_folder(op);
    return (op == FolderOp::Load ? loaded : saved).wait(30000);
}

} // namespace velmora::testing
