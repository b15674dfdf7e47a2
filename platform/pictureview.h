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

// The bitmap view of the preview. Draws its picture stretched to fill the view with its
// proportions kept (centred, the background around it), or at natural size, centred or at the top left; with
// auto-size on the view takes the picture's natural size whenever a picture is loaded or auto-size is
// switched on. A stretched view loads JPEGs at a reduced DCT scale that still covers the view, and switching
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
    // Shows a picture decoded elsewhere (the decode pipeline); naturalSize defaults to the
    // picture's own. The view forgets the file it loaded itself, so stretch off reloads nothing.
    void setPicture(const QImage& picture, QSize naturalSize = {});
    // No picture: the view is cleared and shows this text in its place (the file's name and why
    // it cannot be shown). A picture set later replaces the text.
    void setPlaceholder(const QString& text);
    const QString& placeholder() const { return FPlaceholder; }

    // Called at the end of each paint that drew a picture, with the picture as drawn: the
    // benchmarks' time stamp of "the picture is on the screen".
    void setPaintedHook(std::function<void(const QImage&)> hook) { FPaintedHook = std::move(hook); }

    const QImage& picture() const { return FPicture; }
    QSize naturalSize() const { return FNaturalSize; }
    // True when the picture held is smaller than its natural size (a reduced decode).
    bool isReduced() const { return FPicture.size() != FNaturalSize; }
    // The picture as the view draws it stretched; made at once when stretch is on and a picture
    // arrives, so that a paint only copies it.
    const QImage& stretchedPicture();
    // Where it is drawn stretched: as large as the view holds with its proportions, centred.
    QRect stretchedRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void takeNaturalSize();

    void showPicture(const QImage& picture, QSize naturalSize);

    ViewPicture load(const QString& fileName, QSize fitTo) const;

    PictureSource FSource;
    std::function<void(const QImage&)> FPaintedHook;
    QString FFileName;
    QString FPlaceholder;
    QImage FPicture;
    QSize FNaturalSize;
    QImage FStretched;
    bool FCenter = true;
    bool FStretch = true;
    bool FAutoSize = false;
};

} // namespace quillo::platform
