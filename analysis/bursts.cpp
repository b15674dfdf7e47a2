/*
 * Sorts pictures into bursts by camera and capture time, then ranks the frames inside each burst
 * by score. groupBursts fills one BurstMember per picture, at the picture's own list index.
 * rankBursts writes rank, pick and candidate into that same grouping, so it must run second, with
 * scores under the same indices. burstBandText turns one member into text, and burstGapFromText
 * yields a gap in seconds that groupBursts can take.
 */
#include "analysis/bursts.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quillo::analysis {

BurstGrouping groupBursts(const std::vector<BurstInput>& pictures, double gapSeconds) {
    BurstGrouping grouping;
    grouping.members.resize(pictures.size());
    // Written as a negation so that a NaN gap also ends here; members already has its full size,
    // with each picture in no burst.
    if (!(gapSeconds > 0))
        return grouping;
    const qint64 gapMs = std::llround(gapSeconds * 1000.0);

    // Each camera's timed pictures in capture order (list order on a tie).
    QHash<QString, std::vector<std::size_t>> byCamera;
    for (std::size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i].takenMs)
            byCamera[pictures[i].camera].push_back(i);
    std::vector<std::vector<std::size_t>> bursts;
    for (std::vector<std::size_t>& shots : byCamera) {
        std::stable_sort(shots.begin(), shots.end(), [&](std::size_t a, std::size_t b) {
            return *pictures[a].takenMs < *pictures[b].takenMs;
        });
        std::size_t start = 0;
        // k runs one past the last shot so that the final run is closed too. With a gap of 1000
        // ms, times 0, 800, 1700 and 5000 close a burst of three at k = 3; the lone shot left at k
        // = 4 is dropped.
        for (std::size_t k = 1; k <= shots.size(); ++k) {
            if (k < shots.size() && *pictures[shots[k]].takenMs - *pictures[shots[k - 1]].takenMs <= gapMs)
                continue;
            if (k - start >= 2)
                bursts.emplace_back(shots.begin() + std::ptrdiff_t(start), shots.begin() + std::ptrdiff_t(k));
            start = k;
        }
    }
    // Numbered by where each burst first appears in the list.
    auto firstListed = [](const std::vector<std::size_t>& burst) {
        return *std::min_element(burst.begin(), burst.end());
    };
    // QHash iterates in no fixed order, so without this sort the burst numbers could change
    // between runs. No picture is in two bursts, so there are no ties.
    std::sort(bursts.begin(), bursts.end(),
              [&](const auto& a, const auto& b) { return firstListed(a) < firstListed(b); });
    for (std::size_t b = 0; b < bursts.size(); ++b)
        for (std::size_t f = 0; f < bursts[b].size(); ++f) {
            BurstMember& member = grouping.members[bursts[b][f]];
            member.burst = int(b) + 1;
            member.frame = int(f) + 1;
            member.frames = int(bursts[b].size());
        }
    grouping.burstCount = int(bursts.size());
    return grouping;
}

void rankBursts(BurstGrouping& grouping, const std::vector<std::optional<double>>& scores, double margin) {
    std::vector<std::vector<std::size_t>> bursts(std::size_t(grouping.burstCount));
    for (std::size_t i = 0; i < grouping.members.size(); ++i) {
        BurstMember& member = grouping.members[i];
        member.pick = false;
        member.candidate = false;
        member.rank = 0;
        // Unscored frames stay out of the ranking and keep the rank 0 set above, even when scores
        // is shorter than the list.
        if (member.burst && i < scores.size() && scores[i])
            bursts[std::size_t(*member.burst - 1)].push_back(i);
    }
    for (std::vector<std::size_t>& burst : bursts) {
        if (burst.empty())
            continue;
        // Best first; on a tie the earlier frame.
        std::sort(burst.begin(), burst.end(), [&](std::size_t a, std::size_t b) {
            if (*scores[a] != *scores[b])
                return *scores[a] > *scores[b];
            return grouping.members[a].frame < grouping.members[b].frame;
        });
        for (std::size_t k = 0; k < burst.size(); ++k)
            grouping.members[burst[k]].rank = int(k) + 1;
        grouping.members[burst[0]].pick = true;
        // With a margin of 0.03, scores 10.0 and 9.8 differ by 0.2, within 0.3, so both become
        // candidates; 9.6 would leave neither marked.
        if (burst.size() >= 2 &&
            *scores[burst[0]] - *scores[burst[1]] <= margin * std::abs(*scores[burst[0]])) {
            grouping.members[burst[0]].candidate = true;
            grouping.members[burst[1]].candidate = true;
        }
    }
}

QString burstBandText(const BurstMember& member, int burstCount) {
    if (!member.burst)
        return {};
    QString text = QStringLiteral("burst %1 of %2 · frame %3 of %4")
                       .arg(*member.burst)
                       .arg(burstCount)
                       .arg(member.frame)
                       .arg(member.frames);
    if (member.pick)
        text += QStringLiteral(" · sharpest");
    return text;
}

double burstGapFromText(const QString& text) {
    QString number = text.trimmed();
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double seconds = number.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return kDefaultBurstGapSeconds;
    return std::max(0.0, seconds);
}

} // namespace quillo::analysis
