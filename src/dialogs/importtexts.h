// What the user reads about opening and importing a calendar file: why a file cannot be
// opened, the question before events are replaced or removed, and what an import did. Every
// name from outside (file, calendar, event titles) is escaped for the bracket markup.
#pragma once

#include "calendar_storage/icsimport.h"

#include <QList>
#include <QString>

namespace velmora {

// "[b]Cannot open invite.ics[/b]" with the folder and the reason; nothing was changed.
[[nodiscard]] QString importProblemMessage(const ImportFile &file);

// The question before the import replaces events of the calendar with newer versions, or
// (a cancellation) removes them; empty when the plan asks for neither.
[[nodiscard]] QString importQuestion(const QList<ImportItem> &plan, const QString &calendar, bool cancel);

// One message for what happened.
[[nodiscard]] QString importOutcomeMessage(const ImportOutcome &outcome, const QString &fileName);

} // namespace velmora
