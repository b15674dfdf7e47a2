#pragma once

#include "analysis/bursts.h"
#include "platform/fileidentity.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillo {

namespace store {
class RegIniFile;
}
namespace pictures {
class DecodeMemory;
}

// Under the base key: the most seconds between two frames of a burst, as decimal text; 1 when
// absent, 0 turns bursts off.
inline constexpr const char* kBurstGap = "BurstGap";
double storedBurstGap(const store::RegIniFile& ini);

// What `quillo --bursts` finds of one picture.
struct BurstLine {
    QString name;
    std::optional<int> burst;    // 1-based in list order
    std::optional<double> score; // none when the picture could not be decoded
    bool pick = false;
    QString error; // why it could not be decoded
};

// The sharpness of a picture file from a decode at about half its size (a JPEG at DCT scale 1/2;
// other kinds as their decoder gives them, averaged down by the score). Raises PictureError
// naming the file when it cannot be decoded. Thread-safe.
double sharpnessOfFile(const QString& path);
// The picture that score is computed from (a JPEG's brightness alone); null when cancel turned
// true on the way. With memory, the decode takes its share of that budget, waiting while the
// others hold it.
QImage scoredPicture(const QString& path, const std::atomic<bool>* cancel = nullptr,
                     pictures::DecodeMemory* memory = nullptr);

// The folder's pictures as the main window lists them (the default masks, its order), grouped into
// bursts and scored, on threads workers at once (0: one per core). Raises FileError naming the
// folder when it cannot be listed.
std::vector<BurstLine> scanBursts(const QString& folder, double gapSeconds, int threads = 0);

// `quillo --bursts FOLDER`: one line per picture, NAME TAB BURST TAB SCORE TAB PICK (BURST "-"
// outside any burst, SCORE "-" for a picture that cannot be decoded, PICK "*" for each burst's
// sharpest). Reads BurstGap from the user's store. Returns the exit code: 0, or 2 with a message
// on err when the folder or the store cannot be read.
int printBursts(const QString& folder, std::FILE* out, std::FILE* err);

// Scores computed from the pictures the pipeline decodes anyway, kept by the identity of the
// file they were decoded from, so a changed file is scored again. Thread-safe; bounded.
class SharpnessCache {
public:
    explicit SharpnessCache(qsizetype most = 20000) : FMost(most) {}
    // The score of this decode of the file: the cached one for the same identity, else computed
    // from image and kept.
    double score(const platform::FileIdentity& identity, const QImage& image);
    std::optional<double> find(const platform::FileIdentity& identity) const;

private:
    mutable std::mutex FMutex;
    QHash<QByteArray, double> FScores;
    qsizetype FMost;
};

// Finds a folder's bursts from its files' headers on worker threads while the window goes on:
// scan() returns at once, and grouped() comes on the GUI thread when every file's capture facts
// are read. A new scan drops the one running. Scores given later (from decoded pictures) rank
// each burst and move its pick; ranked() tells. A file unchanged since the scan before (the same
// name and identity) keeps its capture facts, unread, and its score, so the re-read after a send
// costs a stat per file.
class BurstScanner : public QObject {
    Q_OBJECT
public:
    explicit BurstScanner(QObject* parent = nullptr);
    // Drops the scan running and waits for its workers.
    ~BurstScanner() override;

    void setGap(double seconds); // takes effect with the next scan
    void scan(const QString& folder, const QStringList& names);
    void cancel();
    bool busy() const;

    // The latest finished scan: its folder, its names in list order and their grouping.
    const QString& folder() const { return FFolder; }
    const QStringList& names() const { return FNames; }
    const analysis::BurstGrouping& grouping() const { return FGrouping; }
    // Where a file of the latest scan stands; a member of no burst for one it does not know.
    analysis::BurstMember memberOf(const QString& name) const;
    // The band's text for a file of the latest scan.
    QString bandText(const QString& name) const;

    // The sharpness of a file of the latest scan, from its decoded picture.
    void setScore(const QString& name, double score);
    // Several at once: one ranking, one ranked().
    void setScores(const QList<QPair<QString, double>>& scores);
    std::optional<double> scoreOf(const QString& name) const;
    // The members of burst (1-based) as positions in names(), in list order.
    const std::vector<qsizetype>& membersOfBurst(int burst) const;

signals:
    void started(); // scan() dropped what the scanner knew of the last folder's files
    void grouped();
    void ranked();

private:
    struct Scan;
    struct Known;
    void finished(const std::shared_ptr<Scan>& scan);

    QThreadPool FPool;
    std::shared_ptr<Scan> FRunning;
    double FGap = analysis::kDefaultBurstGapSeconds;
    QString FFolder;
    QStringList FNames;
    QHash<QString, qsizetype> FIndex;
    analysis::BurstGrouping FGrouping;
    std::vector<std::vector<qsizetype>> FBursts; // FBursts[b - 1]: burst b's members
    std::vector<std::optional<double>> FScores;
    std::shared_ptr<const Known> FKnown; // the latest scan's files: identity, facts, score
};

// Scores the members of each burst the scanner finds, from their pictures decoded at about half
// size (scoredPicture) on worker threads below the window's and the previews' priority, and hands
// the scores to the scanner in batches. Scores are kept by the file's identity, so a burst seen
// before is not decoded again. A new scan drops the scoring of the last one.
class BurstScorer : public QObject {
    Q_OBJECT
public:
    explicit BurstScorer(BurstScanner& scanner, QObject* parent = nullptr);
    // Drops the scoring and waits for its workers.
    ~BurstScorer() override;

    void cancel();
    // True while members of the latest grouping wait for their scores.
    bool busy() const { return FRunning != nullptr; }
    const SharpnessCache& cache() const { return FCache; }

private:
    struct Job;
    void start();
    void deliver(const std::shared_ptr<Job>& job);

    BurstScanner& FScanner;
    SharpnessCache FCache;
    QThreadPool FPool;
    std::shared_ptr<Job> FRunning;
};

} // namespace quillo
