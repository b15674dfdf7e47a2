#include "platform/pictureview.h"

#include "platform/errors.h"

#include <QPaintEvent>
#include <QPainter>

namespace quillo::platform {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

void PictureView::setCenter(bool on) {
    if (FCenter == on)
        return;
    FCenter = on;
    update();
}

void PictureView::setStretch(bool on) {
    if (FStretch == on)
        return;
    FStretch = on;
    update();
    // A hidden view is shown again only after a new load, so it need not decode its old file.
    if (!on && isReduced() && !FFileName.isEmpty() && !isHidden())
        setPicture(load(FFileName, {}).image);
}

void PictureView::setAutoSize(bool on) {
    FAutoSize = on;
    if (on)
        takeNaturalSize();
}

void PictureView::loadFromFile(const QString& fileName) {
    // Only a stretched view that keeps its own size can make do with a reduced decode.
    const QSize fitTo = FStretch && !FAutoSize ? size() : QSize();
    const ViewPicture loaded = load(fileName, fitTo);
    FFileName = fileName;
    setPicture(loaded.image, loaded.naturalSize);
}

ViewPicture PictureView::load(const QString& fileName, QSize fitTo) const {
    if (!FSource)
        throw PlatformError(
            QStringLiteral("Cannot show \"%1\": the picture view has no picture loader").arg(fileName));
    return FSource(fileName, fitTo);
}

void PictureView::setPicture(const QImage& picture, QSize naturalSize) {
    FPicture = picture;
    FNaturalSize = naturalSize.isValid() ? naturalSize : picture.size();
    FStretched = QImage();
    if (FAutoSize)
        takeNaturalSize();
    if (FStretch)
        stretchedPicture();
    update();
}

void PictureView::takeNaturalSize() {
    if (!FNaturalSize.isEmpty())
        resize(FNaturalSize);
}

const QImage& PictureView::stretchedPicture() {
    if (FPicture.isNull() || size().isEmpty()) {
        FStretched = QImage();
    } else if (FStretched.size() != size()) {
        FStretched = FPicture.size() == size()
                         ? FPicture
                         : FPicture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return FStretched;
}

void PictureView::paintEvent(QPaintEvent* event) {
    if (FPicture.isNull())
        return;
    QPainter painter(this);
    if (FStretch) {
        painter.drawImage(QPoint(0, 0), stretchedPicture());
        return;
    }
    QPoint topLeft(0, 0);
    if (FCenter)
        topLeft = QPoint((width() - FNaturalSize.width()) / 2, (height() - FNaturalSize.height()) / 2);
    const QRect target(topLeft, FNaturalSize);
    if (isReduced()) {
        // Only when the full-size reload failed: better a blurred picture than none.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, FPicture);
        return;
    }
    // Large pictures at natural size: draw only what the paint asks for.
    const QRect exposed = event->rect() & target;
    painter.drawImage(exposed.topLeft(), FPicture, exposed.translated(-topLeft));
}

} // namespace quillo::platform
