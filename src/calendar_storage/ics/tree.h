// The calendar component tree: a VCALENDAR with its properties and subcomponents, of any
// name and depth, that keeps every content line it was read from.
//
// A tree read from a file holds the file's bytes once. A component is a view of its lines in
// those bytes until an edit touches it; only then does it list its own lines, and only the
// lines an edit adds are made fresh. Writing the tree back therefore reproduces every
// untouched line byte for byte (line breaks written as CR LF), while a tree of a large file
// costs little more than the file itself.
#pragma once

#include "syntax.h"
#include "common/slotarena.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstddef>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace velmora::ics {

class Reader;
class ReadObserver;

// The value of a property written fresh: TEXT, DATE or DATE-TIME.
using Value = std::variant<QString, QDate, QDateTime>;

// One content line of a component. A view: valid while its component is not edited.
class Property
{
public:
    Property() = default;
    explicit Property(QByteArrayView raw) : m_raw(raw) {}

    // The line as stored: folds kept, no final line break.
    [[nodiscard]] QByteArrayView raw() const { return m_raw; }
    [[nodiscard]] QByteArray unfolded() const;
    // Upper case.
    [[nodiscard]] QByteArray name() const;
    [[nodiscard]] bool hasName(QByteArrayView name) const;
    // Unfolded, with its escapes.
    [[nodiscard]] QByteArray rawValue() const;
    [[nodiscard]] QList<Parameter> parameters() const;
    // The values of one parameter (name compared ignoring case); nullopt when absent.
    [[nodiscard]] std::optional<QList<QByteArray>> parameter(QByteArrayView name) const;
    // The value as TEXT with its escapes undone.
    [[nodiscard]] QString text() const;
    // The date of a DATE or DATE-TIME value as written; nullopt when it is neither.
    [[nodiscard]] std::optional<QDate> date() const;

private:
    QByteArrayView m_raw;
};

enum class ComponentKind : quint8 { Other, VCalendar, VEvent };

class Component;

// Ends a component's life: one made in memory is deleted; one that the reader placed in its
// document's arena is only destroyed, its memory going with the document. Converts from the
// default deleter, so a std::unique_ptr<Component> can be handed in anywhere.
struct ComponentDeleter {
    ComponentDeleter() = default;
    ComponentDeleter(std::default_delete<Component>) noexcept {}
    void operator()(Component *component) const noexcept;
};
using ComponentPtr = std::unique_ptr<Component, ComponentDeleter>;

// The subcomponents of a component, in document order. Most components have none, so the
// list costs one pointer until it holds one.
class ChildList
{
public:
    using Vector = std::vector<ComponentPtr>;

    [[nodiscard]] size_t size() const { return m_children ? m_children->size() : 0; }
    [[nodiscard]] const ComponentPtr &operator[](size_t index) const { return (*m_children)[index]; }
    [[nodiscard]] const ComponentPtr &back() const { return m_children->back(); }
    void push_back(ComponentPtr child)
    {
        if (!m_children)
            m_children = std::make_unique<Vector>();
        m_children->push_back(std::move(child));
    }
    Vector::iterator erase(Vector::iterator at) { return m_children->erase(at); }
    void clear() { m_children.reset(); }
    // Removes the last child and hands it back.
    ComponentPtr takeBack()
    {
        ComponentPtr last = std::move(m_children->back());
        m_children->pop_back();
        return last;
    }
    [[nodiscard]] Vector::iterator begin() { return m_children ? m_children->begin() : Vector::iterator(); }
    [[nodiscard]] Vector::iterator end() { return m_children ? m_children->end() : Vector::iterator(); }
    [[nodiscard]] Vector::const_iterator begin() const { return m_children ? m_children->cbegin() : Vector::const_iterator(); }
    [[nodiscard]] Vector::const_iterator end() const { return m_children ? m_children->cend() : Vector::const_iterator(); }

private:
    std::unique_ptr<Vector> m_children;
};

class Component
{
public:
    // An empty component made in memory: BEGIN:name and END:name.
    explicit Component(QByteArrayView name);
    ~Component();
    Component(const Component &) = delete;
    Component &operator=(const Component &) = delete;

    // The name as its BEGIN line writes it.
    [[nodiscard]] QByteArray name() const;
    [[nodiscard]] bool hasName(QByteArrayView name) const; // ignoring case
    [[nodiscard]] ComponentKind kind() const { return m_kind; }

    // Own properties (not those of subcomponents), in document order.
    [[nodiscard]] QList<Property> properties() const;
    [[nodiscard]] QList<Property> properties(QByteArrayView name) const;
    // Calls visit(Property) for each own property in document order, without making a list.
    template <typename Visit>
    void forEachProperty(Visit &&visit) const;
    [[nodiscard]] std::optional<Property> property(QByteArrayView name) const; // the first
    [[nodiscard]] bool hasProperty(QByteArrayView name) const { return property(name).has_value(); }
    // The TEXT value of the first such property, or fallback when there is none.
    [[nodiscard]] QString text(QByteArrayView name, const QString &fallback = {}) const;

    // Removes every occurrence; returns how many there were.
    qsizetype removeProperties(QByteArrayView name);
    // Appends one property after the component's last property.
    void addProperty(QByteArrayView name, const Value &value);
    // Appends one unfolded content line such as "X-FOO;A=b:c". Throws ParseError when it is
    // not a content line or not UTF-8.
    void addContentLine(QByteArrayView line);
    // Writes the property once: in place of its first occurrence, the others removed;
    // appended when the component has none.
    void replaceProperty(QByteArrayView name, const Value &value);

    [[nodiscard]] qsizetype subcomponentCount() const { return qsizetype(m_children.size()); }
    [[nodiscard]] Component &subcomponent(qsizetype index) { return *m_children[size_t(index)]; }
    [[nodiscard]] const Component &subcomponent(qsizetype index) const { return *m_children[size_t(index)]; }
    // Appends after every existing line of this component.
    void appendSubcomponent(ComponentPtr child);
    // Removes that very subcomponent (a direct one) and hands it back; null when it is not one.
    // A component read from a file views the file's bytes: it must not outlive its document.
    ComponentPtr takeSubcomponent(const Component *child);
    // The same at any depth below this component.
    ComponentPtr takeDescendant(const Component *descendant);
    // Puts `replacement` in the place of that very subcomponent (a direct one) and hands the
    // old one back; null, and nothing changed, when it is not one.
    ComponentPtr replaceSubcomponent(const Component *child, ComponentPtr replacement);
    // The component's bytes in the file it was read from, while no edit touched it or anything
    // below it; empty otherwise.
    [[nodiscard]] QByteArrayView untouchedBytes() const
    {
        return m_raw && isUntouched() ? QByteArrayView(m_raw, m_rawSize) : QByteArrayView();
    }
    // A copy made in memory, with its own lines, that may live in another document: each
    // property unfolded and folded afresh, subcomponents after the properties.
    [[nodiscard]] ComponentPtr detachedCopy() const;
    // A copy made in memory whose lines are this component's lines byte for byte (folds where
    // they were; line breaks written as CR LF), subcomponents in their places: what was read
    // from one file is written into another unchanged.
    [[nodiscard]] ComponentPtr verbatimCopy() const;

    // Every component of this subtree with the name (ignoring case), depth first in
    // document order, this one included.
    [[nodiscard]] QList<Component *> walk(QByteArrayView name);
    [[nodiscard]] QList<const Component *> walk(QByteArrayView name) const;

    // Appends the component's text with CR LF line breaks. sourceIsCrLf: the bytes it was read
    // from use CR LF throughout, so they can be copied as they are.
    void writeTo(QByteArray &out, bool sourceIsCrLf) const;

private:
    friend class Reader;
    friend class ComponentArena;
    friend struct ComponentDeleter;
    struct ReadKey {
        explicit ReadKey() = default;
    };

public:
    // Made by the reader: a view of lines of a file, starting at its BEGIN line.
    Component(ReadKey, const char *rawBegin, ComponentKind kind) : m_raw(rawBegin), m_kind(kind) {}

private:
    static constexpr quint32 kNoChild = 0xffffffffu;
    // One line of a component that lists its lines: the bytes of a content line (folds kept,
    // no line break) or the place of a subcomponent.
    struct Line {
        const char *data = nullptr;
        quint32 size = 0;
        quint32 child = kNoChild;
        QByteArray fresh; // the bytes of a line written by an edit, which data points into
        [[nodiscard]] bool isProperty() const
        {
            return child == kNoChild && size > 0 && !isBlankLogicalLine(QByteArrayView(data, size));
        }
        [[nodiscard]] QByteArrayView bytes() const { return QByteArrayView(data, size); }
    };
    struct Lines {
        std::vector<Line> lines; // BEGIN first, END last
    };

    Lines &materialize();
    static Line makeFreshLine(const QByteArray &unfoldedLine);
    [[nodiscard]] qsizetype insertionPointForProperty() const;
    [[nodiscard]] QByteArrayView beginLine() const;
    // No edit touched this component or any below it: its bytes are the file's.
    [[nodiscard]] bool isUntouched() const;
    template <typename Self, typename Out>
    static void walkInto(Self &component, QByteArrayView name, Out &out);

    const char *m_raw = nullptr; // the BEGIN line in the file's bytes; null when made in memory
    quint32 m_rawSize = 0;       // through the END line's line break
    ComponentKind m_kind = ComponentKind::Other;
    bool m_inArena = false;
    ChildList m_children;
    std::unique_ptr<Lines> m_lines; // set once an edit touched the component's own lines
};

// Where the reader places a file's components: blocks of many, instead of one allocation each.
// bench_ics (interleaved, medians of four runs): load 358 MB/s and load_vs_floor 0.37 with
// the component and event-record arenas, 318 MB/s and 0.26 without; peak memory 70.3 MB
// against 72.7 MB. Most of the gain is in later loads: a calendar freed in blocks leaves no
// scattered small chunks for the next load's allocations to sort through.
class ComponentArena
{
public:
    ComponentPtr make(const char *rawBegin, ComponentKind kind);
    // Takes over the other arena's blocks, which then live as long as this one.
    void absorb(ComponentArena &&other) { m_slots.absorb(std::move(other.m_slots)); }

private:
    SlotArena<Component, 2048> m_slots;
};

// A whole calendar file: the VCALENDAR tree and the bytes it was read from.
class Document
{
public:
    // A calendar made in memory.
    explicit Document(ComponentPtr root);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // Parses a whole file (UTF-8, optionally with a byte-order mark; line breaks CR LF, LF or
    // CR). Throws ParseError with the line and the reason when it is malformed.
    [[nodiscard]] static std::unique_ptr<Document> read(const QByteArray &bytes, ReadObserver *observer = nullptr);

    [[nodiscard]] Component &root() { return *m_root; }
    [[nodiscard]] const Component &root() const { return *m_root; }
    [[nodiscard]] bool hasByteOrderMark() const { return m_byteOrderMark; }
    // The bytes the calendar was read from (empty for one made in memory); edits leave them.
    [[nodiscard]] const QByteArray &source() const { return m_source; }

    // The whole calendar as UTF-8 with CR LF line breaks; untouched lines as they were read.
    [[nodiscard]] QByteArray serialize() const;

private:
    friend class Reader;
    struct ReadKey {
        explicit ReadKey() = default;
    };

public:
    explicit Document(ReadKey) {}

private:
    QByteArray m_source;
    bool m_byteOrderMark = false;
    bool m_sourceIsCrLf = true;
    QByteArrayView m_leader;  // blank lines before BEGIN:VCALENDAR
    QByteArrayView m_trailer; // blank lines after END:VCALENDAR
    ComponentArena m_arena;   // declared before the root: it must outlive every component
    ComponentPtr m_root;
};

template <typename Visit>
inline void Component::forEachProperty(Visit &&visit) const
{
    if (m_lines) {
        const auto &lines = m_lines->lines;
        for (size_t i = 1; i + 1 < lines.size(); ++i)
            if (lines[i].isProperty())
                visit(Property(lines[i].bytes()));
        return;
    }
    const char *const end = m_raw + m_rawSize;
    const char *p = readLogicalLine(m_raw, end).next; // past BEGIN
    size_t nextChild = 0;
    while (p < end) {
        if (nextChild < m_children.size() && p == m_children[nextChild]->m_raw) {
            p += m_children[nextChild]->m_rawSize;
            ++nextChild;
            continue;
        }
        const LogicalLine line = readLogicalLine(p, end);
        if (line.next >= end)
            break; // the END line
        if (line.end > line.begin && !isBlankLogicalLine(QByteArrayView(line.begin, line.end - line.begin)))
            visit(Property(QByteArrayView(line.begin, line.end - line.begin)));
        p = line.next;
    }
}

} // namespace velmora::ics
