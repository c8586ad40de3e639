// Reading a calendar file into a component tree, with a hook that sees every line as it is
// read, so that an index over the events can be built in the same pass.
#pragma once

#include "syntax.h"
#include "tree.h"

namespace velmora::ics {

// The property names that readers look for, recognised once while reading.
enum class PropertyId : quint8 { Other, Uid, Dtstart, Dtstamp, Created, Summary, Description, Categories };

struct ContentLine {
    QByteArrayView raw;   // as in the file: folds kept, no line break; lives as long as the tree
    QByteArrayView value; // the part of raw after the colon; lives as long as the tree
    bool folded = false;  // raw has folds, which value may share: unfold before use
    PropertyId id = PropertyId::Other;
    int lineNumber = 0;   // of the line's first physical line, 1-based
};

// Sees the tree grow. Any of its calls may throw ParseError to reject the file.
class ReadObserver
{
public:
    virtual ~ReadObserver() = default;
    virtual void componentBegins(Component &component, int lineNumber) = 0;
    // Called for the recognised properties (id not Other) only.
    virtual void propertyRead(Component &owner, const ContentLine &line) = 0;
    virtual void componentEnds(Component &component, int lineNumber) = 0;
    // The observer's part of the file has been read without a failure (which does not yet
    // mean the whole file is sound). Called on the thread that read the part, so that an
    // observer can finish its own work there, alongside the other part's reading.
    virtual void partRead() {}
};

} // namespace velmora::ics

#include <QIODevice>
#include <functional>
#include <memory>
#include <vector>

namespace velmora::ics {

// Deeper than any real calendar goes (VCALENDAR, VTIMEZONE, STANDARD is three); refusing more
// keeps the tree's recursive walks and writes within the stack.
inline constexpr qsizetype kMaxNesting = 32;

// Files from this size on are read in two parts at once: the file's two halves with
// positioned reads on two threads, then each half parsed on its own thread. bench_ics
// (interleaved, medians of five runs on the shared two-core VM): load_vs_floor 0.40 with it,
// 0.29 without.
inline constexpr qsizetype kReadInPartsFrom = qsizetype(1) << 20;

struct PartsRead {
    std::unique_ptr<Document> document;
    std::vector<std::unique_ptr<ReadObserver>> observers; // one per part, in file order
};

// Reads a file like Document::read, but a file of parallelFrom bytes or more is split at a
// BEGIN:VEVENT line near its middle and both parts are read at once, each with its own
// observer from makeObserver (the second part's observer sees a stand-in for the VCALENDAR).
// When the first part does not end with only the VCALENDAR open, or either part fails, the
// file is read again in one part with a fresh observer: the outcome, result or ParseError, is
// always that of reading the file from start to end.
[[nodiscard]] PartsRead readInParts(const QByteArray &bytes,
                                    const std::function<std::unique_ptr<ReadObserver>()> &makeObserver,
                                    qsizetype parallelFrom = kReadInPartsFrom);

// The same for a file open for reading at its start, read whole. A large file's second half
// is read first and its part read while the first half is read in. Throws ParseError when the
// file cannot be read, too.
[[nodiscard]] PartsRead readFileInParts(QIODevice &device,
                                        const std::function<std::unique_ptr<ReadObserver>()> &makeObserver,
                                        qsizetype parallelFrom = kReadInPartsFrom);

} // namespace velmora::ics
