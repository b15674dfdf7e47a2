// What a person sees: the control is drawn into its parent, whose green background shows
// wherever the control leaves it.
#include "tests/anigif/testframes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quillo::test {
namespace {

using anigif::TAniGif;

// Frames are built from letters with frameOf's delay of 0 and go in through AdoptFrames, so no GIF
// data is decoded and the result depends on pixels and masks alone.
TAniGif::Frames twoFrames(std::initializer_list<const char*> first,
                          std::initializer_list<const char*> second) {
    TAniGif::Frames frames;
    frames.push_back(frameOf(first));
    frames.push_back(frameOf(second));
    return frames;
}

// act works on a freshly shown 4 x 2 Scene; seen is what the green parent then shows, rows joined
// by "|".
struct Case {
    const char* name;
    std::function<void(Scene&)> act;
    std::string seen;
};

const Case kCases[] = {
    {"nothing loaded: the parent shows", [](Scene&) {}, "GGGG|GGGG"},
    {"frame 0 shows at once",
     [](Scene& s) {
         s.gif->AdoptFrames(twoFrames({"RRB.", "RRB."}, {"KKKK", "KKKK"}), nullptr, false);
     },
     "RRBG|RRBG"},
    {"without disposal the previous frame stays under transparent pixels",
     [](Scene& s) {
         // The last argument is disposal to background. With false, BB.. over RRRR gives BBRR; the
         // next case passes true and gets BBGG.
         s.gif->AdoptFrames(twoFrames({"RRRR", "RRRR"}, {"BB..", "BB.."}), nullptr, false);
         s.gif->SetStep(1);
     },
     "BBRR|BBRR"},
    {"with disposal to background the parent shows under transparent pixels",
     [](Scene& s) {
         s.gif->AdoptFrames(twoFrames({"RRRR", "RRRR"}, {"BB..", "BB.."}), nullptr, true);
         s.gif->SetStep(1);
     },
     "BBGG|BBGG"},
    {"a new GIF's first frame is drawn over the old picture",
     [](Scene& s) {
         s.gif->AdoptFrames(twoFrames({"RRRR", "RRRR"}, {"KKKK", "KKKK"}), nullptr, false);
         s.gif->AdoptFrames(twoFrames({"..BB", "WW.."}, {"KKKK", "KKKK"}), nullptr, false);
     },
     "RRBB|WWRR"},
    {"a resize shows the current frame alone, scaled to the whole control",
     [](Scene& s) {
         // The second frame is 2 x 2, so at 8 x 4 each of its pixels covers 4 x 2: B. becomes
         // BBBBGGGG twice. Its hole shows green, not frame 0's red, because the resize drops what
         // was drawn before.
         s.gif->AdoptFrames(twoFrames({"RRRR", "RRRR"}, {"B.", "WK"}), nullptr, false);
         s.gif->SetStep(1);
         s.gif->resize(4, 2); // unchanged size: no repaint
         // The parent has to grow as well, since a child widget is clipped to its parent.
         s.parent.resize(8, 4);
         s.gif->resize(8, 4);
     },
     "BBBBGGGG|BBBBGGGG|WWWWKKKK|WWWWKKKK"},
    {"a hidden control shown again starts from the current frame alone",
     [](Scene& s) {
         s.gif->AdoptFrames(twoFrames({"RRRR", "RRRR"}, {"BB..", "BB.."}), nullptr, false);
         s.gif->SetVisible(false);
         // The step is taken while hidden. Without the hiding, these frames would give BBRR, as in
         // the case without disposal.
         s.gif->SetStep(1);
         s.gif->SetVisible(true);
     },
     "BBGG|BBGG"},
};

TEST(AniGifPaint, WhatTheControlShows) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.act(scene);
        EXPECT_EQ(scene.seen(), c.seen);
    }
}

} // namespace
} // namespace quillo::test
