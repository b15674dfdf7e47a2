#pragma once

#include "fullview/picturesource.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace quillo::pipeline {
class Pipeline;
struct Delivery;
} // namespace quillo::pipeline

namespace quillo::fullview {

// One picture the compare view wants: a file fitted inside a box (device pixels), or at its full
// size when the box is empty.
struct FrameRequest {
    QString path;
    QSize box;
    friend bool operator==(const FrameRequest&, const FrameRequest&) = default;
};

// Where the compare view gets its pictures, several at once, never on the GUI thread's time.
// want() names everything wanted now, most urgent first; each request is answered through
// onReady on the GUI thread (a ShownPicture whose box is the request's; at once, before want
// returns, when the picture is at hand), once for as long as it stays wanted: a request dropped
// from the list and wanted again later is answered again. A preliminary picture may come first.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The frames of the set on show, in order (so neighbours decode side by side).
    virtual void setFrames(const QStringList& paths) = 0;
    virtual void want(const QList<FrameRequest>& requests) = 0;
    // Forget what was decoded at full size (the view leaves 100 % behind it) or everything.
    virtual void clearFull() = 0;
    virtual void clear() = 0;

    std::function<void(const ShownPicture&)> onReady;
};

// The compare view's pictures from decode pipelines of its own, in lanes: frame i of the set
// goes to lane i % kLanes, so four neighbouring frames (the most that show at once) always decode
// side by side, each lane one picture at a time. Each lane has one pipeline for the fitted
// pictures (its frames decoded ahead within its budget) and one for full-size pictures.
class PipelineFrameSource : public QObject, public FrameSource {
    Q_OBJECT
public:
    static constexpr int kLanes = 4;

    explicit PipelineFrameSource(QObject* parent = nullptr);
    ~PipelineFrameSource() override;

    void setFrames(const QStringList& paths) override;
    void want(const QList<FrameRequest>& requests) override;
    void clearFull() override;
    void clear() override;

    // Waits until no decode runs and every answer has been handed over (tests, benchmarks).
    void waitForIdle();
    bool busy() const;

private:
    struct Channel {
        pipeline::Pipeline* pipeline = nullptr;
        QList<FrameRequest> pending;          // wanted, not answered yet, most urgent first
        std::optional<FrameRequest> inFlight; // what the pipeline was last asked for
    };
    Channel& channelFor(const FrameRequest& request);
    void kick(Channel& channel);
    void delivered(Channel& channel, const pipeline::Delivery& delivery);

    QStringList FFrames;
    std::array<Channel, kLanes> FFit;
    std::array<Channel, kLanes> FFull;
    QList<FrameRequest> FWanted;
    QList<FrameRequest> FAnswered;
};

} // namespace quillo::fullview
