// What the calendar core shares about libical: its process-wide settings, made once before
// its first use, and a parsed rule that frees what the parser allocated.
#pragma once

#include <QByteArray>
#include <cstdlib>

#include <libical/ical.h>

namespace velmora {

// libical reports a malformed value by setting its error number; a build that makes errors
// fatal would abort the program instead, over one bad line in a user's file.
void ensureLibicalSetUp();

// An RRULE value as libical reads it (freq ICAL_NO_RECURRENCE when it cannot).
struct ParsedRule {
    explicit ParsedRule(const QByteArray &text) : rule(icalrecurrencetype_from_string(text.constData())) {}
    ~ParsedRule() { std::free(rule.rscale); } // the RSCALE text, when the rule has one
    ParsedRule(const ParsedRule &) = delete;
    ParsedRule &operator=(const ParsedRule &) = delete;
    icalrecurrencetype rule;
};

} // namespace velmora
