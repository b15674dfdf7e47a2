#include "app/main.h"

#include "anigif/Anigif.h"
#include "pictures/pictureloader.h"
#include "platform/pictureview.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

namespace quillo {

namespace {

// True when the primary screen shows 8 bits per pixel or fewer (false without a screen).
bool displayHasPalette() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->depth() <= 8;
}

} // namespace

platform::PictureSource previewPictureSource() {
    // Runs on the GUI thread, so the screen is asked here and the loader is told.
    return [](const QString& fileName, QSize fitTo) {
        pictures::LoadOptions options;
        options.atLeast = fitTo;
        options.palette8 = displayHasPalette();
        pictures::LoadedPicture loaded = pictures::loadPicture(fileName, options);
        return platform::ViewPicture{std::move(loaded.image), loaded.naturalSize};
    };
}

void TfmMain::FileListBoxClick() {
    // A batch shows only the file left selected at its end; it calls us once then.
    if (FBatchRunning || !cbPreview->isChecked())
        return;
    if (!FPreviewTimer) {
        FPreviewTimer = new QTimer(this);
        FPreviewTimer->setSingleShot(true);
        FPreviewTimer->setInterval(0);
        connect(FPreviewTimer, &QTimer::timeout, this, [this] { ShowPreview(); });
    }
    FPreviewTimer->start();
}

void TfmMain::ShowPreview() {
    if (FPreviewTimer)
        FPreviewTimer->stop();
    if (FBatchRunning || !cbPreview->isChecked())
        return;
    const QString path = selectedFilePath();
    const QString ext = QFileInfo(path).suffix().toUpper();
    if (ext == QLatin1String("BMP") || ext == QLatin1String("JPG") || ext == QLatin1String("JPEG")) {
        AniGif->hide();
        Image1->loadFromFile(path);
        Image1->show();
    } else if (ext == QLatin1String("GIF")) {
        Image1->hide();
        AniGif->LoadFromFile(path);
        AniGif->show();
    }
}

void TfmMain::StretchCheckClick() {
    const bool s = StretchCheck->isChecked();
    Image1->setAutoSize(!s);
    AniGif->SetAutoSize(!s);
    if (s) {
        // The client area without scroll bars: once both views fit it, the bars go.
        const QSize client = ScrollBox1->maximumViewportSize();
        Image1->resize(client);
        AniGif->resize(client);
    }
    Image1->setStretch(s);
}

} // namespace quillo
