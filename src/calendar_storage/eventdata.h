// One event in the form the screens show it; also the values of an event dialog's fields.
#pragma once

#include "edate.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace velmora {

namespace ics {
class Component;
}

// A text field of an event. The records a load makes leave their texts in the calendar
// file's bytes and decode them when asked: a calendar of many events loads without turning
// every title and note into a string that nobody looks at (bench_ics, interleaved medians of
// five runs: load_vs_floor 0.29 and memory_vs_file 1.94 with this, 0.18 and 3.12 with the
// texts decoded at load). Every copy holds the decoded text, so only the table's own records
// refer to a file's bytes, which live as long as the calendar does.
class EventText
{
public:
    // How a value in a file becomes its display text.
    enum class Decoding : quint8 {
        Text,    // the TEXT escapes undone (UID)
        Display, // then backslash-and-quote read as a quote, and "=5C" as a backslash while
                 // literal backslashes are retained (SUMMARY, DESCRIPTION)
    };

    EventText() = default;
    EventText(const QString &text) : m_text(text) {} // NOLINT: a text is an event text
    EventText(QString &&text) noexcept : m_text(std::move(text)) {} // NOLINT
    // Becomes a value as it lies in its content line, escapes included, folded when its line
    // was. The bytes must outlive this object; its copies (and whatever it is moved into) do
    // not need them.
    void setIcsValue(QByteArrayView value, Decoding decoding, bool folded);

    EventText(const EventText &other) : m_text(other.text()) {}
    EventText(EventText &&other) : m_text(other.takeText()) {}
    EventText &operator=(const EventText &other);
    EventText &operator=(EventText &&other);
    ~EventText() = default;

    [[nodiscard]] QString text() const;
    operator QString() const { return text(); } // NOLINT: reads like the text it is
    [[nodiscard]] bool isEmpty() const;

    // A hash of the text's UTF-8 form, equal to utf8Hash(text()) but without decoding a
    // value that holds no escapes or folds.
    [[nodiscard]] size_t utf8Hash() const;
    [[nodiscard]] static size_t utf8Hash(const QString &text);

    friend bool operator==(const EventText &a, const EventText &b) { return a.text() == b.text(); }
    friend bool operator==(const EventText &a, const QString &b) { return a.text() == b; }

private:
    enum class RawForm : quint8 { None, Text, Display, DisplayUnescapingBackslashes };
    QString takeText();
    void holdText(QString text);

    QString m_text;
    const char *m_raw = nullptr; // the value in the file's bytes, while undecoded
    quint32 m_rawSize = 0;
    RawForm m_rawForm = RawForm::None;
    bool m_rawFolded = false;
};

struct EventData {
    EventText uid;
    QString calendar; // the calendar's file name, such as work.ics
    EventText summary; // display forms: the file's escapes undone
    EventText description;
    QString category;
    std::optional<Edate> orderby;          // orders the event among its calendar's events of a day
    ics::Component *veventobj = nullptr;   // the VEVENT in its calendar's tree; not owned

    friend bool operator==(const EventData &, const EventData &) = default;
};

} // namespace velmora
