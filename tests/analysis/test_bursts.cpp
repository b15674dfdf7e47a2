/*
 * Checks how pictures are grouped into bursts, how the frames of a burst are ranked, and the two
 * text helpers for the burst label and the stored gap. Tables of short literals drive the first
 * two: inputsOf turns Shots into BurstInputs, groupBursts forms the grouping, and the members are
 * flattened to one string that a case can spell out. The ranking test has to group first, because
 * rankBursts puts its results into the members of an existing grouping.
 */
#include "analysis/bursts.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillo::analysis {
namespace {

struct Shot {
    const char* camera;
    const char* taken; // ISO 8601 with milliseconds and an offset, or empty for none
};

// Each picture as "burst.frame", or "-" for none.
QStringList placesOf(const BurstGrouping& grouping) {
    // Members are read in the order of the input list, so the n-th word belongs to the n-th shot.
    // The second frame of three in burst 1 gives "1.2/3", which also checks the burst size stored
    // in the member.
    QStringList places;
    for (const BurstMember& member : grouping.members)
        places << (member.burst
                       ? QStringLiteral("%1.%2/%3").arg(*member.burst).arg(member.frame).arg(member.frames)
                       : QStringLiteral("-"));
    return places;
}

std::vector<BurstInput> inputsOf(const std::vector<Shot>& shots) {
    std::vector<BurstInput> inputs;
    for (const Shot& shot : shots) {
        BurstInput input;
        input.camera = QString::fromLatin1(shot.camera);
        // An empty string leaves takenMs as BurstInput initialises it, which is how a case gives a
        // picture no capture time. The pointer itself must not be null, since its first character
        // is read.
        if (*shot.taken) {
            const QDateTime taken = QDateTime::fromString(QString::fromLatin1(shot.taken), Qt::ISODateWithMs);
            // A mistyped time is reported with its text, but the test goes on, because EXPECT does
            // not stop it.
            EXPECT_TRUE(taken.isValid()) << shot.taken;
            // Counted from the epoch, one instant gives one number whatever offset its text
            // carries; the time zone cases rely on this.
            input.takenMs = taken.toMSecsSinceEpoch();
        }
        inputs.push_back(input);
    }
    return inputs;
}

struct GroupingCase {
    const char* name;
    std::vector<Shot> shots;
    // Longest step in seconds between neighbouring frames of a burst, limit included: at 1.0 a
    // step of 1000 ms joins and one of 1001 ms splits.
    double gap;
    const char* places; // space-separated "burst.frame/frames" or "-", in list order
    // A picture left on its own makes no burst, so "- -" goes with 0.
    int bursts;
};

class Grouping : public testing::TestWithParam<GroupingCase> {};

TEST_P(Grouping, FindsTheBurstsOfEachCamera) {
    const GroupingCase& c = GetParam();
    const BurstGrouping grouping = groupBursts(inputsOf(c.shots), c.gap);
    EXPECT_EQ(placesOf(grouping).join(QLatin1Char(' ')).toStdString(), c.places);
    EXPECT_EQ(grouping.burstCount, c.bursts);
}

// The literals are split after each \x1f because a hex escape takes every hex digit that follows
// it: joined up, the "E" or the "0" of the next part would become part of the escape.
constexpr const char* A = "Canon\x1f"
                          "EOS R5\x1f"
                          "012345";
constexpr const char* A2 = "Canon\x1f"
                           "EOS R5\x1f"
                           "999999"; // the same model, another body
constexpr const char* B = "NIKON\x1f"
                          "Z 9\x1f"
                          "77";

// The limit applies to each step, not to the whole burst: four frames 900 ms apart span 2700 ms
// and still form one burst at 1.0, while the fifth, 2300 ms later, stays out. Frame numbers follow
// capture time, so shots at .600, .000 and .300 become frames 3, 1 and 2. Burst numbers follow the
// list instead: the 13:00 burst is number 1 because its first picture is listed first. The last
// argument names each case, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, Grouping,
    testing::Values(
        GroupingCase{"SubSecondGaps",
                     {{A, "2024-05-01T12:00:00.100Z"},
                      {A, "2024-05-01T12:00:00.300Z"},
                      {A, "2024-05-01T12:00:00.950Z"}},
                     1.0,
                     "1.1/3 1.2/3 1.3/3",
                     1},
        GroupingCase{"GapExactlyAtTheLimitJoins",
                     {{A, "2024-05-01T12:00:00.000Z"}, {A, "2024-05-01T12:00:01.000Z"}},
                     1.0,
                     "1.1/2 1.2/2",
                     1},
        GroupingCase{"GapAMillisecondOverTheLimitSplits",
                     {{A, "2024-05-01T12:00:00.000Z"}, {A, "2024-05-01T12:00:01.001Z"}},
                     1.0,
                     "- -",
                     0},
        GroupingCase{"EachFrameCountsFromTheOneBefore",
                     {{A, "2024-05-01T12:00:00.000Z"},
                      {A, "2024-05-01T12:00:00.900Z"},
                      {A, "2024-05-01T12:00:01.800Z"},
                      {A, "2024-05-01T12:00:02.700Z"},
                      {A, "2024-05-01T12:00:05.000Z"}},
                     1.0,
                     "1.1/4 1.2/4 1.3/4 1.4/4 -",
                     1},
        GroupingCase{"TwoCamerasInterleavedMakeTwoBursts",
                     {{A, "2024-05-01T12:00:00.000Z"},
                      {B, "2024-05-01T12:00:00.050Z"},
                      {A, "2024-05-01T12:00:00.300Z"},
                      {B, "2024-05-01T12:00:00.350Z"}},
                     1.0,
                     "1.1/2 2.1/2 1.2/2 2.2/2",
                     2},
        GroupingCase{"TwoBodiesOfOneModelMakeTwoBursts",
                     {{A, "2024-05-01T12:00:00.000Z"}, {A2, "2024-05-01T12:00:00.100Z"}},
                     1.0,
                     "- -",
                     0},
        GroupingCase{
            "PicturesWithoutATimeAreInNoBurst",
            {{A, "2024-05-01T12:00:00.000Z"}, {A, ""}, {A, "2024-05-01T12:00:00.500Z"}, {A, ""}, {A, ""}},
            1.0,
            "1.1/2 - 1.2/2 - -",
            1},
        GroupingCase{"FramesAreCountedInCaptureOrder",
                     {{A, "2024-05-01T12:00:00.600Z"},
                      {A, "2024-05-01T12:00:00.000Z"},
                      {A, "2024-05-01T12:00:00.300Z"}},
                     1.0,
                     "1.3/3 1.1/3 1.2/3",
                     1},
        GroupingCase{"BurstsAreNumberedInListOrder",
                     {{B, "2024-05-01T13:00:00.000Z"},
                      {A, "2024-05-01T12:00:00.000Z"},
                      {A, "2024-05-01T12:00:00.100Z"},
                      {B, "2024-05-01T13:00:00.100Z"}},
                     1.0,
                     "1.1/2 2.1/2 2.2/2 1.2/2",
                     2},
        // 12:00:00.500 at +02:00 and 11:00:00.700 at +01:00 are 200 ms apart; at their clock
        // readings they would be an hour apart.
        GroupingCase{"TimeZonesCompareInstants",
                     {{A, "2024-05-01T12:00:00.500+02:00"}, {A, "2024-05-01T11:00:00.700+01:00"}},
                     1.0,
                     "1.1/2 1.2/2",
                     1},
        GroupingCase{"TheSameClockReadingInTwoZonesIsNoBurst",
                     {{A, "2024-05-01T12:00:00.000+02:00"}, {A, "2024-05-01T12:00:00.100+01:00"}},
                     1.0,
                     "- -",
                     0},
        GroupingCase{
            "AShorterGap", {{A, "2024-05-01T12:00:00.000Z"}, {A, "2024-05-01T12:00:00.600Z"}}, 0.5, "- -", 0},
        GroupingCase{"GapZeroTurnsBurstsOff",
                     {{A, "2024-05-01T12:00:00.000Z"}, {A, "2024-05-01T12:00:00.000Z"}},
                     0.0,
                     "- -",
                     0}),
    [](const testing::TestParamInfo<GroupingCase>& info) { return std::string(info.param.name); });

struct RankCase {
    const char* name;
    // At most four, since the test has only four capture times to hand out; nullopt is a frame
    // without a score.
    std::vector<std::optional<double>> scores; // for frames of one burst, in list order
    const char* marks;                         // per frame: "P" pick, "C" candidate, "PC" both, "." none
    const char* ranks;                         // per frame: 1 the sharpest, 0 unscored
};

class Ranking : public testing::TestWithParam<RankCase> {};

TEST_P(Ranking, PicksTheSharpestAndMarksWhatTheScoreCannotTellApart) {
    const RankCase& c = GetParam();
    std::vector<Shot> shots;
    // All from one camera and 100 ms apart, so a gap of 1.0 puts them into a single burst and only
    // the scores decide the result.
    static const char* const kTimes[] = {"2024-05-01T12:00:00.000Z", "2024-05-01T12:00:00.100Z",
                                         "2024-05-01T12:00:00.200Z", "2024-05-01T12:00:00.300Z"};
    for (std::size_t i = 0; i < c.scores.size(); ++i)
        shots.push_back({A, kTimes[i]});
    BurstGrouping grouping = groupBursts(inputsOf(shots), 1.0);
    // The margin is relative. Against a best score of 14.0, 13.7 is about 2 % lower and counts as
    // too close to call; 13.5 is about 3.6 % lower and does not.
    rankBursts(grouping, c.scores, 0.03);
    QStringList marks, ranks;
    for (const BurstMember& member : grouping.members) {
        // The two flags are independent: a clear winner is "P" alone, while a close contest gives
        // "PC" for the pick and "C" for its rival.
        QString mark = QString(member.pick ? QStringLiteral("P") : QString()) + (member.candidate ? "C" : "");
        marks << (mark.isEmpty() ? QStringLiteral(".") : mark);
        ranks << QString::number(member.rank);
    }
    EXPECT_EQ(marks.join(QLatin1Char(' ')).toStdString(), c.marks);
    EXPECT_EQ(ranks.join(QLatin1Char(' ')).toStdString(), c.ranks);
}

// Equal scores still give distinct ranks, the earlier frame first. An unscored frame keeps rank 0
// and leaves no gap: with no score and 3.0 the ranks are "0 1".
INSTANTIATE_TEST_SUITE_P(
    Cases, Ranking,
    testing::Values(RankCase{"ClearWinner", {10.0, 14.0, 9.0}, ". P .", "2 1 3"},
                    RankCase{"TopTwoWithinTheMargin", {10.0, 14.0, 13.7}, ". PC C", "3 1 2"},
                    RankCase{"TopTwoJustOutsideTheMargin", {10.0, 14.0, 13.5}, ". P .", "3 1 2"},
                    RankCase{"ATieGoesToTheEarlierFrame", {12.0, 12.0}, "PC C", "1 2"},
                    RankCase{"AFrameWithoutAScoreIsNeverPicked", {std::nullopt, 3.0}, ". P", "0 1"},
                    RankCase{"NoScoresNoPick", {std::nullopt, std::nullopt}, ". .", "0 0"}),
    [](const testing::TestParamInfo<RankCase>& info) { return std::string(info.param.name); });

TEST(BurstBandText, SaysWhereThePictureStands) {
    BurstMember member;
    // A member outside any burst gets no text, whatever the total.
    EXPECT_EQ(burstBandText(member, 7), QString());
    member.burst = 3;
    member.frame = 2;
    member.frames = 6;
    EXPECT_EQ(burstBandText(member, 7), QStringLiteral("burst 3 of 7 · frame 2 of 6"));
    member.pick = true;
    EXPECT_EQ(burstBandText(member, 7), QStringLiteral("burst 3 of 7 · frame 2 of 6 · sharpest"));
}

TEST(BurstGap, ReadsTheStoredText) {
    const struct {
        const char* text;
        double seconds;
    } cases[] = {{"", 1.0},   {"0.5", 0.5}, {"0,25", 0.25}, {" 2 ", 2.0}, {"0", 0.0},
                 {"-1", 0.0}, {"abc", 1.0}, {"1.5s", 1.0},  {"nan", 1.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(burstGapFromText(QString::fromLatin1(c.text)), c.seconds) << c.text;
}

} // namespace
} // namespace quillo::analysis
