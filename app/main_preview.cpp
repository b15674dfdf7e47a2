#include "app/main.h"

#include "anigif/Anigif.h"
#include "app/keys.h"
#include "pictures/kind.h"
#include "pictures/pictureloader.h"
#include "pipeline/pipeline.h"
#include "platform/application.h"
#include "platform/filelist.h"
#include "platform/pictureview.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace quillo {

namespace {

// True when the primary screen shows 8 bits per pixel or fewer (false without a screen).
bool displayHasPalette() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->depth() <= 8;
}

const QString kNoViewer = QStringLiteral("No preview: there is no viewer for this kind of file.");
const QString kUnreadable = QStringLiteral("No preview: the file could not be read.");

// The preview's cache holds four pictures of the size they are shown at, plus a margin: with
// Stretch on four pictures of the box (245x253 pixels, 250 KB each), with Stretch off four
// 24-megapixel camera pictures at 4 bytes a pixel (384 MB). Larger pictures are still shown;
// fewer of them are decoded ahead.
constexpr std::int64_t kPreviewMargin = std::int64_t(16) << 20;
constexpr std::int64_t kNaturalPictureBytes = std::int64_t(24'000'000) * 4;

// Under the base key: how many MiB all decodes together may hold at once (with the views' caches
// the program stays under 1.5 GiB); below the least, nothing large could be shown.
constexpr const char* kDecodeMemory = "DecodeMemory";
constexpr int kDefaultDecodeMemory = 1024;
constexpr int kLeastDecodeMemory = 64;

std::int64_t previewBudget(bool stretch, QSize box) {
    const std::int64_t picture =
        stretch ? std::int64_t(box.width()) * box.height() * 4 : kNaturalPictureBytes;
    return 4 * picture + kPreviewMargin;
}

// A picture on show that the preview's cache could not hold (a scan of hundreds of megapixels at
// its own size) is given up for a stand-in of at most a quarter of the cache before the next
// decode starts: else it and the picture that replaces it would be held at once. Sampled, not
// smoothed, so that it costs the key no noticeable time; the view draws it at the picture's size
// until the next one comes.
QImage standInFor(const QImage& picture, std::int64_t budget) {
    const std::int64_t slot = budget / 4;
    if (picture.isNull() || slot <= 0 || std::int64_t(picture.sizeInBytes()) <= budget)
        return picture;
    const double scale = std::sqrt(double(slot) / double(picture.sizeInBytes()));
    const QSize size(std::max(1, int(picture.width() * scale)), std::max(1, int(picture.height() * scale)));
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Every picture the loader knows goes to the bitmap view through the pipeline, GIFs too: the
// preview shows a GIF's first frame, still, decoded on a worker like any other picture. The
// extension says whether there is a viewer; the loader then goes by the file's content, so a PNG
// named .jpg still shows.
bool showsInImage1(const QString& path) {
    return pictures::kindFromExtension(path) != pictures::Kind::Unknown;
}

// Watches the window's list keys on their way to whichever control has the focus: a press the X
// server repeats (a key held down, 30 a second) starts a skim, the key's release ends it.
class SkimWatcher : public QObject {
public:
    SkimWatcher(QWidget* window, std::function<void(bool)> skimming)
        : FWindow(window), FSkimming(std::move(skimming)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::WindowDeactivate && watched == FWindow) {
            FSkimming(false); // the release may go to another window
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        const auto* widget = qobject_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!widget || widget->window() != FWindow || FileListKey(*key) == Qt::Key_unknown)
            return false;
        if (type == QEvent::KeyPress)
            FSkimming(key->isAutoRepeat());
        else if (!key->isAutoRepeat())
            FSkimming(false);
        return false;
    }

private:
    QWidget* FWindow;
    std::function<void(bool)> FSkimming;
};

} // namespace

pipeline::Pipeline* makePreviewPipeline(QObject* parent) {
    pipeline::Options options;
    options.decodeAhead = qEnvironmentVariableIsEmpty("QUILLO_NO_DECODE_AHEAD");
    options.embeddedFirst = qEnvironmentVariableIsEmpty("QUILLO_NO_EMBEDDED_PREVIEW");
    auto* made = new pipeline::Pipeline(std::move(options), parent);
    // The decode memory is the program's, shared with the full view's pipeline. A store that
    // cannot be read is reported when the window reads its settings; the default holds till then.
    int megabytes = kDefaultDecodeMemory;
    try {
        megabytes = store::RegIniFile().ReadInteger(store::BaseKey(), kDecodeMemory, kDefaultDecodeMemory);
    } catch (const std::exception&) {
    }
    made->setDecodeMemory(std::int64_t(std::max(megabytes, kLeastDecodeMemory)) << 20);
    return made;
}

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

void TfmMain::watchSkimming() {
    if (FSkimWatcher)
        return;
    FSkimWatcher = std::make_unique<SkimWatcher>(this, [this](bool skimming) {
        if (FNoQuickSkim)
            skimming = false;
        if (skimming == FSkimming)
            return;
        FSkimming = skimming;
        // Let go: the picture in full, with its neighbours ahead.
        if (!skimming && !FullViewOpen())
            ShowPreview();
    });
    // On the application: the keys reach the file list from the other controls too, and their
    // releases go to whichever control has the focus.
    QCoreApplication::instance()->installEventFilter(FSkimWatcher.get());
}

void TfmMain::FileListBoxClick() {
    watchSkimming();
    // A batch shows only the file left selected at its end; it calls us once then. Behind the
    // full view nobody sees the preview: it catches up when the view closes.
    if (FBatchRunning || !cbPreview->isChecked() || FullViewOpen())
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
    watchSkimming();
    const QString path = selectedFilePath();
    if (path.isEmpty()) {
        // Nothing selected (the last file went, or the folder is empty): a picture left on show
        // would be one that is no longer there.
        FPipeline->cancel();
        clearPreview();
        return;
    }
    if (showsInImage1(path)) {
        // The picture on show stays until the pipeline delivers this one (previewDelivered).
        pipeline::Request request;
        request.path = path;
        request.palette8 = displayHasPalette();
        request.quick = FSkimming;
        if (Image1->stretch() && !Image1->autoSize()) {
            // Fitted on the worker, proportions kept; the view enlarges a smaller one itself.
            request.size = Image1->size() * Image1->devicePixelRatio();
            request.fit = pipeline::Fit::Inside;
        }
        const QImage standIn = standInFor(Image1->picture(), FPipeline->budget());
        if (standIn.cacheKey() != Image1->picture().cacheKey())
            Image1->setPicture(standIn, Image1->naturalSize());
        // After a move the next file takes the selection's place; the previous one is the
        // other way the user walks. While skimming nobody stays on a file long enough for them.
        QStringList ahead;
        const int index = FileListBox->ItemIndex();
        for (const int neighbour : {index + 1, index - 1}) {
            const QString next = FileListBox->FilePath(neighbour);
            if (showsInImage1(next) && !FSkimming)
                ahead << next;
        }
        FPipeline->request(request, ahead);
    } else {
        FPipeline->cancel();
        showNoPicture(path, kNoViewer);
    }
}

void TfmMain::previewDelivered(const pipeline::Delivery& delivery) {
    if (delivery.kind == pipeline::Delivery::Kind::Error) {
        showNoPicture(delivery.request.path, kUnreadable);
        // The decode failed on a worker; the error is raised here, on the GUI thread, and shown
        // in the application's error box like any other.
        const QString message = delivery.message;
        platform::Application::guarded([&]() -> bool { throw pictures::PictureError(message); }, messages());
        return;
    }
    AniGif->hide();
    Image1->setPicture(delivery.image, delivery.naturalSize);
    Image1->show();
    // A damaged file shown as far as it could be read ("the file is cut off") says so.
    if (delivery.kind == pipeline::Delivery::Kind::Picture && !delivery.warning.isEmpty())
        setStatusText(QFileInfo(delivery.request.path).fileName() + QStringLiteral(": ") + delivery.warning,
                      true);
}

void TfmMain::showNoPicture(const QString& path, const QString& why) {
    AniGif->hide();
    if (Image1->autoSize())
        Image1->resize(ScrollBox1->maximumViewportSize());
    Image1->setPlaceholder(path.isEmpty() ? QString() : QFileInfo(path).fileName() + QLatin1Char('\n') + why);
    Image1->show();
}

void TfmMain::clearPreview() {
    showNoPicture(QString(), QString());
}

bool TfmMain::previewPending() const {
    return (FPreviewTimer && FPreviewTimer->isActive()) || FPipeline->busy();
}

void TfmMain::applyPreviewBudget() {
    FPipeline->setBudget(previewBudget(StretchCheck->isChecked(), ScrollBox1->maximumViewportSize()));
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
    applyPreviewBudget();
    // The picture on show is asked for again at the size it is now drawn at: the box's size, or
    // in full for natural size. It stays drawn as it is until then.
    if (!Image1->isHidden() && Image1->placeholder().isEmpty() && !Image1->picture().isNull() &&
        pictures::kindFromExtension(selectedFilePath()) != pictures::Kind::Unknown)
        ShowPreview();
}

} // namespace quillo
