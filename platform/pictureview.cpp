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
        showPicture(load(FFileName, {}).image, {});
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
    showPicture(loaded.image, loaded.naturalSize);
}

ViewPicture PictureView::load(const QString& fileName, QSize fitTo) const {
    if (!FSource)
        throw PlatformError(
            QStringLiteral("Cannot show \"%1\": the picture view has no picture loader").arg(fileName));
    return FSource(fileName, fitTo);
}

void PictureView::setPicture(const QImage& picture, QSize naturalSize) {
    FFileName.clear();
    showPicture(picture, naturalSize);
}

void PictureView::setPlaceholder(const QString& text) {
    FFileName.clear();
    FPicture = QImage();
    FNaturalSize = QSize();
    FStretched = QImage();
    FPlaceholder = text;
    update();
}

void PictureView::showPicture(const QImage& picture, QSize naturalSize) {
    FPlaceholder.clear();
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

QRect PictureView::stretchedRect() const {
    if (FPicture.isNull() || size().isEmpty())
        return {};
    // As the decode pipeline fits a picture inside a box, so that one fitted there is drawn as it is.
    const QSize fitted = FPicture.size().scaled(size(), Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

const QImage& PictureView::stretchedPicture() {
    const QSize fitted = stretchedRect().size();
    if (fitted.isEmpty()) {
        FStretched = QImage();
    } else if (FStretched.size() != fitted) {
        FStretched = FPicture.size() == fitted
                         ? FPicture
                         : FPicture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return FStretched;
}

void PictureView::paintEvent(QPaintEvent* event) {
    if (FPicture.isNull()) {
        if (!FPlaceholder.isEmpty()) {
            QPainter painter(this);
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, FPlaceholder);
        }
        return;
    }
    QPainter painter(this);
    if (FStretch) {
        // Proportions kept: the box's background shows around the picture.
        painter.drawImage(stretchedRect().topLeft(), stretchedPicture());
        if (FPaintedHook)
            FPaintedHook(FStretched);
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
        if (FPaintedHook)
            FPaintedHook(FPicture);
        return;
    }
    // Large pictures at natural size: draw only what the paint asks for.
    const QRect exposed = event->rect() & target;
    painter.drawImage(exposed.topLeft(), FPicture, exposed.translated(-topLeft));
    if (FPaintedHook)
        FPaintedHook(FPicture);
}

} // namespace quillo::platform
