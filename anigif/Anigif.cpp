#include "anigif/Anigif.h"

#include "anigif/gifreader.h"
#include "anigif/storedform.h"

#include <QDir>
#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>

#include <utility>

namespace quillo::anigif {

TAniGif::TAniGif(QWidget* parent) : TAniGif(parent, nullptr) {}

TAniGif::TAniGif(QWidget* parent, std::unique_ptr<FrameTimer> timer)
    : QWidget(parent), FTimer(timer ? std::move(timer) : std::make_unique<QtFrameTimer>()) {
    FTimer->OnTick = [this] { TimerTick(); };
}

TAniGif::~TAniGif() {
    SetInterval(0);
    ClearFrames();
}

void TAniGif::LoadFromFile(const QString& name) {
    FFileName = name;
    if (name.isEmpty())
        return;
    // Read into a local first: a file that cannot be read leaves data, frames and timer alone.
    QByteArray data = gif::ReadGifFile(name);
    FGifData = std::move(data);
    Decode();
}

void TAniGif::Decode() {
    ClearFrames();
    gif::TGifReader reader; // destroyed on every way out
    // A decode that fails part-way keeps the frames made so far. They must stay usable: the palettes
    // they were made with become ours, and Step must name one of them.
    auto partial = qScopeGuard([&] {
        FGlobalPalette = reader.FPaletteHandle;
        if (!FFrames.empty()) {
            FRestoreBackground = reader.FRestoreBackground;
            if (FStep >= static_cast<int>(FFrames.size()))
                FStep = 0;
        }
    });
    reader.Open(FGifData);
    if (FTransparent)
        reader.FForceTransparency = true;
    gif::TGifBitmap* frame = nullptr;
    while (reader.ReadFrame(frame)) {
        std::unique_ptr<gif::TGifBitmap> owned(frame);
        FFrames.push_back(std::move(owned));
    }
    FGlobalPalette = reader.FPaletteHandle;
    if (FAutoSize)
        resize(reader.FScreenWidth, reader.FScreenHeight);
    FRestoreBackground = reader.FRestoreBackground;
    partial.dismiss();
    SetStep(0);
}

void TAniGif::ClearFrames() {
    SetInterval(0);
    gif::DeleteFramePalettes(FFrames, FGlobalPalette);
    FFrames.clear();
    FGlobalPalette = nullptr;
}

void TAniGif::AdoptFrames(Frames frames, gif::HPALETTE globalPalette, bool restoreBackground) {
    ClearFrames();
    FFrames = std::move(frames);
    FGlobalPalette = globalPalette;
    FRestoreBackground = restoreBackground;
    SetStep(0);
}

void TAniGif::SetFileName(const QString& value) {
    if (FLoading)
        FFileName = value;
    else
        LoadFromFile(value);
}

void TAniGif::SetStep(int n) {
    if (n < 0 || n >= static_cast<int>(FFrames.size()))
        return;
    FStep = n;
    ShowFrame();
    UpdateTimer();
}

void TAniGif::SetTransparent(bool value) {
    if (value == FTransparent)
        return;
    FTransparent = value;
    if (!FGifData.isEmpty())
        Decode();
}

bool TAniGif::Visible() const {
    // Visible unless hidden on purpose: a child of a window not yet shown still counts as visible.
    return !(testAttribute(Qt::WA_WState_ExplicitShowHide) && testAttribute(Qt::WA_WState_Hidden));
}

void TAniGif::SetPlay(bool value) {
    if (value == FPlay)
        return;
    FPlay = value;
    if (value)
        SetStep(0);
    else
        SetInterval(0);
}

void TAniGif::UpdateTimer() {
    if (FFrames.size() == 1) {
        SetInterval(0);
        return;
    }
    if (!FPlay || FStep < 0 || FStep >= static_cast<int>(FFrames.size()))
        return;
    std::uint16_t delay = FFrames[FStep]->FFrameDelay;
    const bool last = FStep == static_cast<int>(FFrames.size()) - 1;
    // Only a last frame without a delay of its own may stop the animation, and only without Loop.
    if (delay == 0 && (!last || FLoop))
        delay = static_cast<std::uint16_t>(FDefaultDelay);
    SetInterval(delay);
}

void TAniGif::SetInterval(std::uint16_t v) {
    // An equal delay keeps the running timer: restarting it would stretch the frame.
    if (v == FTimerInterval)
        return;
    if (FTimerInterval != 0)
        FTimer->Stop();
    FTimerInterval = v;
    if (v != 0)
        FTimer->Start(int(v) * 10);
}

void TAniGif::TimerTick() {
    try {
        if (FStep == static_cast<int>(FFrames.size()) - 1) {
            // The wrap may fail (in OnLoop, say): then the timer stays stopped on the last frame,
            // and nobody is bothered with a box on every loop.
            try {
                SetInterval(0);
                if (OnLoop)
                    OnLoop(this);
                SetStep(0);
            } catch (...) {
            }
        } else {
            SetStep(FStep + 1);
        }
    } catch (...) {
        if (!OnTickError)
            throw;
        OnTickError(std::current_exception());
    }
}

void TAniGif::Loaded() {
    EndLoad();
    if (!FGifData.isEmpty())
        Decode();
    else if (!FFileName.isEmpty())
        LoadFromFile(FFileName);
}

QByteArray TAniGif::WriteGifData() const {
    if (FGifData.size() > 0xFFFF)
        throw EStoredForm(QStringLiteral("The GIF data (%1 bytes) is too large to store in a form: "
                                         "at most 65535 bytes fit.")
                              .arg(FGifData.size())
                              .toStdString());
    const auto length = static_cast<std::uint16_t>(FGifData.size());
    QByteArray value;
    value.reserve(2 + FGifData.size());
    value.append(char(length & 0xFF));
    value.append(char(length >> 8));
    value.append(FGifData);
    return value;
}

void TAniGif::ReadGifData(const QByteArray& value) {
    if (value.size() < 2)
        throw EStoredForm("The stored GIF data is damaged: its length is missing.");
    const qsizetype length = std::uint8_t(value[0]) | (std::uint8_t(value[1]) << 8);
    if (value.size() - 2 < length)
        throw EStoredForm(QStringLiteral("The stored GIF data is damaged: %1 bytes announced, %2 present.")
                              .arg(length)
                              .arg(value.size() - 2)
                              .toStdString());
    FGifData = value.mid(2, length);
}

bool TAniGif::EnsureBacking() {
    if (FBacking.size() == size())
        return false;
    FBacking = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    FBacking.fill(Qt::transparent);
    return true;
}

void TAniGif::Paint() {
    EnsureBacking();
    if (FBacking.isNull() || FStep < 0 || FStep >= static_cast<int>(FFrames.size()))
        return;
    QPainter canvas(&FBacking);
    FFrames[FStep]->Draw(canvas, QRect(0, 0, width(), height()));
}

void TAniGif::ShowFrame() {
    if (FRestoreBackground) {
        RepaintFully();
    } else {
        Paint();
        update();
    }
}

void TAniGif::RepaintFully() {
    if (!FBacking.isNull())
        FBacking.fill(Qt::transparent);
    Paint();
    update();
}

void TAniGif::paintEvent(QPaintEvent* event) {
    if (FFrames.empty()) {
        // Frames gone (a failed or empty load): from this repaint on the area shows nothing,
        // and a later frame is drawn over the parent's background, not over the old picture.
        if (!FBacking.isNull())
            FBacking.fill(Qt::transparent);
        return;
    }
    if (EnsureBacking())
        Paint();
    if (FBacking.isNull())
        return;
    QPainter painter(this);
    painter.drawImage(event->rect(), FBacking, event->rect());
}

void TAniGif::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RepaintFully();
}

void TAniGif::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    RepaintFully();
}

} // namespace quillo::anigif
