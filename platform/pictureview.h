#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

namespace quillo::platform {

// A picture as the view gets it from a file: possibly reduced (still covering what was asked),
// with the size it has at full scale.
struct ViewPicture {
    QImage image;
    QSize naturalSize;
};
// Loads a file for the view; fitTo empty means full size. Raises the loader's error on failure.
using PictureSource = std::function<ViewPicture(const QString& fileName, QSize fitTo)>;

// The bitmap view of the preview. Draws its picture stretched to fill the whole view (aspect not
// kept), or at natural size, centred or at the top left; with auto-size on the view takes the
// picture's natural size whenever a picture is loaded or auto-size is switched on.
// A stretched view loads JPEGs at a reduced DCT scale that still covers the view, and switching
// stretch off loads the file again at full size.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);

    bool center() const { return FCenter; }
    void setCenter(bool on);
    bool stretch() const { return FStretch; }
    // Switching stretch off with a reduced picture reloads its file at full size (errors propagate;
    // the reduced picture is then drawn at natural size).
    void setStretch(bool on);
    bool autoSize() const { return FAutoSize; }
    void setAutoSize(bool on);

    // Where loadFromFile and the full-size reload take their pictures from (the picture loader,
    // which this widget layer may not call itself). Must be set before loadFromFile.
    void setPictureSource(PictureSource source) { FSource = std::move(source); }
    // Loads a picture file through the picture source. On an error the previous picture stays.
    void loadFromFile(const QString& fileName);
    // Shows a picture that is not from a file; naturalSize defaults to the picture's own.
    void setPicture(const QImage& picture, QSize naturalSize = {});

    const QImage& picture() const { return FPicture; }
    QSize naturalSize() const { return FNaturalSize; }
    // True when the picture held is smaller than its natural size (a reduced decode).
    bool isReduced() const { return FPicture.size() != FNaturalSize; }
    // The picture as the view draws it stretched; made at once when stretch is on and a picture
    // arrives, so that a paint only copies it.
    const QImage& stretchedPicture();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takeNaturalSize();

    ViewPicture load(const QString& fileName, QSize fitTo) const;

    PictureSource FSource;
    QString FFileName;
    QImage FPicture;
    QSize FNaturalSize;
    QImage FStretched;
    bool FCenter = true;
    bool FStretch = true;
    bool FAutoSize = false;
};

} // namespace quillo::platform
