/*
 * Cuts a long text into pieces of at most kChunkLines lines and serves them as the rows of a list
 * model. A refill replaces the stored pieces and then announces either changed rows or a full
 * reset, depending on whether the row count stayed the same.
 */
#include "splitlabeltext.h"

#include "common/common.h"

namespace velmora {

QStringList SplitLabelText::split_label_text(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList chunks;
    qsizetype chunkLength = 0;
    for (qsizetype first = 0; first < lines.size(); first += kChunkLines) {
        const QString chunk = lines.mid(first, kChunkLines).join(QLatin1Char('\n'));
        // Counted before an empty chunk is swapped for a blank, so that the check below measures
        // the real text: 45 lines give chunks of 20, 20 and 5 lines, and the 2 breaks between them
        // are added back.
        chunkLength += chunk.size();
        chunks << (chunk.isEmpty() ? QStringLiteral(" ") : chunk);
    }
    trace(QStringLiteral("text split across %1 Labels").arg(chunks.size()));
    // Every character lands in exactly one chunk, with one line break between each two.
    if (chunkLength + chunks.size() - 1 != text.size())
        throw std::logic_error("text-split sanity test failed");
    return chunks;
}

void SplitLabelText::set_split_label_text(const QString &text, bool reuse)
{
    // Splitting comes before any change to the model, so a throw leaves the old rows in place.
    QStringList chunks = split_label_text(text);
    if (reuse && !m_chunks.isEmpty() && chunks.size() == m_chunks.size()) {
        m_chunks = std::move(chunks);
        emit dataChanged(index(0), index(int(m_chunks.size()) - 1), {ChunkRole});
        return;
    }
    beginResetModel();
    m_chunks = std::move(chunks);
    endResetModel();
}

int SplitLabelText::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_chunks.size());
}

QVariant SplitLabelText::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_chunks.size() || (role != ChunkRole && role != Qt::DisplayRole))
        return {};
    return m_chunks[index.row()];
}

QHash<int, QByteArray> SplitLabelText::roleNames() const
{
    return {{ChunkRole, "chunk"}};
}

} // namespace velmora
