#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <array>

namespace quillo::fullview {

// One destination button of a page as the full view shows it.
struct DestinationSlot {
    QString caption; // empty: not defined
    bool copy = false;
};

// The page of destinations the main window shows now.
struct DestinationPage {
    QString name;
    std::array<DestinationSlot, 10> destinations; // destinations[N-1] is destination N
};

// What became of a send.
struct SendFeedback {
    enum class Outcome {
        NotSent, // declined, nothing selected, or the copy failed: nothing changed
        Copied,  // the copy is at target, the file stays in the list
        Moved,   // the file is at target and gone from the list (the list is already re-read)
    };
    Outcome outcome = Outcome::NotSent;
    QString target;         // the new file's path
    QStringList companions; // the extensions of the files that went along with it ("CR2", "XMP")
};

// What became of an undo, a redo or a trash.
struct Feedback {
    enum class Outcome { Nothing, Done, Failed };
    Outcome outcome = Outcome::Nothing;
    QString message;    // shown for a while after Done, in red until the next key after Failed
    int showIndex = -1; // the list index to show afterwards (-1: the view stays where it is)
};

// Which of the picture's overlays are on; they stay so from picture to picture and from run to run.
struct OverlayToggles {
    bool peaking = false;
    bool clipping = false;
    bool histogram = false;
    friend bool operator==(const OverlayToggles&, const OverlayToggles&) = default;
};

// The full view's only way to the main window, which implements it. The list is the main
// window's file list; the view keeps its own position in it and hands it over when it sends
// and when it closes.
class FullViewHost {
public:
    virtual ~FullViewHost() = default;

    virtual int fileCount() const = 0;
    virtual QString filePath(int index) const = 0;
    // The main list's selection (-1: none) and the way to change it without previewing there.
    virtual int currentIndex() const = 0;
    virtual void setCurrentIndex(int index) = 0;

    // Sends the file at currentIndex() to destination (1 to 10) exactly as the main window's
    // own send does. Errors are raised as exceptions, as there.
    virtual SendFeedback send(int destination) = 0;
    virtual Feedback undo() = 0;
    virtual Feedback redo() = 0;
    // Moves the file at currentIndex() to the trash.
    virtual Feedback trash() = 0;

    virtual DestinationPage page() const = 0;
    // Switches the main window's page selector delta pages on, wrapping around.
    virtual void nextPage(int delta) = 0;

    // The windowed (not full screen) geometry kept from last time; an empty rect when none is.
    virtual QRect windowedGeometry() const = 0;
    virtual void setWindowedGeometry(const QRect& geometry) = 0;

    // The view was closed; the main list has the file last on show selected.
    virtual void fullViewClosed() = 0;

    // The overlays as the user left them (kept in the store).
    virtual OverlayToggles overlayToggles() const { return {}; }
    virtual void setOverlayToggles(const OverlayToggles&) {}
    // The store's PeakingColor as written there ("#RRGGBB"); empty when missing or unreadable.
    virtual QString peakingColor() const { return {}; }
};

} // namespace quillo::fullview
