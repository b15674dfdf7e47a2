#pragma once

#include "fullview/picturesource.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <list>
#include <memory>

namespace quillo::fullview {

// Decodes one file for the full view, on whatever thread calls it: upright where the file says
// so, fitted into box (device pixels; empty: natural size) with an area-averaging filter, after a
// JPEG decode at the DCT scale nearest above the size. A GIF comes as an animation with its first
// frame composed. Errors come back in ShownPicture::error, naming the file; nothing is thrown.
ShownPicture decodeForView(const QString& path, QSize box);

// The full view's picture source until the decode pipeline serves it: decodes on worker threads,
// keeps the last few pictures, and (unless decode-ahead is off) decodes the files the view says
// come next while the user looks at the current one. The latest request wins: work for files no
// longer wanted is dropped before it starts.
class DecodingSource : public QObject, public PictureSource {
    Q_OBJECT
public:
    explicit DecodingSource(QObject* parent = nullptr);
    ~DecodingSource() override;

    void request(const QString& path, QSize box) override;
    void prefetch(const QStringList& paths, QSize box) override;
    void clear() override;

    void setDecodeAhead(bool on) { FDecodeAhead = on; }
    bool decodeAhead() const { return FDecodeAhead; }
    // Pictures kept (decoded ahead or shown before).
    void setCacheSize(int pictures) { FCacheSize = pictures; }
    // Waits until no decode runs (tests, benchmarks, shutdown).
    void waitForIdle();

private:
    struct Key {
        QString path;
        QSize box;
        friend bool operator==(const Key&, const Key&) = default;
    };
    friend size_t qHash(const Key& key, size_t seed) {
        return qHashMulti(seed, key.path, key.box.width(), key.box.height());
    }

    void start(const Key& key);
    void finished(const Key& key, const ShownPicture& picture);
    bool stillWanted(const Key& key) const;
    const ShownPicture* cached(const Key& key);
    void remember(const Key& key, const ShownPicture& picture);

    QThreadPool FPool;
    bool FDecodeAhead = true;
    int FCacheSize = 5;
    Key FWanted;
    QList<Key> FAhead;
    QSet<Key> FRunning;
    std::list<std::pair<Key, ShownPicture>> FCache; // most recently used first
    // What is wanted now, read by workers before they start, so that work no longer wanted is
    // dropped.
    mutable QMutex FWishLock;
    QSet<Key> FWish;
};

} // namespace quillo::fullview
