/*
 * Edits a calendar component tree and writes it back out. A component read from a file stays a
 * pair, start address and length, into the document's bytes until materialize() turns it into a
 * list of lines and child places; reading, copying and writing each handle both forms. Lookups
 * re-parse the stored bytes on each call and keep no cache, so a Property must not be used after
 * its component is edited. Document::serialize() puts the leader, the tree and the trailer into
 * one buffer.
 */
#include "tree.h"

#include "parseerror.h"

#include <algorithm>
#include <cstdint>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace velmora::ics {

namespace {

// The layout of a stored line; stored lines were checked when read or made.
struct Parsed {
    QByteArray unfoldedCopy; // empty unless the line is folded
    // Views either the caller's bytes or unfoldedCopy, so a Parsed must stay alive as long as its
    // text is in use. Moving it is harmless, because a moved QByteArray keeps its heap buffer.
    QByteArrayView text;
    LineLayout layout;
    bool ok = false;
};

Parsed parseStored(QByteArrayView raw)
{
    Parsed parsed;
    parsed.text = raw;
    if (raw.contains('\n') || raw.contains('\r')) {
        parsed.unfoldedCopy = unfolded(raw);
        parsed.text = parsed.unfoldedCopy;
    }
    if (auto layout = parseLineLayout(parsed.text, nullptr)) {
        parsed.layout = *layout;
        parsed.ok = true;
    }
    return parsed;
}

// The name of a stored line without unfolding it, unless a fold lies inside the name.
QByteArrayView storedName(QByteArrayView raw, QByteArray &scratch)
{
    qsizetype i = 0;
    while (i < raw.size() && isNameChar(static_cast<unsigned char>(raw[i])))
        ++i;
    if (i < raw.size() && (raw[i] == '\r' || raw[i] == '\n')) {
        scratch = unfolded(raw);
        i = 0;
        while (i < scratch.size() && isNameChar(static_cast<unsigned char>(scratch[i])))
            ++i;
        return QByteArrayView(scratch).first(i);
    }
    return raw.first(i);
}

// Builds the whole line from name and value, so the VALUE=DATE of a QDate is the one parameter it
// can carry. TEXT is escaped here; callers pass it plain.
QByteArray contentLineFor(QByteArrayView name, const Value &value)
{
    QByteArray line = name.toByteArray().toUpper();
    if (const auto *text = std::get_if<QString>(&value)) {
        line += ':';
        line += escapeText(text->toUtf8());
    } else if (const auto *date = std::get_if<QDate>(&value)) {
        line += ";VALUE=DATE:";
        line += formatDateValue(*date);
    } else {
        line += ':';
        line += formatDateTimeValue(std::get<QDateTime>(value));
    }
    return line;
}

// An empty range, including two null pointers, appends nothing. Bytes already in CR LF go over in
// one block copy; others go through the line break conversion.
void appendRaw(QByteArray &out, const char *begin, const char *end, bool sourceIsCrLf)
{
    if (begin >= end)
        return;
    if (sourceIsCrLf)
        out.append(begin, end - begin);
    else
        appendWithCrLf(out, QByteArrayView(begin, end - begin));
}

// A large calendar is written into fresh memory, and the first touch of fresh memory costs a
// page fault per 4 KiB: on the two-core VMs that was most of a save's serialisation (some
// 70 ms of 95 for the 37.6 MB benchmark calendar, against 20 ms for copying the bytes). Huge
// pages take one fault per 2 MiB; where the system does not give them, nothing changes.
// bench_ics (interleaved, medians of three runs): serialise_vs_floor 0.68 with this, 0.55
// without. (The same for the buffer a load reads into gained 4%, and was left out.)
void preferHugePages(QByteArray &buffer)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    // Below 8 MiB (four pages of 2 MiB) the call is skipped.
    if (buffer.capacity() < qsizetype(4 * kHugePage))
        return;
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    // The start is rounded up and the end down, so the advice covers whole huge pages inside the
    // buffer and no neighbouring memory. A 10 MiB buffer starting 1 MiB past a boundary runs from
    // 1 to 11 MiB; the range advised is 2 to 10 MiB.
    const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
    const std::uintptr_t last = (begin + std::uintptr_t(buffer.capacity())) & ~(kHugePage - 1);
    if (last > first)
        (void)::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE); // advice only
#else
    Q_UNUSED(buffer);
#endif
}

ComponentKind kindOf(QByteArrayView name)
{
    if (equalsIgnoringAsciiCase(name, "VEVENT"))
        return ComponentKind::VEvent;
    if (equalsIgnoringAsciiCase(name, "VCALENDAR"))
        return ComponentKind::VCalendar;
    return ComponentKind::Other;
}

} // namespace

// ---- Ownership ---------------------------------------------------------------------------

void ComponentDeleter::operator()(Component *component) const noexcept
{
    if (!component)
        return;
    // An arena component's memory belongs to a block, so passing it to delete would corrupt the
    // heap. The flag is read before the destructor runs.
    if (component->m_inArena)
        component->~Component();
    else
        delete component;
}

ComponentPtr ComponentArena::make(const char *rawBegin, ComponentKind kind)
{
    auto *component = ::new (m_slots.allocate()) Component(Component::ReadKey{}, rawBegin, kind);
    // Must be set before the pointer is handed out, since the deleter picks its way of freeing by
    // this flag.
    component->m_inArena = true;
    return ComponentPtr(component);
}

// ---- Property ----------------------------------------------------------------------------

QByteArray Property::unfolded() const { return ics::unfolded(m_raw); }

QByteArray Property::name() const
{
    QByteArray scratch;
    return storedName(m_raw, scratch).toByteArray().toUpper();
}

bool Property::hasName(QByteArrayView name) const
{
    QByteArray scratch;
    return equalsIgnoringAsciiCase(storedName(m_raw, scratch), name);
}

QByteArray Property::rawValue() const
{
    const Parsed parsed = parseStored(m_raw);
    if (!parsed.ok)
        return {};
    // Copies the bytes, because parsed, which may own the unfolded text, is gone once this
    // returns.
    return parsed.text.sliced(parsed.layout.valueStart).toByteArray();
}

QList<Parameter> Property::parameters() const
{
    const Parsed parsed = parseStored(m_raw);
    if (!parsed.ok)
        return {};
    return parseParameters(parsed.text, parsed.layout);
}

std::optional<QList<QByteArray>> Property::parameter(QByteArrayView name) const
{
    // Parses the full parameter list on each call; when a name occurs twice, the first one's
    // values are returned.
    for (const Parameter &param : parameters())
        if (equalsIgnoringAsciiCase(param.name, name))
            return param.values;
    return std::nullopt;
}

QString Property::text() const { return QString::fromUtf8(unescapeText(rawValue())); }

std::optional<QDate> Property::date() const { return parseDateValue(rawValue()); }

// ---- Component ---------------------------------------------------------------------------

Component::Component(QByteArrayView name) : m_kind(kindOf(name)), m_lines(std::make_unique<Lines>())
{
    const QByteArray upper = name.toByteArray().toUpper();
    m_lines->lines.push_back(makeFreshLine("BEGIN:" + upper));
    m_lines->lines.push_back(makeFreshLine("END:" + upper));
}

Component::~Component()
{
    // Subcomponents are freed one at a time from the end of this component's own list, each
    // first handing its own subcomponents over to the list: no nesting depth can exhaust the
    // stack, and freeing needs no memory of its own.
    while (m_children.size() > 0) {
        const ComponentPtr child = m_children.takeBack();
        if (!child)
            continue; // a list whose children moved elsewhere holds nulls
        for (auto &grandchild : child->m_children)
            if (grandchild)
                m_children.push_back(std::move(grandchild));
        // With its list emptied, the child's own destructor at the end of this pass finds nothing
        // to loop over, which is what keeps the destruction flat.
        child->m_children.clear();
    }
}

QByteArrayView Component::beginLine() const
{
    if (m_lines)
        return QByteArrayView(m_lines->lines.front().data, m_lines->lines.front().size);
    const LogicalLine line = readLogicalLine(m_raw, m_raw + m_rawSize);
    return QByteArrayView(line.begin, line.end - line.begin);
}

// The BEGIN line has the shape of a property, so the component's name is simply its value:
// BEGIN:VEVENT gives VEVENT.
QByteArray Component::name() const { return Property(beginLine()).rawValue(); }

bool Component::hasName(QByteArrayView name) const
{
    // The kind was taken from the same name when the component was made.
    const ComponentKind named = kindOf(name);
    // If either side is a known kind, comparing the kinds settles it without parsing the BEGIN
    // line. Two names of kind Other, such as VTODO and VALARM, still need the text comparison
    // below.
    if (named != ComponentKind::Other || m_kind != ComponentKind::Other)
        return named == m_kind && (named != ComponentKind::Other || equalsIgnoringAsciiCase(this->name(), name));
    return equalsIgnoringAsciiCase(this->name(), name);
}

QList<Property> Component::properties() const
{
    QList<Property> out;
    forEachProperty([&](const Property &property) { out.append(property); });
    return out;
}

QList<Property> Component::properties(QByteArrayView name) const
{
    QList<Property> out;
    forEachProperty([&](const Property &property) {
        if (property.hasName(name))
            out.append(property);
    });
    return out;
}

std::optional<Property> Component::property(QByteArrayView name) const
{
    std::optional<Property> found;
    forEachProperty([&](const Property &property) {
        // The visit cannot be stopped early, so the test on found keeps the first match while the
        // walk runs on to the end.
        if (!found && property.hasName(name))
            found = property;
    });
    return found;
}

QString Component::text(QByteArrayView name, const QString &fallback) const
{
    const auto found = property(name);
    // The fallback stands in for an absent property only; one that is present with an empty value
    // gives an empty string.
    return found ? found->text() : fallback;
}

// Switches from the file view to the line list; later calls return the same list. The new lines
// still point into the file's bytes, and m_raw and m_rawSize stay as read, because an unedited
// parent uses them to step over this component.
Component::Lines &Component::materialize()
{
    if (m_lines)
        return *m_lines;
    auto lines = std::make_unique<Lines>();
    const char *const end = m_raw + m_rawSize;
    const char *p = m_raw;
    size_t nextChild = 0;
    while (p < end) {
        // A child is recognised by its start address, which works only while m_children is in file
        // order and holds the children that were read. Edits to the child list therefore call this
        // method before they change it.
        if (nextChild < m_children.size() && p == m_children[nextChild]->m_raw) {
            lines->lines.push_back(Line{nullptr, 0, quint32(nextChild), {}});
            p += m_children[nextChild]->m_rawSize;
            ++nextChild;
            continue;
        }
        const LogicalLine line = readLogicalLine(p, end);
        lines->lines.push_back(Line{line.begin, quint32(line.end - line.begin), kNoChild, {}});
        p = line.next;
    }
    m_lines = std::move(lines);
    return *m_lines;
}

Component::Line Component::makeFreshLine(const QByteArray &unfoldedLine)
{
    Line line;
    // Leaves room for three more bytes per 64, the size of a CR LF and a space: a 200-byte line
    // reserves 200 + 3 * 3 + 3 = 212.
    line.fresh.reserve(unfoldedLine.size() + unfoldedLine.size() / 64 * 3 + 3);
    appendFolded(line.fresh, unfoldedLine);
    // Taken after the append, which may move the buffer. The pointer stays good when the vector
    // moves its lines, since fresh keeps its heap buffer.
    line.data = line.fresh.constData();
    line.size = quint32(line.fresh.size());
    return line;
}

// Needs the line list to exist. Gives the index after the last property, or 1, right after BEGIN,
// when there is none. Blank lines and child places are passed over: for BEGIN, A, child, B, END
// the result is 4.
qsizetype Component::insertionPointForProperty() const
{
    const auto &lines = m_lines->lines;
    qsizetype at = 1;
    for (size_t i = 1; i + 1 < lines.size(); ++i)
        if (lines[i].isProperty())
            at = qsizetype(i) + 1;
    return at;
}

qsizetype Component::removeProperties(QByteArrayView name)
{
    // Looking first keeps a component that lacks the property in its untouched form, so it is
    // still written as one block.
    if (!hasProperty(name))
        return 0;
    std::vector<Line> &lines = materialize().lines;
    // In one pass, so that many occurrences cost no more than many lines.
    const auto isNamed = [&](const Line &line) { return line.isProperty() && Property(line.bytes()).hasName(name); };
    // The range leaves out BEGIN and END, and isNamed rejects child places. Removing A from BEGIN,
    // A, B, A, END leaves kept at index 2 and END at 4, so removed is 2; it is counted before
    // erase makes the iterators invalid.
    const auto kept = std::remove_if(lines.begin() + 1, lines.end() - 1, isNamed);
    const auto removed = qsizetype(lines.end() - 1 - kept);
    lines.erase(kept, lines.end() - 1);
    return removed;
}

// Adds a line even when the name is already there; replaceProperty() is the call that leaves a
// single one.
void Component::addProperty(QByteArrayView name, const Value &value)
{
    Lines &lines = materialize();
    lines.lines.insert(lines.lines.begin() + insertionPointForProperty(), makeFreshLine(contentLineFor(name, value)));
}

void Component::addContentLine(QByteArrayView line)
{
    // The checks come before materialize(), so a rejected line throws with the component
    // unchanged. A line break must be refused because the stored bytes are written out as they are
    // and would become more than one line.
    QString reason;
    if (!QByteArrayView(line).isValidUtf8())
        throw ParseError(0, QStringLiteral("content line is not valid UTF-8"));
    if (line.contains('\r') || line.contains('\n'))
        throw ParseError(0, QStringLiteral("content line holds a line break"));
    if (!parseLineLayout(line, &reason))
        throw ParseError(0, reason);
    Lines &lines = materialize();
    lines.lines.insert(lines.lines.begin() + insertionPointForProperty(), makeFreshLine(line.toByteArray()));
}

// The whole line is exchanged, so parameters of the old one, such as TZID, are lost.
void Component::replaceProperty(QByteArrayView name, const Value &value)
{
    std::vector<Line> &lines = materialize().lines;
    Line made = makeFreshLine(contentLineFor(name, value));
    const auto isNamed = [&](const Line &line) { return line.isProperty() && Property(line.bytes()).hasName(name); };
    const auto first = std::find_if(lines.begin() + 1, lines.end() - 1, isNamed);
    if (first == lines.end() - 1) {
        lines.insert(lines.begin() + insertionPointForProperty(), std::move(made));
        return;
    }
    *first = std::move(made);
    // The other occurrences go in one pass, so that many cost no more than many lines.
    const auto kept = std::remove_if(first + 1, lines.end() - 1, isNamed);
    lines.erase(kept, lines.end() - 1);
}

void Component::appendSubcomponent(ComponentPtr child)
{
    Lines &lines = materialize();
    m_children.push_back(std::move(child));
    // The place goes in just before END and refers to the child by its index in m_children, here
    // the last. The child must not be null, as walks and writes dereference it.
    lines.lines.insert(lines.lines.end() - 1, Line{nullptr, 0, quint32(m_children.size() - 1), {}});
}

ComponentPtr Component::takeSubcomponent(const Component *child)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [&](const ComponentPtr &c) { return c.get() == child; });
    if (it == m_children.end())
        return nullptr;
    const auto index = quint32(it - m_children.begin());
    // Changes the line list but not m_children, so the iterator found above stays valid.
    Lines &lines = materialize();
    for (auto line = lines.lines.begin(); line != lines.lines.end();) {
        if (line->child == index) {
            line = lines.lines.erase(line);
            continue;
        }
        // Later children move down by one, and their places must follow: after child 1 of 0, 1, 2
        // is taken, the place holding 2 must hold 1. Property lines hold kNoChild, the largest
        // quint32, and have to be excluded or they would be decremented too.
        if (line->child != kNoChild && line->child > index)
            --line->child;
        ++line;
    }
    ComponentPtr taken = std::move(*it);
    m_children.erase(it);
    return taken;
}

// Searches depth first, and only the direct parent of the component found gets a line list; those
// above it keep their file view and notice the change through isUntouched().
ComponentPtr Component::takeDescendant(const Component *descendant)
{
    if (auto taken = takeSubcomponent(descendant))
        return taken;
    for (const auto &child : m_children)
        if (auto taken = child->takeDescendant(descendant))
            return taken;
    return nullptr;
}

ComponentPtr Component::replaceSubcomponent(const Component *child, ComponentPtr replacement)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [&](const ComponentPtr &c) { return c.get() == child; });
    if (it == m_children.end())
        return nullptr;
    // The line list names children by index, so the place is kept by swapping in the new one.
    materialize();
    // The swap has to come after materialize(): the replacement does not start at the old child's
    // address, so a scan of the file's bytes would no longer find its place.
    ComponentPtr old = std::move(*it);
    *it = std::move(replacement);
    return old;
}

ComponentPtr Component::detachedCopy() const
{
    ComponentPtr copy = std::make_unique<Component>(name());
    // Each line passes the checks of addContentLine() again, so a ParseError can come out of here.
    // Blank lines are not properties and are dropped.
    for (const Property &property : properties())
        copy->addContentLine(property.unfolded());
    for (const auto &child : m_children)
        copy->appendSubcomponent(child->detachedCopy());
    return copy;
}

ComponentPtr Component::verbatimCopy() const
{
    ComponentPtr copy = std::make_unique<Component>(name());
    std::vector<Line> &lines = copy->m_lines->lines;
    // The fresh BEGIN and END are thrown away because the source's own are copied below, with
    // their original letter case. The constructor is still needed for the kind.
    lines.clear();
    const auto addLine = [&](QByteArrayView bytes) {
        Line line;
        // Breaks inside folds become CR LF here, so the copy also suits a document whose source is
        // CR LF, where writeTo() copies bytes without converting them.
        appendWithCrLf(line.fresh, bytes);
        line.data = line.fresh.constData();
        line.size = quint32(line.fresh.size());
        lines.push_back(std::move(line));
    };
    const auto addChild = [&](const Component &child) {
        copy->m_children.push_back(child.verbatimCopy());
        lines.push_back(Line{nullptr, 0, quint32(copy->m_children.size() - 1), {}});
    };
    if (m_lines) {
        for (const Line &line : m_lines->lines) {
            if (line.child != kNoChild)
                addChild(*m_children[line.child]);
            else
                addLine(line.bytes());
        }
        return copy;
    }
    const char *const end = m_raw + m_rawSize;
    const char *p = m_raw;
    size_t nextChild = 0;
    // The same scan as in materialize(), but building the copy's list directly, so this component
    // remains untouched.
    while (p < end) {
        if (nextChild < m_children.size() && p == m_children[nextChild]->m_raw) {
            addChild(*m_children[nextChild]);
            p += m_children[nextChild]->m_rawSize;
            ++nextChild;
            continue;
        }
        const LogicalLine line = readLogicalLine(p, end);
        addLine(QByteArrayView(line.begin, line.end - line.begin));
        p = line.next;
    }
    return copy;
}

// Self is Component or const Component, which lets one body serve both walks; the cast gives each
// child the constness of its parent.
template <typename Self, typename Out>
void Component::walkInto(Self &component, QByteArrayView name, Out &out)
{
    if (component.hasName(name))
        out.append(&component);
    for (const auto &child : component.m_children)
        walkInto(static_cast<Self &>(*child), name, out);
}

QList<Component *> Component::walk(QByteArrayView name)
{
    QList<Component *> out;
    walkInto(*this, name, out);
    return out;
}

QList<const Component *> Component::walk(QByteArrayView name) const
{
    QList<const Component *> out;
    walkInto(*this, name, out);
    return out;
}

void Component::writeTo(QByteArray &out, bool sourceIsCrLf) const
{
    if (m_lines) {
        for (const Line &line : m_lines->lines) {
            if (line.child != kNoChild) {
                m_children[line.child]->writeTo(out, sourceIsCrLf);
                continue;
            }
            // Stored lines have no final break, so one is added after each; a blank line comes out
            // as a bare CR LF.
            appendRaw(out, line.data, line.data + line.size, sourceIsCrLf);
            out.append("\r\n", 2);
        }
        return;
    }
    // Untouched subcomponents lie in the file's bytes between this component's own lines, so
    // everything from one touched subcomponent to the next is copied in one piece.
    const char *runStart = m_raw;
    // With children at bytes 100 to 300 and 300 to 500 of 1000, and only the second edited, this
    // copies 0 to 300, writes the second child, then copies 500 to 1000.
    for (const auto &child : m_children) {
        if (child->isUntouched())
            continue;
        appendRaw(out, runStart, child->m_raw, sourceIsCrLf);
        child->writeTo(out, sourceIsCrLf);
        // Skips the child's size in the file, not the length just written, which an edit may have
        // changed.
        runStart = child->m_raw + child->m_rawSize;
    }
    const char *const end = m_raw + m_rawSize;
    appendRaw(out, runStart, end, sourceIsCrLf);
    // The size is tested first so that end[-1] is not read from an empty range.
    if (m_rawSize > 0 && end[-1] != '\n' && end[-1] != '\r')
        out.append("\r\n", 2); // the file ended without a final line break
}

// Looks at the whole subtree, since an edit deep down gives a line list to the edited component
// and not to its ancestors.
bool Component::isUntouched() const
{
    if (m_lines)
        return false;
    for (const auto &child : m_children)
        if (!child->isUntouched())
            return false;
    return true;
}

// ---- Document ----------------------------------------------------------------------------

Document::Document(ComponentPtr root) : m_root(std::move(root)) {}

// Members go in reverse order of declaration: the root, then the arena holding its components,
// then the source bytes they view.
Document::~Document() = default;

QByteArray Document::serialize() const
{
    QByteArray out;
    out.reserve(m_source.size() + 4096);
    // Has to come before the first append, as the advice is meant for pages not yet touched. The
    // reserve above leaves 4096 bytes for growth; larger edits make the buffer reallocate.
    preferHugePages(out);
    if (m_byteOrderMark)
        out.append("\xEF\xBB\xBF", 3);
    appendRaw(out, m_leader.data(), m_leader.data() + m_leader.size(), m_sourceIsCrLf);
    m_root->writeTo(out, m_sourceIsCrLf);
    appendRaw(out, m_trailer.data(), m_trailer.data() + m_trailer.size(), m_sourceIsCrLf);
    if (!m_trailer.isEmpty() && !out.endsWith('\n'))
        out.append("\r\n", 2); // the trailer ended in a folded line without a line break
    return out;
}

} // namespace velmora::ics
