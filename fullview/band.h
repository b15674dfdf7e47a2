#pragma once

#include "fullview/fullviewhost.h"

#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;

namespace quillo::fullview {

// The texts of the band, made from what the view knows.
QString positionText(int index, int count); // "12 of 200"
QString pixelSizeText(QSize size);          // "6000 × 4000"
QString fileSizeText(qint64 bytes);         // "6.5 MB", "812 KB", "930 bytes"
QString takenText(const QDateTime& taken);  // "2024-05-01 14:03:09"
// "→ family/fam004.JPG · Ctrl+Z undoes"; with companions "→ family/fam004.JPG + CR2, XMP · Ctrl+Z undoes".
QString sentText(const QString& target, const QStringList& companions = {});
QString notSentText(const QString& fileName); // "IMG_0012.JPG was not sent"
QString destinationKey(int destination);      // "1" ... "9", "0" for 10
QString sortedText();                         // what an empty list shows

// What the band shows; empty texts are left out.
struct BandContent {
    QString fileName;
    QString position;
    QString burst; // "burst 3 of 7 · frame 2 of 6 · sharpest"
    QString pixelSize;
    QString fileSize;
    QString taken;
    QString marks;  // "★★★ · Red", after the name
    QString filter; // "12 of 40 shown, ★3+", first of the facts
    DestinationPage page;
    QString feedback;
    bool feedbackIsError = false;
    bool showInfo = true; // false with an empty list: no file to describe
    QString shooting;     // the shot's facts ("1/250 s · f/2.8 · ISO 400"), under the file's
    QString overlays;     // the overlays that are on ("peaking · clipping · histogram")
};

// The height of the facts' panel along the top of area (nothing with showInfo false).
qreal factsHeight(const QRectF& area, const BandContent& content);

// The band's text size in logical pixels for a window of this logical height: readable at
// 1280 x 1024 and in proportion on a 3840 x 2160 screen.
int bandFontPixels(int logicalHeight);

// Paints the band over area (logical pixels): the file's facts along the top, the feedback just
// above the bottom, the destinations of the page along the bottom. Translucent dark panels under
// light text keep it legible on any picture. The destinations, which change only with the page,
// may come drawn ahead of time (destinationsImage); else they are painted here.
void paintBand(QPainter& painter, const QRectF& area, const BandContent& content,
               const QImage* destinations = nullptr);

// The height of the destinations' panel along the bottom of area, and the panel drawn ahead of
// time for a window of that area at this device pixel ratio.
qreal destinationsHeight(const QRectF& area);
QImage destinationsImage(const QRectF& area, const DestinationPage& page, qreal devicePixelRatio);

} // namespace quillo::fullview
