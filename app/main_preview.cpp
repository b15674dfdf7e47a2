#include "app/main.h"

#include "anigif/Anigif.h"
#include "pictures/kind.h"
#include "pictures/pictureloader.h"
#include "platform/pictureview.h"

#include <QCheckBox>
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
    // The extension says which view; the loader then goes by the file's content, so a PNG named
    // .jpg still shows. Extensions of no picture kind leave the preview as it is.
    const pictures::Kind kind = pictures::kindFromExtension(path);
    if (kind != pictures::Kind::Unknown && kind != pictures::Kind::Gif) {
        AniGif->hide();
        Image1->loadFromFile(path);
        Image1->show();
    } else if (kind == pictures::Kind::Gif) {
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
