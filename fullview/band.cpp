/*
 * Turns facts about a picture into short texts and paints them over it: facts along the top, ten
 * destinations along the bottom and feedback just above those. Nearly every measure is a multiple
 * of one font size that bandFontPixels derives from the height of the area, so the height
 * functions and the painting agree only while they use the same factors. The destinations can be
 * painted once into an image by destinationsImage and handed to paintBand, which otherwise paints
 * them itself through the same routine. paintBand does not check that the image fits, so the
 * caller must make a new one when the area, the page or the pixel ratio changes.
 */
#include "fullview/band.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quillo::fullview {

// The index counts from 0, so index 0 of 12 reads "1 of 12".
QString positionText(int index, int count) {
    return QStringLiteral("%1 of %2").arg(index + 1).arg(count);
}

QString pixelSizeText(QSize size) {
    // True when either side is zero or negative. The empty text makes paintBand leave the fact
    // out.
    if (size.isEmpty())
        return {};
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

// Units are decimal, in steps of 1000. A negative size gives an empty text, while 0 gives "0
// bytes".
QString fileSizeText(qint64 bytes) {
    if (bytes < 0)
        return {};
    if (bytes < 1000)
        return QStringLiteral("%1 bytes").arg(bytes);
    // Rounded to whole kilobytes: 1,499 bytes read "1 KB" and 1,500 read "2 KB".
    if (bytes < 1000 * 1000)
        return QStringLiteral("%1 KB").arg(std::llround(double(bytes) / 1000.0));
    // One decimal here and two for gigabytes: 2,345,678 bytes read "2.3 MB" and 1,234,000,000 read
    // "1.23 GB".
    if (bytes < qint64(1000) * 1000 * 1000)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 2);
}

QString takenText(const QDateTime& taken) {
    return taken.isValid() ? taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

QString sentText(const QString& target, const QStringList& companions) {
    // The destination folder's own name is enough to recognise it: "family/fam004.JPG".
    const QFileInfo info(target);
    const QString folder = info.dir().dirName();
    // A file directly in the root has an empty folder name and a bare file name has ".", so in
    // both cases only the file name is shown.
    const QString shown =
        folder.isEmpty() || folder == QLatin1String(".") ? info.fileName() : folder + '/' + info.fileName();
    const QString along =
        companions.isEmpty() ? QString() : QStringLiteral(" + ") + companions.join(QStringLiteral(", "));
    // Both texts go in with a single arg call. With chained calls, a file name that contains "%2"
    // would itself be taken for a place marker.
    return QStringLiteral("→ %1%2 · Ctrl+Z undoes").arg(shown, along);
}

QString notSentText(const QString& fileName) {
    return QStringLiteral("%1 was not sent").arg(fileName);
}

// The digits 1 to 9 stand for themselves and the tenth destination is shown as 0, so each label is
// one character.
QString destinationKey(int destination) {
    return destination == 10 ? QStringLiteral("0") : QString::number(destination);
}

QString sortedText() {
    return QStringLiteral("This folder is sorted: no pictures left.");
}

// One 48th of the height, rounded and held between 12 and 72: 720 gives 15, 1080 gives 23 (from
// 22.5), and 400 gives the minimum of 12.
int bandFontPixels(int logicalHeight) {
    return std::clamp(int(std::lround(logicalHeight / 48.0)), 12, 72);
}

namespace {

// The fourth number is the opacity out of 255, so the picture shows through this panel.
const QColor kPanel(0, 0, 0, 150);
const QColor kText(240, 240, 240);
const QColor kDim(170, 170, 170);
const QColor kKeyChip(255, 255, 255, 40);
const QColor kCopyChip(70, 130, 200);
const QColor kFailPanel(150, 20, 20, 220);
const QColor kFailText(255, 215, 215);
const QColor kOverlayText(255, 225, 120);

// Sized in pixels rather than points, so the text keeps its proportion to the band whatever the
// screen's DPI. Qt substitutes another family when this one is not installed.
QFont bandFont(const QPainter& painter, int pixels, bool bold = false) {
    QFont font = painter.font();
    font.setFamily(QStringLiteral("Liberation Sans"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Filling the path draws no outline and leaves the painter's pen and brush as they were.
void roundedPanel(QPainter& painter, const QRectF& rect, const QColor& colour, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, colour);
}

} // namespace

// The page line (1.6), two rows of cells (2.1 each) and a margin (0.6) add up to 6.4 font sizes,
// about 147 for a height of 1080. paintDestinations uses the same 1.6 and 2.1, so they must change
// together.
qreal destinationsHeight(const QRectF& area) {
    const int px = bandFontPixels(int(area.height()));
    return px * 1.6 + 2 * px * 2.1 + px * 0.6;
}

static void paintDestinations(QPainter& painter, const QRectF& bottom, const DestinationPage& page, int px) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal pad = px * 0.6;
    // The bottom: the page name, then ten cells of key and caption.
    const QFont keyFont = bandFont(painter, px, true);
    const QFont captionFont = bandFont(painter, px);
    // The floor of 10 keeps the small text readable: at the smallest size, 12 * 0.75 would give 9.
    const QFont smallFont = bandFont(painter, std::max(10, int(px * 0.75)));
    // Two rows of five: room for a caption of some twenty letters even at 1280 pixels across.
    constexpr int kColumns = 5;
    const qreal cellHeight = px * 2.1;
    const qreal pageHeight = px * 1.6;
    painter.fillRect(bottom, kPanel);
    painter.setFont(smallFont);
    painter.setPen(kDim);
    const QRectF pageLine(bottom.left() + pad, bottom.top() + pad * 0.4, bottom.width() - 2 * pad,
                          pageHeight);
    painter.drawText(pageLine, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Page: %1").arg(page.name));
    painter.drawText(pageLine, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Tab / Shift+Tab: other pages   ·   I: hide"));

    const qreal cellsTop = pageLine.bottom();
    // Half a pad stays free on the left and on the right, and the five columns share the rest.
    const qreal cellWidth = (bottom.width() - pad) / kColumns;
    for (int n = 1; n <= 10; ++n) {
        // Destinations are numbered from 1, the array from 0.
        const DestinationSlot& slot = page.destinations[std::size_t(n - 1)];
        // Cells fill row by row: number 7 lands in column 1 of row 1, both counted from 0.
        const int column = (n - 1) % kColumns;
        const int row = (n - 1) / kColumns;
        const QRectF cell(bottom.left() + pad / 2 + column * cellWidth, cellsTop + row * cellHeight,
                          cellWidth, cellHeight);
        const QRectF inner = cell.adjusted(pad / 4, pad / 4, -pad / 4, -pad / 4);
        // The key in a chip.
        const qreal chip = inner.height();
        const QRectF keyRect(inner.left(), inner.top(), chip, chip);
        roundedPanel(painter, keyRect, kKeyChip, px * 0.25);
        painter.setFont(keyFont);
        // A dimmed key marks a destination without a caption; its caption is replaced by a dash
        // below.
        painter.setPen(slot.caption.isEmpty() ? kDim : kText);
        painter.drawText(keyRect, Qt::AlignCenter, destinationKey(n));
        // The caption, and right after it a copy mark that stays visible however long the
        // caption: it sits beside its own caption, never at the cell's edge next to the next key.
        const QRectF textRect(keyRect.right() + pad / 2, inner.top(),
                              inner.right() - keyRect.right() - pad / 2, inner.height());
        // A destination without a caption gets no mark, even when it is set to copy.
        const bool marked = slot.copy && !slot.caption.isEmpty();
        const QString mark = QStringLiteral("copy");
        // Measured in the small font the mark is drawn with, plus some space around the word
        // inside its chip.
        const qreal markWidth = marked ? QFontMetricsF(smallFont).horizontalAdvance(mark) + px * 0.5 : 0;
        const qreal gap = pad / 3;
        const QFontMetricsF captionMetrics(captionFont);
        const QString caption = slot.caption.isEmpty() ? QStringLiteral("–") : slot.caption;
        // The mark and the gap are taken off before the caption is shortened, so a long caption
        // cannot push the mark out of the cell. In a very narrow cell the room stops at 0 instead
        // of going negative.
        const QString shown = captionMetrics.elidedText(
            caption, Qt::ElideRight, std::max<qreal>(0, textRect.width() - markWidth - gap));
        painter.setFont(captionFont);
        painter.setPen(slot.caption.isEmpty() ? kDim : kText);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shown);
        if (marked) {
            // Placed by the width of the shortened text, not of the full caption.
            const QRectF markRect(textRect.left() + captionMetrics.horizontalAdvance(shown) + gap,
                                  inner.center().y() - px * 0.5, markWidth, px);
            painter.setFont(smallFont);
            roundedPanel(painter, markRect, kCopyChip, px * 0.2);
            painter.setPen(Qt::white);
            painter.drawText(markRect, Qt::AlignCenter, mark);
        }
    }

    painter.restore();
}

QImage destinationsImage(const QRectF& area, const DestinationPage& page, qreal devicePixelRatio) {
    const qreal height = destinationsHeight(area);
    // The size is in device pixels and rounded up so that a fraction does not cut off the edge: a
    // width of 1281 at ratio 1.5 is 1921.5 and becomes 1922.
    QImage image(
        QSize(int(std::ceil(area.width() * devicePixelRatio)), int(std::ceil(height * devicePixelRatio))),
        QImage::Format_ARGB32_Premultiplied);
    // Set before painting starts, so the painter works in the same logical units as on the screen.
    image.setDevicePixelRatio(devicePixelRatio);
    // A new QImage holds undefined pixels, and the half-transparent panel would blend with them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The font size comes from the height of the whole area, not of this low image, which would
    // give smaller text than paintBand uses.
    paintDestinations(painter, QRectF(0, 0, area.width(), height), page, bandFontPixels(int(area.height())));
    return image;
}

qreal factsHeight(const QRectF& area, const BandContent& content) {
    if (!content.showInfo)
        return 0;
    const int px = bandFontPixels(int(area.height()));
    // Mirrors paintBand: 2.0 font sizes for the first line and 1.6 more when there is a second.
    // For a height of 1080 that is 46 or 82.8.
    return px * 2.0 + (content.shooting.isEmpty() && content.overlays.isEmpty() ? 0 : px * 1.6);
}

// Under the file's facts: the shot's facts on the left, the overlays that are on on the right.
static void paintSecondLine(QPainter& painter, const QRectF& line, const BandContent& content, int px) {
    const qreal pad = px * 0.6;
    painter.fillRect(line, kPanel);
    const QFont font = bandFont(painter, std::max(10, int(px * 0.9)));
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    // The overlays are measured first and drawn in full; the shot's facts are shortened to what
    // remains.
    const qreal overlaysWidth = content.overlays.isEmpty() ? 0 : metrics.horizontalAdvance(content.overlays);
    const QRectF inner = line.adjusted(pad, 0, -pad, 0);
    if (!content.overlays.isEmpty()) {
        painter.setPen(kOverlayText);
        painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter, content.overlays);
    }
    // Two pads separate the texts, but only when there are overlays to separate. Overlays wider
    // than the line leave a room of 0.
    const qreal room = std::max<qreal>(0, inner.width() - overlaysWidth - (overlaysWidth > 0 ? 2 * pad : 0));
    painter.setPen(kText);
    painter.drawText(QRectF(inner.left(), inner.top(), room, inner.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(content.shooting, Qt::ElideRight, room));
}

void paintBand(QPainter& painter, const QRectF& area, const BandContent& content,
               const QImage* destinations) {
    // Paired with the restore at the end, so the caller's font, pen and render hints come back
    // unchanged.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int px = bandFontPixels(int(area.height()));
    const qreal pad = px * 0.6;

    // The top: name in bold, then the facts, on one line.
    if (content.showInfo) {
        const QFont nameFont = bandFont(painter, px, true);
        const QFont factFont = bandFont(painter, px);
        const qreal height = px * 2.0;
        const QRectF top(area.left(), area.top(), area.width(), height);
        painter.fillRect(top, kPanel);
        qreal x = top.left() + pad;
        // Centres the text's ascent and descent in the line. With a height of 46, an ascent of 21
        // and a descent of 5, the baseline lies 31 below the top. Name, marks and facts share it
        // although their fonts differ.
        const qreal baseline =
            top.top() + (height + QFontMetricsF(factFont).ascent() - QFontMetricsF(factFont).descent()) / 2.0;
        QStringList facts;
        // Empty facts are skipped, so no separator stands without a fact on both sides.
        for (const QString& fact : {content.filter, content.position, content.burst, content.pixelSize,
                                    content.fileSize, content.taken})
            if (!fact.isEmpty())
                facts << fact;
        const QString factLine = facts.join(QStringLiteral("   ·   "));
        const qreal factWidth = QFontMetricsF(factFont).horizontalAdvance(factLine);
        // The name gets what the facts leave, elided in the middle (camera names differ at the end).
        const QString marks = content.marks.isEmpty() ? QString() : QStringLiteral("   ") + content.marks;
        const qreal marksWidth = QFontMetricsF(nameFont).horizontalAdvance(marks);
        // The name keeps at least four font sizes of room, however long the facts are.
        const qreal nameRoom = std::max<qreal>(px * 4, top.width() - factWidth - marksWidth - 4 * pad);
        const QString name = QFontMetricsF(nameFont).elidedText(content.fileName, Qt::ElideMiddle, nameRoom);
        painter.setFont(nameFont);
        painter.setPen(kText);
        painter.drawText(QPointF(x, baseline), name);
        if (!marks.isEmpty()) {
            painter.setPen(QColor(255, 200, 60));
            painter.drawText(QPointF(x + QFontMetricsF(nameFont).horizontalAdvance(name), baseline), marks);
        }
        painter.setFont(factFont);
        painter.setPen(kDim);
        // The facts are drawn from a start point, so their right alignment comes from subtracting
        // the measured width.
        x = top.right() - pad - factWidth;
        painter.drawText(QPointF(x, baseline), factLine);
        // The same condition as in factsHeight; both must change together, or the reported height
        // no longer matches the painted one.
        if (!content.shooting.isEmpty() || !content.overlays.isEmpty())
            paintSecondLine(painter, QRectF(area.left(), top.bottom(), area.width(), px * 1.6), content, px);
    }

    // The bottom: the destinations, drawn ahead of time when the caller has them.
    const qreal bottomHeight = destinationsHeight(area);
    const QRectF bottom(area.left(), area.bottom() - bottomHeight, area.width(), bottomHeight);
    // A missing or null image falls back to painting directly. The image carries its own pixel
    // ratio, so placing its top left corner is enough for it to fill the band.
    if (destinations && !destinations->isNull())
        painter.drawImage(bottom.topLeft(), *destinations);
    else
        paintDestinations(painter, bottom, content.page, px);

    // Feedback, centred just above the destinations.
    if (!content.feedback.isEmpty()) {
        const QFont font = bandFont(painter, px, content.feedbackIsError);
        // As wide as the text plus a pad on each side, but never wider than the area less the same
        // margins; a longer message is elided in the middle.
        const qreal width = std::min(area.width() - 2 * pad,
                                     QFontMetricsF(font).horizontalAdvance(content.feedback) + 2 * pad);
        // The box starts 2.4 font sizes above the destinations and is 1.9 high, which leaves a gap
        // of half a font size.
        const QRectF box(area.center().x() - width / 2, bottom.top() - px * 2.4, width, px * 1.9);
        roundedPanel(painter, box, content.feedbackIsError ? kFailPanel : kPanel, px * 0.4);
        painter.setFont(font);
        painter.setPen(content.feedbackIsError ? kFailText : kText);
        painter.drawText(box, Qt::AlignCenter,
                         QFontMetricsF(font).elidedText(content.feedback, Qt::ElideMiddle, width - pad));
    }
    painter.restore();
}

} // namespace quillo::fullview
