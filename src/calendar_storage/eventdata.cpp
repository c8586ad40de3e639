#include "eventdata.h"

#include "icsfiletools.h"
#include "ics/syntax.h"

#include <cstring>

namespace velmora {

namespace {

// What an event shows of a SUMMARY or DESCRIPTION value as it lies in its line: the TEXT
// escapes undone, then each backslash-and-quote turned into a quote, then, when
// unescapeBackslashes, each "=5C" into a backslash.
QString displayTextFromIcs(QByteArrayView value, bool unescapeBackslashes)
{
    bool hadBackslash = false;
    QString text = ics::decodeFoldedText(value, &hadBackslash);
    // After the TEXT escapes: backslash-and-quote becomes a quote, then "=5C" a backslash.
    if (hadBackslash && value.contains('"'))
        text.replace(QLatin1String("\\\""), QLatin1String("\""));
    if (unescapeBackslashes && value.contains('='))
        text.replace(QLatin1String("=5C"), QLatin1String("\\"));
    return text;
}

// A quick hash of bytes, eight at a time: the day's UID index only needs a good spread, since
// equal hashes are followed by comparing the texts.
size_t hashBytes(QByteArrayView bytes) noexcept
{
    constexpr quint64 kMultiplier = 0x9E3779B97F4A7C15ull;
    const char *p = bytes.data();
    const qsizetype size = bytes.size();
    quint64 hash = quint64(size) * kMultiplier;
    auto mix = [&hash](quint64 word) {
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    };
    if (size < 8) {
        quint64 word = 0;
        for (qsizetype i = 0; i < size; ++i)
            word = word << 8 | quint8(p[i]);
        mix(word);
    } else {
        qsizetype at = 0;
        for (; at + 8 <= size; at += 8) {
            quint64 word;
            std::memcpy(&word, p + at, sizeof word);
            mix(word);
        }
        if (at < size) { // the last eight bytes, overlapping the ones before
            quint64 word;
            std::memcpy(&word, p + size - 8, sizeof word);
            mix(word);
        }
    }
    return size_t(hash ^ hash >> 32);
}

} // namespace

void EventText::setIcsValue(QByteArrayView value, Decoding decoding, bool folded)
{
    m_rawFolded = folded;
    m_text.clear();
    m_raw = value.isEmpty() ? nullptr : value.data();
    m_rawSize = quint32(value.size());
    // The switch is read now: a record shows what the load that made it read.
    if (!m_raw)
        m_rawForm = RawForm::None;
    else if (decoding == Decoding::Text)
        m_rawForm = RawForm::Text;
    else
        m_rawForm = retainLiteralBackslashes ? RawForm::DisplayUnescapingBackslashes : RawForm::Display;
}

EventText &EventText::operator=(const EventText &other)
{
    if (this != &other)
        holdText(other.text());
    return *this;
}

EventText &EventText::operator=(EventText &&other)
{
    if (this != &other)
        holdText(other.takeText());
    return *this;
}

void EventText::holdText(QString text)
{
    m_text = std::move(text);
    m_raw = nullptr;
    m_rawSize = 0;
    m_rawForm = RawForm::None;
}

QString EventText::text() const
{
    if (!m_raw)
        return m_text;
    const QByteArrayView raw(m_raw, qsizetype(m_rawSize));
    switch (m_rawForm) {
    case RawForm::Text: return ics::decodeFoldedText(raw);
    case RawForm::Display: return displayTextFromIcs(raw, false);
    case RawForm::DisplayUnescapingBackslashes: return displayTextFromIcs(raw, true);
    case RawForm::None: break;
    }
    return m_text;
}

QString EventText::takeText()
{
    return m_raw ? text() : std::move(m_text);
}

bool EventText::isEmpty() const
{
    // A value can unfold to nothing, so only an empty one is known empty without decoding.
    return m_raw ? text().isEmpty() : m_text.isEmpty();
}

size_t EventText::utf8Hash() const
{
    if (!m_raw)
        return utf8Hash(m_text);
    // Without escapes and folds the value's bytes are the text's UTF-8 (the file was
    // checked to be UTF-8 when it was read), except that decoding drops a leading
    // byte-order mark.
    const bool leadingByteOrderMark = QByteArrayView(m_raw, qsizetype(m_rawSize)).startsWith("\xEF\xBB\xBF");
    if (m_rawFolded || leadingByteOrderMark || std::memchr(m_raw, '\\', m_rawSize))
        return utf8Hash(text());
    return hashBytes(QByteArrayView(m_raw, qsizetype(m_rawSize)));
}

size_t EventText::utf8Hash(const QString &text)
{
    return hashBytes(QByteArrayView(text.toUtf8()));
}

} // namespace velmora
