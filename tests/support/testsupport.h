// Small helpers that the test programs share: files on disk.
#pragma once

#include "common/common.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

namespace velmora::testing {

// Writes the whole file; false when it cannot be written.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The whole file, or `missing` when it cannot be read.
inline QByteArray readFile(const QString &path, const QByteArray &missing = QByteArrayLiteral("<missing>"))
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : missing;
}

// Writes the run counter into the private folder as if earlier runs had been, so that no
// first-run welcome covers the window.
inline bool markLaterRun(const QString &privateFolder, const QByteArray &runs = QByteArrayLiteral("3"))
{
    return writeFile(QDir(privateFolder).filePath(RUNCOUNT_FILE), runs);
}

} // namespace velmora::testing
