// The one failure type of calendar reading: where in the file, and why.
#pragma once

#include <QString>
#include <stdexcept>

namespace velmora::ics {

class ParseError : public std::runtime_error
{
public:
    // lineNumber is 1-based; 0 when the fault is not tied to one line (an empty file, say).
    ParseError(int lineNumber, const QString &reason)
        : std::runtime_error(describe(lineNumber, reason).toStdString())
        , m_lineNumber(lineNumber)
        , m_reason(reason)
    {
    }

    [[nodiscard]] int lineNumber() const noexcept { return m_lineNumber; }
    [[nodiscard]] const QString &reason() const noexcept { return m_reason; }

    // "line 12: END:VTODO does not close BEGIN:VEVENT of line 3"
    [[nodiscard]] static QString describe(int lineNumber, const QString &reason)
    {
        return lineNumber > 0 ? QStringLiteral("line %1: %2").arg(lineNumber).arg(reason) : reason;
    }

private:
    int m_lineNumber;
    QString m_reason;
};

} // namespace velmora::ics
