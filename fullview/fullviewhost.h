#pragma once

#include "fullview/compareset.h"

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
        NotSent, // not defined, nothing to send, declined: nothing changed
        Copied,  // the copy is at target, the file stays in the list
        Moved,   // the file is at target and gone from the list (the list is already re-read)
    };
    Outcome outcome = Outcome::NotSent;
    QString message;        // NotSent: why, as the main window says it; empty when the user declined
    QString target;         // the new file's path
    QStringList companions; // the extensions of the files that went along with it ("CR2", "XMP")
};

// What became of an undo, a redo or a trash (and of any other action on the list's files).
struct Feedback {
    enum class Outcome { Nothing, Done, Failed };
    Outcome outcome = Outcome::Nothing;
    QString message;    // shown for a while after Done, in red until the next key after Failed
    int showIndex = -1; // the list index to show afterwards (-1: the view stays where it is)
};

// What a mark key asks of the file on show: Ctrl+0 ... Ctrl+5 that many stars, Ctrl+6 ... Ctrl+9
// the colour label Red, Yellow, Green, Blue (again: none), Ctrl+X rejected (again: not).
struct MarkRequest {
    enum class Kind { Stars, Label, Reject };
    Kind kind = Kind::Stars;
    int stars = 0;
    QString label;
    // The request of Ctrl+digit (0 to 9).
    static MarkRequest ofDigit(int digit) {
        static const char* const kLabels[] = {"Red", "Yellow", "Green", "Blue"};
        if (digit >= 6 && digit <= 9)
            return {Kind::Label, 0, QLatin1String(kLabels[digit - 6])};
        return {Kind::Stars, digit, {}};
    }
    static MarkRequest reject() { return {Kind::Reject, 0, {}}; }
    friend bool operator==(const MarkRequest&, const MarkRequest&) = default;
};

// Which of the picture's overlays are on; they stay so from picture to picture and from run to run.
struct OverlayToggles {
    bool peaking = false;
    bool clipping = false;
    bool histogram = false;
    friend bool operator==(const OverlayToggles&, const OverlayToggles&) = default;
};

// The main window as every view over its file list reaches it (the full view now; a compare view
// and marks take the same ways in): the list, the one entry for each action on its files, the
// page of destinations. The main window implements it. Each view keeps its own position in the
// list and names the file an action is for by its index; actions raise their errors as
// exceptions, as the main window's own do, and return everything else as a value.
class FullViewHost {
public:
    virtual ~FullViewHost() = default;

    // The list.
    virtual int fileCount() const = 0;
    virtual QString filePath(int index) const = 0;
    // The main list's selection (-1: none) and the way to change it without previewing there.
    virtual int currentIndex() const = 0;
    virtual void setCurrentIndex(int index) = 0;

    // The actions. send goes through the main window's one entry for every send, with every check
    // it makes: the file at index (selected there first) to destination (1 to 10). A destination
    // not defined asks nothing and sends nothing.
    virtual SendFeedback send(int index, int destination) = 0;
    virtual Feedback undo() = 0;
    virtual Feedback redo() = 0;
    // Moves the file at index to the trash.
    virtual Feedback trash(int index) = 0;

    // The destinations.
    virtual DestinationPage page() const = 0;
    // Switches the main window's page selector delta pages on, wrapping around.
    virtual void nextPage(int delta) = 0;

    // The full view's own window: the windowed (not full screen) geometry kept from last time (an
    // empty rect when none is), and its closing.
    virtual QRect windowedGeometry() const = 0;
    virtual void setWindowedGeometry(const QRect& geometry) = 0;
    // The view was closed; the main list has the file last on show selected.
    virtual void fullViewClosed() = 0;

    // The marks: the main window's one entry for every mark, on the file at index (its sidecars
    // written, one journal step); showIndex is where that file now is.
    virtual Feedback markFile(int index, const MarkRequest& request) {
        (void)index;
        (void)request;
        return {};
    }
    // Ctrl+Shift+1 ... 5: only files with at least that many stars; 0: all. The list changes
    // under the view: showIndex is the file at index, or the next one shown.
    virtual Feedback filterStars(int atLeast, int index) {
        (void)atLeast;
        (void)index;
        return {};
    }
    // The marks of the file at index ("★★★ · Red"; empty: none), and "12 of 40 shown, ★3+" while a
    // filter hides files (else empty).
    virtual QString marksText(int index) const {
        (void)index;
        return {};
    }
    virtual QString filterText() const { return {}; }
    // The compare view's pictures for the file at index: its burst, else it and the next three.
    // Asked each time the full view shows a picture: it must be quick.
    virtual CompareSet compareSet(int index) const { return compareSetFrom(index, fileCount()); }
    // Where the file at index stands among the bursts, for the band ("burst 3 of 7 · frame 2 of
    // 6 · sharpest"); empty for a file in no burst or not known yet. Asked at every paint.
    virtual QString burstText(int index) const {
        (void)index;
        return {};
    }
    // Enter in the compare view: keepIndex kept, every one of rejectIndices marked rejected, as
    // one step that one undo takes back.
    virtual Feedback rejectOthers(const QList<int>& rejectIndices, int keepIndex) {
        (void)rejectIndices;
        (void)keepIndex;
        return {};
    }
    // Ctrl+0 ... Ctrl+5, Ctrl+X on a frame.
    virtual Feedback mark(int index, MarkKey key) {
        (void)index;
        (void)key;
        return {};
    }

    // The overlays as the user left them (kept in the store).
    virtual OverlayToggles overlayToggles() const { return {}; }
    virtual void setOverlayToggles(const OverlayToggles&) {}
    // The store's PeakingColor as written there ("#RRGGBB"); empty when missing or unreadable.
    virtual QString peakingColor() const { return {}; }
};

} // namespace quillo::fullview
