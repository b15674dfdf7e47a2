#pragma once

#include "fullview/picturesource.h"
#include "pictures/capturefacts.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QThreadPool>

#include <list>
#include <memory>

namespace quillo::pipeline {
class Pipeline;
struct Delivery;
struct Request;
} // namespace quillo::pipeline

namespace quillo::fullview {

// What the band says of a file besides its picture: its size in bytes, when it was taken
// (EXIF DateTimeOriginal, else the file's modification time) and the shot's facts. Reads the
// file; for worker threads.
struct FileFacts {
    qint64 size = -1;
    QDateTime taken;
    pictures::CaptureFacts capture;
};
FileFacts readFileFacts(const QString& path);

// The full view's pictures from a decode pipeline of its own (its own cache, budget and decodes
// ahead, so the main window's preview and the full view never evict each other's pictures),
// fitted inside the box and never enlarged. GIF files are played: they are opened here as
// animations on a worker, their first frame composed there. The facts of each file are read on a
// worker too and come with its picture (a second answer when they come later).
class PipelineSource : public QObject, public PictureSource {
    Q_OBJECT
public:
    explicit PipelineSource(QObject* parent = nullptr);
    ~PipelineSource() override;

    void request(const QString& path, QSize box, const QStringList& ahead) override;
    // The file's embedded preview or a reduced decode, through the pipeline's quick requests; GIFs
    // too (their first frame), played once asked for in full.
    void requestQuick(const QString& path, QSize box) override;
    void clear() override;

    void setDecodeAhead(bool on);
    bool decodeAhead() const { return FDecodeAhead; }
    pipeline::Pipeline& picturePipeline() { return *FPipeline; }
    // Waits until no decode runs and every answer has been handed over (tests, benchmarks).
    void waitForIdle();

private:
    void delivered(const pipeline::Delivery& delivery);
    void want(const QString& path, QSize box);
    pipeline::Request pipelineRequest(const QString& path, QSize box) const;
    void answer(ShownPicture picture);
    void startAnimation(const QString& path, bool wanted);
    void animationReady(const QString& path, const ShownPicture& picture);
    void startFacts(const QString& path);
    void factsReady(const QString& path, const FileFacts& facts);

    pipeline::Pipeline* FPipeline = nullptr;
    QThreadPool FPool; // animations and facts
    bool FDecodeAhead = true;
    QString FWanted;
    QSize FWantedBox;
    ShownPicture FLast; // the last answer for the wanted file (answered again with its facts)
    bool FAnswered = false;
    QHash<QString, FileFacts> FFacts;
    QSet<QString> FFactsRunning;
    std::list<ShownPicture> FAnimations; // the last few opened, most recent first
    QSet<QString> FAnimationsRunning;
};

} // namespace quillo::fullview
