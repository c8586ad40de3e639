// make_icons: draws Velmora's calendar-page icon and writes the three icon
// files that the app loads from its data folder:
//   Velmora1024.png  1024x1024 PNG (Windows window icon)
//   velmora.icns     Apple icon container with PNG chunks (macOS)
//   velmora.gif      256x256 GIF89a with one transparent colour (other PCs)
// Every file is read back and checked before the tool reports success.
//
// Usage: make_icons <output folder>     (normally data/icons of the source tree)
//
// The motif is drawn from flat shapes only, with no text, so the output does
// not depend on the fonts installed and the PNGs stay small.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// All geometry is laid out on a 1024-unit canvas and scaled to the target size.
constexpr qreal kCanvas = 1024.0;

const QColor kPageWhite(0xff, 0xff, 0xff);
const QColor kPageEdge(0xb0, 0xbe, 0xc5);      // frame that keeps the page visible on white
const QColor kMaterialBlue(0x21, 0x96, 0xf3);  // header band and today's cell
const QColor kBlueShade(0x19, 0x76, 0xd2);     // thin strip under the band
const QColor kBinderHole(0x0d, 0x47, 0xa1);
const QColor kDayCell(0xdc, 0xe3, 0xeb);
const QColor kEventRed(0xf4, 0x43, 0x36);
const QColor kEventGreen(0x4c, 0xaf, 0x50);
const QColor kEventOrange(0xff, 0x98, 0x00);

constexpr QRectF kPage(72, 72, 880, 880);
constexpr qreal kPageRadius = 160;
constexpr qreal kEdgeWidth = 14;
constexpr qreal kBottomEdgeWidth = 30;  // a thicker bottom edge hints at the pages below
constexpr qreal kHeaderHeight = 248;
constexpr qreal kShadeHeight = 16;

// A month that starts on a Wednesday: 3 blank cells, then days 1 to 31.
constexpr int kColumns = 7;
constexpr int kRows = 5;
constexpr int kLeadingBlanks = 3;
constexpr int kDaysInMonth = 31;
constexpr int kTodayDay = 15;  // lands in the centre column of the middle row

struct EventMark {
    int day;
    QColor colour;
};
const std::array<EventMark, 3> kEventMarks{{
    {6, kEventRed},
    {10, kEventGreen},
    {22, kEventOrange},
}};

// The band follows the page's rounded top corners and ends square at the bottom.
[[nodiscard]] QPainterPath headerBandPath()
{
    const qreal left = kPage.left();
    const qreal right = kPage.right();
    const qreal top = kPage.top();
    const qreal bottom = top + kHeaderHeight;
    const qreal diameter = 2 * kPageRadius;

    QPainterPath path;
    path.moveTo(left, bottom);
    path.lineTo(left, top + kPageRadius);
    path.arcTo(QRectF(left, top, diameter, diameter), 180, -90);
    path.lineTo(right - kPageRadius, top);
    path.arcTo(QRectF(right - diameter, top, diameter, diameter), 90, -90);
    path.lineTo(right, bottom);
    path.closeSubpath();
    return path;
}

[[nodiscard]] QRectF dayCellRect(int cellIndex)
{
    constexpr qreal gridLeft = kPage.left() + 64;
    constexpr qreal gridRight = kPage.right() - 64;
    constexpr qreal gridTop = kPage.top() + kHeaderHeight + 52;
    constexpr qreal gridBottom = kPage.bottom() - kBottomEdgeWidth - 52;
    constexpr qreal gap = 20;
    constexpr qreal cellWidth = (gridRight - gridLeft - (kColumns - 1) * gap) / kColumns;
    constexpr qreal cellHeight = (gridBottom - gridTop - (kRows - 1) * gap) / kRows;

    const int row = cellIndex / kColumns;
    const int column = cellIndex % kColumns;
    return {gridLeft + column * (cellWidth + gap), gridTop + row * (cellHeight + gap), cellWidth, cellHeight};
}

[[nodiscard]] QImage renderIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kCanvas, size / kCanvas);
    painter.setPen(Qt::NoPen);

    QPainterPath frame;
    frame.addRoundedRect(kPage, kPageRadius, kPageRadius);
    painter.fillPath(frame, kPageEdge);
    QPainterPath paper;
    paper.addRoundedRect(kPage.adjusted(kEdgeWidth, kEdgeWidth, -kEdgeWidth, -kBottomEdgeWidth),
                         kPageRadius - kEdgeWidth, kPageRadius - kEdgeWidth);
    painter.fillPath(paper, kPageWhite);
    painter.fillPath(headerBandPath(), kMaterialBlue);
    painter.fillRect(QRectF(kPage.left(), kPage.top() + kHeaderHeight - kShadeHeight, kPage.width(), kShadeHeight),
                     kBlueShade);

    // Two binder holes, as on a wall calendar.
    painter.setBrush(kBinderHole);
    constexpr qreal holeRadius = 34;
    constexpr qreal holeY = kPage.top() + 112;
    painter.drawEllipse(QPointF(kPage.left() + kPage.width() / 3, holeY), holeRadius, holeRadius);
    painter.drawEllipse(QPointF(kPage.left() + 2 * kPage.width() / 3, holeY), holeRadius, holeRadius);

    constexpr qreal cellRadius = 18;
    for (int day = 1; day <= kDaysInMonth; ++day) {
        const QRectF cell = dayCellRect(kLeadingBlanks + day - 1);
        painter.setBrush(day == kTodayDay ? kMaterialBlue : kDayCell);
        painter.drawRoundedRect(cell, cellRadius, cellRadius);
    }

    // Category bars along the top of a few cells, like the month screen's events.
    constexpr qreal barInset = 12;
    constexpr qreal barHeight = 14;
    for (const EventMark &mark : kEventMarks) {
        const QRectF cell = dayCellRect(kLeadingBlanks + mark.day - 1);
        painter.setBrush(mark.colour);
        painter.drawRoundedRect(QRectF(cell.left() + barInset, cell.top() + barInset, cell.width() - 2 * barInset,
                                       barHeight),
                                barHeight / 2, barHeight / 2);
    }
    painter.end();
    return image;
}

[[nodiscard]] QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(0);  // PNG: lowest "quality" means strongest zlib compression, still lossless
    if (!writer.write(image.convertToFormat(QImage::Format_ARGB32))) {
        std::fprintf(stderr, "make_icons: PNG encoding failed: %s\n", qPrintable(writer.errorString()));
        return {};
    }
    return bytes;
}

// ---- GIF ---------------------------------------------------------------

constexpr int kGifTransparentIndex = 0;
constexpr int kGifPaletteSize = 256;

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<QRgb> palette;     // kGifPaletteSize entries; entry 0 is the transparent one
    std::vector<uint8_t> indices;  // one per pixel, row by row
};

[[nodiscard]] int colourDistance(QRgb a, QRgb b)
{
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

// GIF has 256 colours and on/off transparency. The flat drawing has a handful
// of fills plus their anti-aliased blends. Half of the palette goes to the most
// frequent colours, the rest to the colours worst served so far (farthest
// first), which bounds the error of the rare edge blends too. Pixels under
// half opacity become transparent.
[[nodiscard]] IndexedImage quantiseForGif(const QImage &source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    IndexedImage result;
    result.width = image.width();
    result.height = image.height();

    std::unordered_map<QRgb, int> frequency;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) >= 128)
                ++frequency[line[x] | 0xff000000u];
        }
    }
    std::vector<std::pair<QRgb, int>> byFrequency(frequency.begin(), frequency.end());
    std::sort(byFrequency.begin(), byFrequency.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;  // stable output
    });

    constexpr int opaqueSlots = kGifPaletteSize - 1;
    constexpr int popularSlots = opaqueSlots / 2;
    std::vector<QRgb> chosen;
    std::vector<int> nearestDistance(byFrequency.size(), std::numeric_limits<int>::max());
    const auto choose = [&](size_t candidate) {
        const QRgb colour = byFrequency[candidate].first;
        chosen.push_back(colour);
        for (size_t i = 0; i < byFrequency.size(); ++i)
            nearestDistance[i] = std::min(nearestDistance[i], colourDistance(byFrequency[i].first, colour));
    };
    for (size_t i = 0; i < byFrequency.size() && chosen.size() < size_t(popularSlots); ++i)
        choose(i);
    while (chosen.size() < size_t(opaqueSlots)) {
        const auto farthest = std::max_element(nearestDistance.begin(), nearestDistance.end());
        if (farthest == nearestDistance.end() || *farthest == 0)
            break;
        choose(size_t(farthest - nearestDistance.begin()));
    }

    result.palette.assign(kGifPaletteSize, qRgb(0, 0, 0));
    const int used = int(chosen.size());
    std::unordered_map<QRgb, uint8_t> lookup;
    for (int i = 0; i < used; ++i) {
        result.palette[i + 1] = chosen[i];
        lookup[chosen[i]] = uint8_t(i + 1);
    }

    result.indices.resize(size_t(result.width) * size_t(result.height));
    size_t pixel = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x, ++pixel) {
            if (qAlpha(line[x]) < 128) {
                result.indices[pixel] = kGifTransparentIndex;
                continue;
            }
            const QRgb colour = line[x] | 0xff000000u;
            auto found = lookup.find(colour);
            if (found == lookup.end()) {
                int best = 1;
                for (int i = 2; i <= used; ++i) {
                    if (colourDistance(colour, result.palette[i]) < colourDistance(colour, result.palette[best]))
                        best = i;
                }
                found = lookup.emplace(colour, uint8_t(best)).first;
            }
            result.indices[pixel] = found->second;
        }
    }
    return result;
}

class LsbBitWriter {
public:
    void put(uint32_t code, int bitCount)
    {
        m_accumulator |= code << m_bitCount;
        m_bitCount += bitCount;
        while (m_bitCount >= 8) {
            m_bytes.append(char(m_accumulator & 0xffu));
            m_accumulator >>= 8;
            m_bitCount -= 8;
        }
    }
    [[nodiscard]] QByteArray finish()
    {
        if (m_bitCount > 0)
            m_bytes.append(char(m_accumulator & 0xffu));
        m_accumulator = 0;
        m_bitCount = 0;
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    uint32_t m_accumulator = 0;
    int m_bitCount = 0;
};

// Variable-width LZW as GIF wants it: codes grow from 9 to 12 bits, and the
// table starts over with a clear code when the 12-bit space is used up.
[[nodiscard]] QByteArray lzwEncode(const std::vector<uint8_t> &indices)
{
    constexpr int minCodeSize = 8;
    constexpr uint32_t clearCode = 1u << minCodeSize;
    constexpr uint32_t endCode = clearCode + 1;
    constexpr uint32_t maxCodes = 4096;

    // child[code * 256 + byte] = code of that extension, 0 when absent
    std::vector<uint16_t> child(size_t(maxCodes) * 256, 0);
    LsbBitWriter out;
    int codeSize = minCodeSize + 1;
    uint32_t lastCode = endCode;

    out.put(clearCode, codeSize);
    if (indices.empty()) {
        out.put(endCode, codeSize);
        return out.finish();
    }
    uint32_t current = indices.front();
    for (size_t i = 1; i < indices.size(); ++i) {
        const uint8_t next = indices[i];
        const uint16_t extended = child[size_t(current) * 256 + next];
        if (extended != 0) {
            current = extended;
            continue;
        }
        out.put(current, codeSize);
        ++lastCode;
        child[size_t(current) * 256 + next] = uint16_t(lastCode);
        if (lastCode >= (1u << codeSize))
            ++codeSize;
        if (lastCode == maxCodes - 1) {
            out.put(clearCode, codeSize);
            std::fill(child.begin(), child.end(), 0);
            codeSize = minCodeSize + 1;
            lastCode = endCode;
        }
        current = next;
    }
    out.put(current, codeSize);
    // A clear before the end code lets the decoder read the end code at the
    // starting width, whatever width it had reached.
    out.put(clearCode, codeSize);
    out.put(endCode, minCodeSize + 1);
    return out.finish();
}

void appendLe16(QByteArray &bytes, int value)
{
    bytes.append(char(value & 0xff));
    bytes.append(char((value >> 8) & 0xff));
}

[[nodiscard]] QByteArray encodeGif(const QImage &image)
{
    const IndexedImage indexed = quantiseForGif(image);

    QByteArray gif("GIF89a");
    appendLe16(gif, indexed.width);
    appendLe16(gif, indexed.height);
    gif.append(char(0xf7));  // global colour table of 256 entries, 8 bits per primary
    gif.append(char(kGifTransparentIndex));  // background
    gif.append(char(0));                     // no aspect ratio
    for (const QRgb colour : indexed.palette) {
        gif.append(char(qRed(colour)));
        gif.append(char(qGreen(colour)));
        gif.append(char(qBlue(colour)));
    }

    // Graphic control extension: index 0 is transparent.
    gif.append("\x21\xf9\x04\x01\x00\x00", 6);
    gif.append(char(kGifTransparentIndex));
    gif.append(char(0));

    gif.append(char(0x2c));  // image descriptor
    appendLe16(gif, 0);
    appendLe16(gif, 0);
    appendLe16(gif, indexed.width);
    appendLe16(gif, indexed.height);
    gif.append(char(0));  // no local colour table, not interlaced

    gif.append(char(8));  // LZW minimum code size
    const QByteArray data = lzwEncode(indexed.indices);
    for (qsizetype offset = 0; offset < data.size(); offset += 255) {
        const qsizetype length = std::min<qsizetype>(255, data.size() - offset);
        gif.append(char(length));
        gif.append(data.mid(offset, length));
    }
    gif.append(char(0));     // end of image data
    gif.append(char(0x3b));  // trailer
    return gif;
}

// ---- ICNS --------------------------------------------------------------

struct IcnsChunk {
    QByteArray type;  // four characters
    int pixels;
    QByteArray png;
};

void appendBe32(QByteArray &bytes, quint32 value)
{
    char buffer[4];
    qToBigEndian(value, buffer);
    bytes.append(buffer, 4);
}

// Apple icon container: 'icns', total length, a table of contents, then one
// chunk per size holding a PNG (types ic07..ic10 = 128..1024 pixels).
[[nodiscard]] QByteArray encodeIcns(const std::vector<IcnsChunk> &chunks)
{
    QByteArray toc;
    QByteArray body;
    for (const IcnsChunk &chunk : chunks) {
        toc.append(chunk.type);
        appendBe32(toc, quint32(chunk.png.size() + 8));
        body.append(chunk.type);
        appendBe32(body, quint32(chunk.png.size() + 8));
        body.append(chunk.png);
    }
    QByteArray tocChunk("TOC ");
    appendBe32(tocChunk, quint32(toc.size() + 8));
    tocChunk.append(toc);

    QByteArray icns("icns");
    appendBe32(icns, quint32(8 + tocChunk.size() + body.size()));
    icns.append(tocChunk);
    icns.append(body);
    return icns;
}

// ---- checks ------------------------------------------------------------

[[nodiscard]] bool fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "make_icons: %s: %s\n", what, qPrintable(detail));
    return false;
}

[[nodiscard]] bool checkDecodes(const QByteArray &bytes, const char *format, int expectedSize, const QString &name)
{
    QImage decoded;
    if (!decoded.loadFromData(bytes, format))
        return fail("cannot decode", name);
    if (decoded.width() != expectedSize || decoded.height() != expectedSize)
        return fail("wrong size", QStringLiteral("%1 is %2x%3").arg(name).arg(decoded.width()).arg(decoded.height()));
    return true;
}

// The GIF decoded by Qt must match the drawing: same transparency everywhere
// and colours within the quantisation's reach.
[[nodiscard]] bool checkGifMatches(const QByteArray &gif, const QImage &drawn)
{
    QImage decoded;
    if (!decoded.loadFromData(gif, "gif"))
        return fail("cannot decode", QStringLiteral("velmora.gif"));
    decoded = decoded.convertToFormat(QImage::Format_ARGB32);
    const QImage expected = drawn.convertToFormat(QImage::Format_ARGB32);
    if (decoded.size() != expected.size())
        return fail("wrong size", QStringLiteral("velmora.gif"));
    int worst = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const QRgb want = expected.pixel(x, y);
            const QRgb got = decoded.pixel(x, y);
            const bool wantOpaque = qAlpha(want) >= 128;
            if (wantOpaque != (qAlpha(got) == 255))
                return fail("transparency differs", QStringLiteral("velmora.gif at %1,%2").arg(x).arg(y));
            if (wantOpaque)
                worst = std::max(worst, colourDistance(want, got));
        }
    }
    constexpr int tolerance = 48 * 48;
    if (worst > tolerance)
        return fail("colours differ", QStringLiteral("velmora.gif, worst squared distance %1").arg(worst));
    return true;
}

[[nodiscard]] bool checkIcns(const QByteArray &icns, const std::vector<IcnsChunk> &chunks)
{
    if (icns.size() < 8 || icns.left(4) != "icns")
        return fail("bad header", QStringLiteral("velmora.icns"));
    if (qFromBigEndian<quint32>(icns.constData() + 4) != quint32(icns.size()))
        return fail("length field differs from the file size", QStringLiteral("velmora.icns"));
    qsizetype offset = 8;
    size_t pngChunks = 0;
    while (offset < icns.size()) {
        if (offset + 8 > icns.size())
            return fail("truncated chunk header", QStringLiteral("velmora.icns"));
        const QByteArray type = icns.mid(offset, 4);
        const quint32 length = qFromBigEndian<quint32>(icns.constData() + offset + 4);
        if (length < 8 || offset + qsizetype(length) > icns.size())
            return fail("bad chunk length", QString::fromLatin1(type));
        const auto chunk = std::find_if(chunks.begin(), chunks.end(),
                                        [&](const IcnsChunk &c) { return c.type == type; });
        if (chunk != chunks.end()) {
            if (!checkDecodes(icns.mid(offset + 8, length - 8), "png", chunk->pixels,
                              QStringLiteral("velmora.icns ") + QString::fromLatin1(type)))
                return false;
            ++pngChunks;
        } else if (type != "TOC ") {
            return fail("unexpected chunk", QString::fromLatin1(type));
        }
        offset += length;
    }
    if (pngChunks != chunks.size())
        return fail("missing chunks", QStringLiteral("velmora.icns"));
    return true;
}

[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail("cannot write", path);
    std::printf("wrote %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(bytes.size()));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing into images needs no screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icons <output folder>\n");
        return 2;
    }
    const QDir outDir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(outDir.absolutePath())) {
        std::fprintf(stderr, "make_icons: cannot make %s\n", qPrintable(outDir.absolutePath()));
        return 1;
    }

    std::vector<IcnsChunk> chunks{
        {"ic07", 128, {}},
        {"ic08", 256, {}},
        {"ic09", 512, {}},
        {"ic10", 1024, {}},
    };
    for (IcnsChunk &chunk : chunks) {
        chunk.png = encodePng(renderIcon(chunk.pixels));
        if (chunk.png.isEmpty())
            return 1;
    }
    const QByteArray png1024 = chunks.back().png;
    const QByteArray icns = encodeIcns(chunks);
    const QImage gifSource = renderIcon(256);
    const QByteArray gif = encodeGif(gifSource);

    const bool valid = checkDecodes(png1024, "png", 1024, QStringLiteral("Velmora1024.png"))
                       && checkIcns(icns, chunks) && checkGifMatches(gif, gifSource);
    if (!valid)
        return 1;

    const bool written = writeFile(outDir.filePath(QStringLiteral("Velmora1024.png")), png1024)
                         && writeFile(outDir.filePath(QStringLiteral("velmora.icns")), icns)
                         && writeFile(outDir.filePath(QStringLiteral("velmora.gif")), gif);
    return written ? 0 : 1;
}
