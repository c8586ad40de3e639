// A long marked-up text cut into chunks of at most 20 lines, one label each: a single label
// holding a long text renders blank on devices with small texture limits. The chunks are a
// list model, so that a refill with as many chunks (new header sizes after a font change)
// sets the texts of the labels already made instead of making new ones.
#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <stdexcept>

namespace velmora {

class SplitLabelText : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int kChunkLines = 20;
    enum Role { ChunkRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // The chunks of `text`: its lines 20 at a time, joined with line breaks; an empty chunk
    // shows one blank. Throws std::logic_error when the chunks do not add up to the text.
    [[nodiscard]] static QStringList split_label_text(const QString &text);

    // With `reuse` and as many chunks as before, the labels keep their places and take the new
    // texts; otherwise the labels are made anew.
    Q_INVOKABLE void set_split_label_text(const QString &text, bool reuse = true);
    [[nodiscard]] QStringList chunks() const { return m_chunks; }

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QStringList m_chunks;
};

} // namespace velmora
