#pragma once

#include "fullview/fullviewhost.h"
#include "fullview/geometry.h"
#include "fullview/picturesource.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <utility>

namespace quillo::fullview::test {

// A scripted main window: a list of paths, the selection, and what each destination does.
class FakeHost : public FullViewHost {
public:
    // Move takes the file out of the list, and Copy leaves it there. NotSend gives back a default
    // SendFeedback, Undefined a NotSent outcome with a message, and Throw raises
    // std::runtime_error.
    enum class Does { Move, Copy, NotSend, Undefined, Throw };

    QStringList files;
    int selection = -1;
    QMap<int, Does> destinations;        // unscripted destinations move
    QList<std::pair<QString, int>> sent; // the file selected at the send, and the destination
    QStringList calls;
    // undo(), redo() and trash() all give this back, and it stays the same until the test sets
    // another.
    Feedback nextFeedback;
    QStringList pages{QStringLiteral("Default"), QStringLiteral("travel"), QStringLiteral("work")};
    int pageIndex = 0;
    QRect kept;
    int closed = 0;
    // Starts at -2 because -1 already means that nothing is selected, so a view that never closed
    // can be told from one that closed with no selection.
    int selectionAtClose = -2;
    QMap<int, QString> burstTexts; // by list index

    int fileCount() const override { return int(files.size()); }
    QString filePath(int index) const override {
        return index >= 0 && index < files.size() ? files[index] : QString();
    }
    int currentIndex() const override { return selection; }
    void setCurrentIndex(int index) override { selection = index; }
    // Selects the file first, then logs it, then acts. The log entry is made before the
    // destination's script runs, so a send that throws is in the list as well.
    SendFeedback send(int index, int destination) override {
        selection = index;
        const QString file = selection >= 0 && selection < files.size() ? files[selection] : QString();
        sent.append({file, destination});
        // The number counts sends, whatever came of them: the first target is fam001.JPG, and the
        // next is fam002.JPG even if the first send failed.
        const QString target =
            QStringLiteral("/photos/family/fam%1.JPG").arg(sent.size(), 3, 10, QLatin1Char('0'));
        switch (destinations.value(destination, Does::Move)) {
        case Does::Move:
            // As the main window does: the list is re-read and the same row selected.
            files.removeAt(selection);
            // After the removal the next file has slid into the same row. Sending row 2 of three
            // files leaves two, so row 2 is past the end and nothing stays selected.
            if (selection >= files.size())
                selection = -1;
            return {SendFeedback::Outcome::Moved, {}, target, {}};
        case Does::Copy:
            return {SendFeedback::Outcome::Copied, {}, target, {}};
        case Does::NotSend:
            return {};
        case Does::Undefined:
            return {SendFeedback::Outcome::NotSent,
                    QStringLiteral("Use the right mouse button to define action !"),
                    {},
                    {}};
        case Does::Throw:
            throw std::runtime_error("Cannot create the folder \"/photos/family\": permission denied");
        }
        return {};
    }
    Feedback undo() override {
        calls << QStringLiteral("undo");
        return nextFeedback;
    }
    Feedback redo() override {
        calls << QStringLiteral("redo");
        return nextFeedback;
    }
    Feedback trash(int index) override {
        calls << QStringLiteral("trash %1").arg(index);
        return nextFeedback;
    }
    // Only the name follows pageIndex; the first two destinations are the same on each page.
    DestinationPage page() const override {
        DestinationPage page;
        page.name = pages[pageIndex];
        page.destinations[0] = {QStringLiteral("family"), false};
        page.destinations[1] = {QStringLiteral("print"), true};
        return page;
    }
    void nextPage(int delta) override {
        // The remainder of a negative number is negative in C++, hence the added size and the
        // second remainder: from page 0 with delta -1, (-1 + 3) % 3 gives page 2. The list of
        // pages must not be empty.
        pageIndex = ((pageIndex + delta) % int(pages.size()) + int(pages.size())) % int(pages.size());
    }
    QRect windowedGeometry() const override { return kept; }
    void setWindowedGeometry(const QRect& geometry) override { kept = geometry; }
    void fullViewClosed() override {
        ++closed;
        selectionAtClose = selection;
    }
    QString burstText(int index) const override { return burstTexts.value(index); }
};

// A picture source that answers at once (the default) or when the test says so.
class FakeSource : public PictureSource {
public:
    bool immediate = true;
    QSize natural{6000, 4000};
    QColor colour = Qt::red;
    bool stripes = false; // one-pixel columns of colour and black: any resampling shows
    QStringList failing;  // these paths come with an error
    QList<std::pair<QString, QSize>> requests;
    QList<QStringList> aheads; // the files to decode ahead, with each request
    QStringList quickRequests; // the files asked for quick (a held key skims)
    std::function<std::shared_ptr<Animation>(const QString&)> animationFor;
    int cleared = 0;

    // An error wins over an animation, and an animation over the still picture. A failing path
    // keeps its box and natural size but has a null image.
    ShownPicture pictureFor(const QString& path, QSize box) const {
        ShownPicture picture;
        picture.path = path;
        picture.box = box;
        picture.naturalSize = natural;
        picture.fileSize = 6'500'000;
        if (failing.contains(path)) {
            picture.error = QStringLiteral("Cannot read the JPEG file \"%1\": damaged").arg(path);
            return picture;
        }
        // An animated picture ignores the box and comes at the animation's own screen size. The
        // picture shares the animation with the test, so frames advanced by the view are seen by
        // both.
        if (animationFor)
            if (auto animation = animationFor(path)) {
                picture.animation = animation;
                picture.naturalSize = animation->screenSize();
                picture.image = animation->frame();
                return picture;
            }
        // An empty box asks for the natural size.
        QImage image(box.isEmpty() ? natural : fittedSize(natural, box), QImage::Format_RGB32);
        image.fill(colour);
        if (stripes)
            for (int y = 0; y < image.height(); ++y)
                for (int x = 1; x < image.width(); x += 2)
                    image.setPixel(x, y, qRgb(0, 0, 0));
        picture.image = image;
        return picture;
    }
    // The request is logged before it is answered, since onReady may ask for the next picture at
    // once; requests and aheads keep matching positions.
    void request(const QString& path, QSize box, const QStringList& ahead) override {
        requests.append({path, box});
        aheads.append(ahead);
        if (immediate && onReady)
            onReady(pictureFor(path, box));
    }
    // Quick requests have a log of their own, so deliver() does not find them.
    void requestQuick(const QString& path, QSize box) override {
        quickRequests.append(path);
        if (immediate && onReady)
            onReady(quickPictureFor(path, box));
    }
    // The stand-in a skim shows: of the natural size's proportions, in another colour.
    ShownPicture quickPictureFor(const QString& path, QSize box) const {
        ShownPicture picture = pictureFor(path, box);
        picture.preliminary = true;
        picture.quick = true;
        // The fill covers the stripes too. On a failing path the image is null and the fill does
        // nothing.
        picture.image.fill(Qt::darkYellow);
        return picture;
    }
    void clear() override { ++cleared; }
    // Delivers the answer to the latest request for path.
    void deliver(const QString& path) {
        // Searches from the newest, so the answer has the box asked for last. The request stays in
        // the log and can be answered again; a path never requested gets no answer.
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->first == path) {
                onReady(pictureFor(path, it->second));
                return;
            }
    }
};

// An animation of coloured frames.
class FakeAnimation : public Animation {
public:
    FakeAnimation(int frames, int plays) : FFrames(frames), FPlays(plays) {}
    QSize screenSize() const override { return {40, 30}; }
    // On the last frame this returns false and leaves the index alone: with three frames it
    // succeeds for 1 and 2, then fails until rewind().
    bool nextFrame() override {
        if (FIndex + 1 >= FFrames)
            return false;
        ++FIndex;
        ++composed;
        return true;
    }
    // Goes to just before the first frame, so nextFrame() must follow before frame() has a valid
    // hue again.
    void rewind() override { FIndex = -1; }
    int frameIndex() const override { return FIndex; }
    QImage frame() const override {
        QImage image(screenSize(), QImage::Format_ARGB32_Premultiplied);
        // Hues go up in steps of 60, so frames six apart look the same.
        image.fill(QColor::fromHsv(FIndex * 60 % 360, 255, 255));
        return image;
    }
    int frameDelayMs() const override { return delayMs; }
    int plays() const override { return FPlays; }
    int composed = 1; // the source composes the first frame
    int delayMs = 50;

private:
    int FFrames;
    int FPlays;
    int FIndex = 0;
};

} // namespace quillo::fullview::test
