#pragma once

#include "anigif/frametimer.h"
#include "anigif/gifbitmap.h"
#include "anigif/giffile.h"
#include "anigif/gifpalette.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillo::anigif {

// A file that cannot be opened or read whole, or is refused before it is read (not a regular
// file, larger than gif::kMaxGifFileSize).
using EFileOpen = gif::EFileOpen;

// The animated GIF view: keeps a GIF file's bytes, decodes all its frames at once, shows the
// current frame scaled to the whole control and, while Play is true, steps through the frames on a
// timer with each frame's delay (hundredths of a second).
//
// Drawing: every frame is a picture of the whole logical screen. A new frame is drawn over what
// the control shows, so the previous frame stays visible under its transparent pixels, unless the
// file asks for disposal to background: then each step starts from a clear control and the
// parent's background shows there. What the control shows is kept in a backing picture of the
// control's size; showing or resizing the control starts it afresh with the current frame alone.
//
// Ownership: the control owns its GIF data, its frames and the global palette (and the palettes
// the frames made for local colour tables) until the next decode or its destruction.
class TAniGif : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)
    Q_PROPERTY(bool Loop READ Loop WRITE SetLoop)
    Q_PROPERTY(int Step READ Step WRITE SetStep)
    Q_PROPERTY(bool Transparent READ Transparent WRITE SetTransparent)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(int DefaultDelay READ DefaultDelay WRITE SetDefaultDelay)
    Q_PROPERTY(bool Play READ Play WRITE SetPlay)

public:
    using TNotifyEvent = std::function<void(TAniGif* Sender)>;
    using Frames = std::vector<std::unique_ptr<gif::TGifBitmap>>;

    explicit TAniGif(QWidget* parent = nullptr);
    // With another tick source than a QTimer (tests fire the ticks by hand).
    TAniGif(QWidget* parent, std::unique_ptr<FrameTimer> timer);
    ~TAniGif() override;

    // Reads the file whole and decodes it; an empty name only clears FileName. A file that cannot
    // be read raises EFileOpen with nothing changed but FileName, and so does what is not a regular
    // file (opened without blocking, so a FIFO never hangs) or a file beyond gif::kMaxGifFileSize
    // (refused by its size, before it is read); data that is not a GIF clears the frames and raises
    // the decoder's error.
    void LoadFromFile(const QString& name);

    // Published properties.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& value); // outside loading: LoadFromFile
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool value) { FAutoSize = value; } // used at the next decode
    bool Loop() const { return FLoop; }
    void SetLoop(bool value) { FLoop = value; }
    int Step() const { return FStep; }
    void SetStep(int n); // out of range: nothing happens
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value); // a change decodes again when there is data
    bool Visible() const;
    void SetVisible(bool value) { setVisible(value); }
    int DefaultDelay() const { return FDefaultDelay; }
    void SetDefaultDelay(int value) { FDefaultDelay = value; }
    bool Play() const { return FPlay; }
    void SetPlay(bool value); // true starts from frame 0; false stops on the frame shown

    // Called with this control when the animation wraps from the last frame to the first.
    TNotifyEvent OnLoop;
    // Receives an error of a tick that was showing the next frame. Unset, the error leaves the
    // tick, and from a QTimer reaches the application's notify and its error box.
    std::function<void(std::exception_ptr)> OnTickError;

    // One timer tick: the next frame, or at the last frame a wrap to frame 0 through OnLoop.
    void TimerTick();

    // Reading a stored form: between BeginLoad and Loaded, setting FileName only stores it.
    void BeginLoad() { FLoading = true; }
    void EndLoad() { FLoading = false; } // without Loaded: for a form that could not be read
    bool Loading() const { return FLoading; }
    // After a form's properties were read: decodes the stored GIF data, else loads FileName.
    virtual void Loaded();
    // The "GIFStream" value: the data's length (2 bytes, little-endian), then the data.
    // Data of 65536 bytes or more does not fit the length and is refused.
    QByteArray WriteGifData() const;
    void ReadGifData(const QByteArray& value);

    // The state behind the properties, for the stored form, tools and tests.
    const Frames& frames() const { return FFrames; }
    gif::HPALETTE globalPalette() const { return FGlobalPalette; }
    std::uint16_t timerInterval() const { return FTimerInterval; }
    bool restoreBackground() const { return FRestoreBackground; }
    const QByteArray& gifData() const { return FGifData; }
    // What the control shows (the parent's background shows where it is transparent).
    const QImage& shownPicture() const { return FBacking; }

    // Takes ready-made frames as a decode would hand them over (frames in order, the global
    // palette they share, the disposal flag) and shows frame 0. For tests and tools that make
    // frames without a GIF file.
    void AdoptFrames(Frames frames, gif::HPALETTE globalPalette, bool restoreBackground);

protected:
    // Draws frame Step scaled to the whole control over what the control shows.
    virtual void Paint();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void Decode();
    void ClearFrames();
    void UpdateTimer();
    void SetInterval(std::uint16_t v);
    void ShowFrame();
    void RepaintFully();
    bool EnsureBacking();

    std::unique_ptr<FrameTimer> FTimer; // the tick source; runs exactly when FTimerInterval != 0
    Frames FFrames;
    int FStep = 0;
    QString FFileName;
    gif::HPALETTE FGlobalPalette = nullptr;
    bool FAutoSize = false;
    std::uint16_t FTimerInterval = 0; // hundredths of a second; 0 = no timer
    bool FLoop = false;
    bool FTransparent = false;
    bool FRestoreBackground = false;
    QByteArray FGifData;
    int FDefaultDelay = 10;
    bool FPlay = false;
    bool FLoading = false;
    QImage FBacking;
};

} // namespace quillo::anigif
