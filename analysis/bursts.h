#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace quillo::analysis {

// What a picture's file says that bursts are found by.
struct BurstInput {
    QString camera;                // make, model and serial together; pictures of one camera share it
    std::optional<qint64> takenMs; // capture time, ms since the epoch (UTC where the offset is known)
};

// Where one picture stands among the bursts.
struct BurstMember {
    std::optional<int> burst; // 1-based, bursts numbered in list order of their first picture; none
    int frame = 0;            // 1-based place in the burst in capture order (0: in no burst)
    int frames = 0;           // how many frames the burst has (0: in no burst)
    bool pick = false;        // the burst's sharpest frame (set by rankBursts)
    bool candidate = false;   // one of the top two, which the score cannot tell apart (rankBursts)
    int rank = 0;             // 1 = the burst's sharpest, 2 the next ...; 0 without a score (rankBursts)
};

struct BurstGrouping {
    std::vector<BurstMember> members; // one per picture, in list order
    int burstCount = 0;
};

// The most seconds between two frames of a burst when the store has no BurstGap.
inline constexpr double kDefaultBurstGapSeconds = 1.0;

// Groups the pictures, given in list order: pictures of one camera whose capture times are at
// most gapSeconds apart in capture order, each from the one before, form a burst of two or more.
// Two cameras make two bursts even when their frames interleave; a picture without a capture
// time is in no burst; a gap of 0 (or less) finds no bursts at all.
BurstGrouping groupBursts(const std::vector<BurstInput>& pictures, double gapSeconds);

// Ranks each burst's scored frames and marks its pick, its highest score (the earlier frame on a
// tie), and, when the top two
// are within margin of the higher (as a fraction of it), both of them as candidates. scores are in
// list order; a picture without a score (its decode failed) is never picked.
void rankBursts(BurstGrouping& grouping, const std::vector<std::optional<double>>& scores, double margin);

// The full view's band text for a picture: "burst 3 of 7 · frame 2 of 6 · sharpest", the last
// part for the pick only; empty for a picture in no burst.
QString burstBandText(const BurstMember& member, int burstCount);

// The store's BurstGap text as seconds: a decimal number ("0.5", also "0,5"); absent, empty or
// not a number gives the default, a negative number 0 (off).
double burstGapFromText(const QString& text);

} // namespace quillo::analysis
