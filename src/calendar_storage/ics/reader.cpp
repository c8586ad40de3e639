/*
 * Turns a calendar file's bytes into a Document, a tree of components that points into those
 * bytes, and tells an observer about components and known properties on the way. readFileInParts
 * loads the bytes, on two threads when it can, and readInParts then tries to parse them in two
 * parts before it falls back to one pass. One Reader serves one pass: it cuts the bytes into
 * logical lines and lets a stack of open components and a three-step state decide what each line
 * may be. Faults leave as ParseError, except that a failed two-part attempt is dropped and the
 * whole file parsed again, which gives errors their true line numbers.
 */
#include "reader.h"

#include "parseerror.h"

#include <QFileDevice>
#include <QIODevice>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace velmora::ics {

namespace {

enum class LineKind : quint8 { Property, Begin, End };

struct Classified {
    LineKind kind = LineKind::Property;
    PropertyId id = PropertyId::Other;
};

// Letter case is ignored, so "begin" opens a component too. A name that is not listed, such as
// LOCATION with its 8 letters, ends as a Property with id Other. A new name must go under the case
// of its own length, or it never matches.
Classified classify(QByteArrayView name) noexcept
{
    // By length first, so that each line is compared with at most four names.
    auto is = [name](QByteArrayView known) { return equalsIgnoringAsciiCase(name, known); };
    switch (name.size()) {
    case 3:
        if (is("UID"))
            return {LineKind::Property, PropertyId::Uid};
        if (is("END"))
            return {LineKind::End, PropertyId::Other};
        break;
    case 5:
        if (is("BEGIN"))
            return {LineKind::Begin, PropertyId::Other};
        break;
    case 7:
        if (is("DTSTART"))
            return {LineKind::Property, PropertyId::Dtstart};
        if (is("DTSTAMP"))
            return {LineKind::Property, PropertyId::Dtstamp};
        if (is("CREATED"))
            return {LineKind::Property, PropertyId::Created};
        if (is("SUMMARY"))
            return {LineKind::Property, PropertyId::Summary};
        break;
    case 10:
        if (is("CATEGORIES"))
            return {LineKind::Property, PropertyId::Categories};
        break;
    case 11:
        if (is("DESCRIPTION"))
            return {LineKind::Property, PropertyId::Description};
        break;
    default:
        break;
    }
    return {};
}

QString quoted(QByteArrayView text) { return QString::fromUtf8(text); }

// Where the byte at unfoldedOffset of the unfolded line lies in the folded line.
qsizetype foldedOffset(QByteArrayView folded, qsizetype unfoldedOffset)
{
    // Example: in "SUMM\r\n ARY:x" the value starts at unfolded offset 8. The first line takes 4
    // of these, the line break and the indent are skipped up to offset 7, and the remaining 4 give
    // 11, where the x lies.
    const char *const begin = folded.data();
    const char *const end = begin + folded.size();
    const char *p = begin;
    qsizetype left = unfoldedOffset;
    for (;;) {
        bool ignored = false;
        const char *const lineEnd = findLineBreak(p, end, ignored);
        // An offset equal to the line's length belongs to the first byte after the fold, hence the
        // strict comparison. The last line takes whatever is left, so an empty value maps to the
        // end.
        if (left < lineEnd - p || lineEnd == end)
            return qsizetype(p - begin) + left;
        left -= lineEnd - p;
        p = skipLineBreak(lineEnd, end);
        if (p < end && isFoldIndent(*p))
            ++p;
    }
}

} // namespace

// State is not reset between passes, so each read needs a fresh Reader. The alignment keeps the
// two Readers of a two-part read, each written by its own thread, from sharing a 64-byte cache
// line.
class alignas(64) Reader
{
public:
    explicit Reader(ReadObserver *observer) : m_observer(observer) {}

    // A whole file, checked to its end.
    std::unique_ptr<Document> readWhole(const QByteArray &bytes)
    {
        const char *const end = bytes.constData() + bytes.size();
        parse(startDocument(bytes), end);
        std::unique_ptr<Document> document = finishDocument(bytes, end);
        // Told only after finishDocument, so the observer hears of a finished part only when the
        // VCALENDAR was closed.
        if (m_observer)
            m_observer->partRead();
        return document;
    }

    // Parses up to the split on this thread and the rest on a helper, each with its own Reader and
    // observer. Returns nullopt when there is no split, no thread can be started, a part throws or
    // the parts do not fit together; the observers made here are then dropped with their records.
    static std::optional<PartsRead> tryReadInTwoParts(const QByteArray &bytes,
                                                     const std::function<std::unique_ptr<ReadObserver>()> &makeObserver)
    {
        const char *const begin = bytes.constData();
        const char *const end = begin + bytes.size();
        const char *const split = findSplit(begin, end);
        if (!split)
            return std::nullopt;
        PartsRead result;
        result.observers.push_back(makeObserver());
        result.observers.push_back(makeObserver());
        Reader first(result.observers[0].get());
        Reader last(result.observers[1].get());
        // A plain bool is enough: the worker writes it before it ends, and it is read only after
        // join().
        bool lastDone = false;
        std::thread worker;
        try {
            worker = std::thread([&] {
                try {
                    last.readLastPart(split, end);
                    if (last.m_observer)
                        last.m_observer->partRead();
                    lastDone = true;
                } catch (...) {
                    // The whole file is read again, which reports the failure properly.
                }
            });
        } catch (const std::system_error &) {
            return std::nullopt;
        }
        bool firstDone = false;
        // Nothing may escape before join(): the worker uses locals of this call, and destroying a
        // std::thread that is still joinable terminates the program.
        try {
            first.parse(first.startDocument(bytes), split);
            if (first.m_observer)
                first.m_observer->partRead();
            firstDone = true;
        } catch (...) {
        }
        worker.join();
        // The first part must stop with just the VCALENDAR open, and the last must have met its
        // END. If the split fell inside an open VTODO, for instance, m_open would hold two entries
        // and the attempt is given up.
        const bool joinable = firstDone && lastDone && first.m_state == State::Inside && first.m_open.size() == 1
                              && last.m_state == State::After;
        if (!joinable)
            return std::nullopt;
        result.document = join(first, last, end);
        return result;
    }

private:
    // Moves only forward. Inside holds exactly while m_open has entries between lines, so code
    // that has checked for it may use m_open.back().
    enum class State { Before, Inside, After };
    struct Open {
        Component *component;
        QByteArrayView name;  // the BEGIN value, for matching its END
        QByteArray ownedName; // holds name when the BEGIN line was folded
        int lineNumber;
    };

    // A line that starts "BEGIN:VEVENT" in the second half of the file, or null.
    static const char *findSplit(const char *begin, const char *end)
    {
        static constexpr QByteArrayView kMark = "BEGIN:VEVENT";
        // The middle may lie within a line, so the search first goes to the next line feed; every
        // candidate is then the start of a physical line.
        const char *p = begin + (end - begin) / 2;
        while (p < end) {
            p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!p)
                return nullptr;
            ++p;
            // Asking for more than the mark's 12 bytes makes p[12] readable, and the line break
            // there rules out longer names. A lower-case or folded BEGIN is passed over, which
            // only costs a possible split.
            if (end - p > kMark.size() && std::memcmp(p, kMark.data(), size_t(kMark.size())) == 0
                && (p[kMark.size()] == '\r' || p[kMark.size()] == '\n'))
                return p;
        }
        return nullptr;
    }

    const char *startDocument(const QByteArray &bytes)
    {
        m_document = std::make_unique<Document>(Document::ReadKey{});
        // The document keeps the buffer alive, because its components and views, and the values
        // given to the observer, point into it.
        m_document->m_source = bytes;
        // Component sizes are stored as quint32, so a file of 4294967295 bytes or more is refused
        // before a size could wrap.
        if (quint64(bytes.size()) >= std::numeric_limits<quint32>::max())
            throw ParseError(0, QStringLiteral("the file is too large"));
        const char *p = bytes.constData();
        // The mark is skipped because it would otherwise become part of the first line's name, and
        // BEGIN would not be recognised.
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            m_document->m_byteOrderMark = true;
            p += 3;
        }
        m_bodyStart = p;
        return p;
    }

    std::unique_ptr<Document> finishDocument(const QByteArray &bytes, const char *end)
    {
        switch (m_state) {
        case State::Before:
            // Empty means no bytes at all, or just the three of the byte order mark. A file of
            // blank lines gets the other message.
            throw ParseError(0, bytes.size() == (m_document->m_byteOrderMark ? 3 : 0)
                                    ? QStringLiteral("the file is empty")
                                    : QStringLiteral("the file holds no BEGIN:VCALENDAR"));
        case State::Inside:
            throw ParseError(m_open.back().lineNumber,
                             QStringLiteral("the file ends inside BEGIN:%1, which has no END").arg(quoted(m_open.back().name)));
        case State::After:
            break;
        }
        // Holds only lines without text, since anything else after END:VCALENDAR has already
        // thrown.
        m_document->m_trailer = QByteArrayView(m_trailerStart, end - m_trailerStart);
        m_document->m_sourceIsCrLf = m_sourceIsCrLf;
        return std::move(m_document);
    }

    // The part after a split: lines inside a stand-in VCALENDAR.
    void readLastPart(const char *split, const char *end)
    {
        // The real BEGIN:VCALENDAR lies in the first part, so this component takes its place and
        // gives END:VCALENDAR something to close. Its raw text starts at split, and the observer
        // is not told of its beginning. Calendar-level lines of this part are reported with this
        // component, not with the document's root.
        m_standIn = m_ownArena.make(split, ComponentKind::VCalendar);
        m_open.push_back(Open{m_standIn.get(), "VCALENDAR", {}, 0});
        m_state = State::Inside;
        parse(split, end);
    }

    static std::unique_ptr<Document> join(Reader &first, Reader &last, const char *end)
    {
        Document &document = *first.m_document;
        // The children moved below live in the last part's arena, which must pass to the document
        // before that Reader is destroyed.
        document.m_arena.absorb(std::move(last.m_ownArena));
        Component &root = *document.m_root;
        // Appending keeps file order, as everything in the last part comes after the split.
        for (auto &child : last.m_standIn->m_children)
            root.m_children.push_back(std::move(child));
        root.m_rawSize = quint32(last.m_standIn->m_raw + last.m_standIn->m_rawSize - root.m_raw);
        document.m_trailer = QByteArrayView(last.m_trailerStart, end - last.m_trailerStart);
        document.m_sourceIsCrLf = first.m_sourceIsCrLf && last.m_sourceIsCrLf;
        return std::move(first.m_document);
    }

    // p must be the start of a line. A logical line is a physical line with the indented lines
    // that follow it, and is reported under the number of its first one. Numbers count from 1 at
    // p, so in the part after a split they are relative to the split.
    void parse(const char *p, const char *const end)
    {
        int lineNumber = 1;
        while (p < end) {
            const char *const lineBegin = p;
            const int firstLine = lineNumber;
            bool nonAscii = false;
            const char *lineEnd = findLineBreak(p, end, nonAscii);
            const char *const firstLineEnd = lineEnd;
            const char *next = skipLineBreak(lineEnd, end);
            // Once a break of one byte is seen the flag stays false. A last line without a break
            // does not change it.
            m_sourceIsCrLf = m_sourceIsCrLf && (lineEnd == end || next - lineEnd == 2);
            ++lineNumber;
            bool folded = false;
            while (next < end && isFoldIndent(*next)) {
                folded = true;
                lineEnd = findLineBreak(next, end, nonAscii);
                next = skipLineBreak(lineEnd, end);
                m_sourceIsCrLf = m_sourceIsCrLf && (lineEnd == end || next - lineEnd == 2);
                ++lineNumber;
            }
            const QByteArrayView raw(lineBegin, lineEnd - lineBegin);
            // Pure ASCII is valid UTF-8 already, so only other lines pay for the check. It comes
            // before the line is handled, so no invalid value reaches the observer.
            if (nonAscii)
                checkUtf8(raw, folded, firstLine);
            if (folded)
                handleFoldedLine(raw, QByteArrayView(lineBegin, firstLineEnd - lineBegin), firstLine, lineBegin, next);
            else
                handleLine(raw, raw, false, firstLine, lineBegin, next);
            p = next;
        }
    }

    // Most folded lines are long values whose name, parameters and colon fit on the first
    // physical line: those are taken as they lie, without an unfolded copy.
    void handleFoldedLine(QByteArrayView raw, QByteArrayView firstLine, int lineNumber, const char *lineBegin,
                          const char *next)
    {
        if (!firstLine.isEmpty()) {
            auto layout = simpleLineLayout(firstLine);
            // No reason is asked for, because a failure here is not yet an error: the colon may
            // lie on a later physical line.
            if (!layout)
                layout = parseLineLayout(firstLine, nullptr);
            if (layout) {
                const Classified classified = classify(firstLine.first(layout->nameSize));
                // BEGIN and END need their whole value for matching names, so they take the
                // unfolded path below. For a property the first line is a prefix of raw, so its
                // offsets hold there too: "SUMMARY:Long\r\n text" gives the value from offset 8,
                // fold included.
                if (classified.kind == LineKind::Property) {
                    property(classified.id, raw, raw.sliced(layout->valueStart), true, lineNumber);
                    return;
                }
            }
        }
        m_unfoldBuffer.resize(0); // keeps its capacity
        appendUnfolded(m_unfoldBuffer, raw);
        handleLine(raw, m_unfoldBuffer, true, lineNumber, lineBegin, next);
    }

    void property(PropertyId id, QByteArrayView raw, QByteArrayView value, bool folded, int lineNumber)
    {
        // Properties with id Other are still checked for their place, though the observer is not
        // told of them.
        if (m_state != State::Inside)
            throw outside(lineNumber);
        if (m_observer && id != PropertyId::Other)
            m_observer->propertyRead(*m_open.back().component, ContentLine{raw, value, folded, id, lineNumber});
    }

    // A content line with bytes above 0x7F is checked as UTF-8 once unfolded: a writer may
    // fold between the bytes of one character.
    void checkUtf8(QByteArrayView raw, bool folded, int lineNumber)
    {
        if (!folded) {
            if (!raw.isValidUtf8())
                invalidUtf8(lineNumber);
            return;
        }
        // Example: the bytes C3 A9 of one character may be folded into C3 0D 0A 20 A9, which is
        // invalid as it lies but valid once unfolded.
        m_utf8Scratch.resize(0); // keeps its capacity
        appendUnfolded(m_utf8Scratch, raw);
        if (!QByteArrayView(m_utf8Scratch).isValidUtf8())
            invalidUtf8(lineNumber);
    }

    [[noreturn]] Q_DECL_COLD_FUNCTION static void invalidUtf8(int lineNumber)
    {
        throw ParseError(lineNumber, QStringLiteral("the line is not valid UTF-8"));
    }

    // textIsTemporary: text is the unfolded copy, which the next folded line overwrites.
    void handleLine(QByteArrayView raw, QByteArrayView text, bool textIsTemporary, int lineNumber,
                    const char *lineBegin, const char *next)
    {
        if (text.isEmpty())
            return; // blank lines are kept as they are
        auto layout = simpleLineLayout(text);
        // The quick layout covers only simple lines; its failure says nothing about validity, so
        // the full parser decides and supplies the reason.
        if (!layout) {
            QString reason;
            layout = parseLineLayout(text, &reason);
            if (!layout)
                throw ParseError(lineNumber, reason);
        }
        const QByteArrayView name = text.first(layout->nameSize);
        const QByteArrayView value = text.sliced(layout->valueStart);
        const Classified classified = classify(name);
        switch (classified.kind) {
        case LineKind::Begin:
            begin(value, textIsTemporary, lineNumber, lineBegin);
            return;
        case LineKind::End:
            finish(value, lineNumber, next);
            return;
        case LineKind::Property:
            // A value passed on must lie in the file's bytes, not in the unfold buffer, so its
            // offset is translated back. This happens when the fold comes before the value, within
            // the name or the parameters.
            if (!textIsTemporary)
                property(classified.id, raw, value, false, lineNumber);
            else
                property(classified.id, raw, raw.sliced(foldedOffset(raw, layout->valueStart)), true, lineNumber);
            return;
        }
    }

    // Asked only while no VCALENDAR is open, so a state other than Before means After.
    ParseError outside(int lineNumber) const
    {
        return ParseError(lineNumber, m_state == State::Before
                                          ? QStringLiteral("content line before BEGIN:VCALENDAR")
                                          : QStringLiteral("text after END:VCALENDAR"));
    }

    void begin(QByteArrayView value, bool valueIsTemporary, int lineNumber, const char *lineBegin)
    {
        if (!isValidName(value))
            throw ParseError(lineNumber, QStringLiteral("BEGIN without a component name: %1").arg(excerpt(value)));
        const bool isCalendar = equalsIgnoringAsciiCase(value, "VCALENDAR");
        const ComponentKind kind = isCalendar ? ComponentKind::VCalendar
                                   : equalsIgnoringAsciiCase(value, "VEVENT") ? ComponentKind::VEvent
                                                                              : ComponentKind::Other;
        // The VCALENDAR counts as a level: with kMaxNesting components open, one more is refused.
        if (qsizetype(m_open.size()) >= kMaxNesting)
            throw ParseError(lineNumber, QStringLiteral("components nested deeper than %1 levels").arg(kMaxNesting));
        // The count covers the whole stack, so a VEVENT is refused at any depth inside another,
        // not only directly below it.
        if (kind == ComponentKind::VEvent && m_openEvents > 0)
            throw ParseError(lineNumber, QStringLiteral("BEGIN:VEVENT inside another VEVENT, which begins at line %1")
                                             .arg(openEventLine()));
        Component *component = nullptr;
        if (m_open.empty()) {
            // In the part after a split the stack is empty only once the calendar has ended, so
            // this also keeps the code below from using a document that part does not have.
            if (m_state == State::After)
                throw outside(lineNumber);
            if (!isCalendar)
                throw ParseError(lineNumber, QStringLiteral("the file does not start with BEGIN:VCALENDAR but with BEGIN:%1")
                                                 .arg(quoted(value)));
            m_document->m_leader = QByteArrayView(m_bodyStart, lineBegin - m_bodyStart);
            m_document->m_root = arena().make(lineBegin, kind);
            component = m_document->m_root.get();
            m_state = State::Inside;
        } else {
            if (isCalendar)
                throw ParseError(lineNumber, QStringLiteral("BEGIN:VCALENDAR inside BEGIN:%1 of line %2")
                                                 .arg(quoted(m_open.back().name))
                                                 .arg(m_open.back().lineNumber));
            Component &parent = *m_open.back().component;
            // The stack keeps plain pointers to components. They stay valid when m_children grows,
            // because the vector moves the owning pointers and not the components.
            parent.m_children.push_back(arena().make(lineBegin, kind));
            component = parent.m_children.back().get();
        }
        Open open{component, value, {}, lineNumber};
        // The unfold buffer is reused by the next folded line, so the name needs its own copy. The
        // view survives the move into m_open, since a QByteArray hands over its heap buffer.
        if (valueIsTemporary) {
            open.ownedName = value.toByteArray();
            open.name = open.ownedName;
        }
        m_open.push_back(std::move(open));
        if (kind == ComponentKind::VEvent)
            ++m_openEvents;
        // Told once the component is in the tree and on the stack; its raw size is set only at its
        // END.
        if (m_observer)
            m_observer->componentBegins(*component, lineNumber);
    }

    void finish(QByteArrayView value, int lineNumber, const char *next)
    {
        if (m_open.empty())
            throw outside(lineNumber);
        // A reference into m_open, so everything that needs it must come before pop_back().
        const Open &open = m_open.back();
        if (!equalsIgnoringAsciiCase(value, open.name))
            throw ParseError(lineNumber, QStringLiteral("END:%1 does not close BEGIN:%2 of line %3")
                                             .arg(quoted(value), quoted(open.name))
                                             .arg(open.lineNumber));
        // Reaches from the BEGIN line to the start of the line after END, line break included: a
        // BEGIN at byte 100 and a next line at 250 give 150. It is set first so that the observer
        // can use it.
        open.component->m_rawSize = quint32(next - open.component->m_raw);
        if (m_observer)
            m_observer->componentEnds(*open.component, lineNumber);
        if (open.component->kind() == ComponentKind::VEvent)
            --m_openEvents;
        m_open.pop_back();
        // Closing the outermost component ends the calendar, and what follows is the trailer.
        if (m_open.empty()) {
            m_state = State::After;
            m_trailerStart = next;
        }
    }

    // The document's arena; the part after a split has its own until the parts are joined.
    ComponentArena &arena() { return m_document ? m_document->m_arena : m_ownArena; }

    int openEventLine() const
    {
        // At most one VEVENT is open at a time, so the first found is the one meant.
        for (const Open &open : m_open)
            if (open.component->kind() == ComponentKind::VEvent)
                return open.lineNumber;
        return 0;
    }

    ReadObserver *m_observer;
    // Null in the part after a split, which is how arena() chooses.
    std::unique_ptr<Document> m_document;
    ComponentArena m_ownArena;  // declared before the stand-in, which may live in it
    ComponentPtr m_standIn;     // the VCALENDAR seen by the part after a split
    std::vector<Open> m_open;
    State m_state = State::Before;
    // Stays true for text without any line break.
    bool m_sourceIsCrLf = true;
    const char *m_bodyStart = nullptr;
    // Null until the outermost component is closed.
    const char *m_trailerStart = nullptr;
    QByteArray m_unfoldBuffer;
    QByteArray m_utf8Scratch;
    int m_openEvents = 0; // VEVENTs among m_open
};

// One pass on the calling thread; observer may be null when only the tree is wanted.
std::unique_ptr<Document> Document::read(const QByteArray &bytes, ReadObserver *observer)
{
    return Reader(observer).readWhole(bytes);
}

namespace {

[[noreturn]] void unreadable(const QIODevice &device, const QString &why = {})
{
    // Positioned reads bypass the device, so its errorString() knows nothing of their failures and
    // the caller passes the reason itself.
    throw ParseError(0, QStringLiteral("the file could not be read: %1").arg(why.isEmpty() ? device.errorString() : why));
}

[[nodiscard]] bool readFailed(const QIODevice &device)
{
    // readAll() returns what it got without signalling an error, so the file's status has to be
    // asked. A device that is not a file counts as not failed.
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    return file && file->error() != QFileDevice::NoError;
}

#if defined(Q_OS_UNIX)
// Reads count bytes at offset with positioned reads, which leave the descriptor's position
// alone and so may run on two threads at once. Returns how many bytes it got before the
// end of the file, or -1 with errno set.
qint64 readAt(int descriptor, char *to, qint64 offset, qint64 count)
{
    qint64 total = 0;
    while (total < count) {
        // pread may return fewer bytes than asked for, so the loop continues from where it
        // stopped; an interrupted call is simply repeated.
        const ssize_t got = ::pread(descriptor, to + total, size_t(count - total), off_t(offset + total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

// The whole file read in two halves at once, one on a helper thread: reading from the page
// cache is copying and page faults, which two cores do in about half the time. nullopt when
// that cannot be done or the file changed size meanwhile; the caller then reads it plainly.
std::optional<QByteArray> readInTwoHalves(QIODevice &device)
{
    const auto *file = qobject_cast<const QFileDevice *>(&device);
    const int descriptor = file ? file->handle() : -1;
    const qint64 size = device.size();
    // Positioned reads count from the start of the file while readAll() starts at the device's
    // position, so the two agree only at position 0.
    if (descriptor < 0 || device.pos() != 0 || size >= qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    // Left unset because the buffer is returned only when both halves have filled it completely.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    char *const data = bytes.data();
    const qint64 middle = size / 2;
    qint64 secondGot = -1;
    int secondError = 0;
    std::thread helper;
    try {
        helper = std::thread([&] {
            secondGot = readAt(descriptor, data + middle, middle, size - middle);
            // errno belongs to each thread, so the helper must save its own; the other is saved
            // before join(), which might change it.
            secondError = errno;
        });
    } catch (const std::system_error &) {
        return std::nullopt;
    }
    const qint64 firstGot = readAt(descriptor, data, 0, middle);
    const int firstError = errno;
    helper.join();
    if (firstGot < 0 || secondGot < 0)
        unreadable(device, QString::fromLocal8Bit(std::strerror(firstGot < 0 ? firstError : secondError)));
    char probe;
    // For 1001 bytes the halves are 500 and 501, and the probe at offset 1001 must find the end. A
    // short half means the file shrank; a byte there means it grew.
    if (firstGot != middle || secondGot != size - middle || readAt(descriptor, &probe, size, 1) != 0)
        return std::nullopt; // it changed size while being read
    return bytes;
}
#endif

} // namespace

PartsRead readFileInParts(QIODevice &device, const std::function<std::unique_ptr<ReadObserver>()> &makeObserver,
                          qsizetype parallelFrom)
{
#if defined(Q_OS_UNIX)
    if (!device.isSequential() && device.size() >= parallelFrom) {
        // Without a result the plain read below still starts at the right place, since pread did
        // not move the device's position.
        if (std::optional<QByteArray> bytes = readInTwoHalves(device))
            return readInParts(*bytes, makeObserver, parallelFrom);
    }
#endif
    const QByteArray bytes = device.readAll();
    if (readFailed(device))
        unreadable(device);
    return readInParts(bytes, makeObserver, parallelFrom);
}

PartsRead readInParts(const QByteArray &bytes, const std::function<std::unique_ptr<ReadObserver>()> &makeObserver,
                      qsizetype parallelFrom)
{
    if (bytes.size() >= parallelFrom) {
        // Success gives two observers in file order, otherwise there is one; callers must combine
        // the records of however many they get.
        if (auto parts = Reader::tryReadInTwoParts(bytes, makeObserver))
            return std::move(*parts);
    }
    // After a failed attempt this starts over with a new observer, so makeObserver may run three
    // times for one file.
    PartsRead result;
    result.observers.push_back(makeObserver());
    result.document = Reader(result.observers.back().get()).readWhole(bytes);
    return result;
}

} // namespace velmora::ics
