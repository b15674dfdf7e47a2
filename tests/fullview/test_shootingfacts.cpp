/*
 * Checks how an exposure time and a whole set of camera facts are put into words. Both suites run
 * rows of input and expected text; most rows of the second start from one complete set and pass it
 * through a small change. Facts that are missing, zero or not a number must vanish together with
 * their separator, so the expected texts also fix the order and the joining.
 */
#include "fullview/shootingfacts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace quillo::fullview {
namespace {

struct ExposureCase {
    double seconds;
    const char* text;
};

class ExposureTime : public testing::TestWithParam<ExposureCase> {};

TEST_P(ExposureTime, AsPhotographersWriteIt) {
    EXPECT_EQ(exposureTimeText(GetParam().seconds).toStdString(), GetParam().text);
}

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Below 0.3 s the time is one over the rounded reciprocal: 0.0333 gives 30.03 and so 1/30, and
// 0.29 gives 3.45 and so 1/3. From 0.3 s on it is a decimal with one place, where a zero is
// dropped: 2.96 rounds to 3.0 and reads "3 s".
INSTANTIATE_TEST_SUITE_P(
    Times, ExposureTime,
    testing::Values(ExposureCase{1.0 / 8000, "1/8000 s"}, ExposureCase{1.0 / 4000, "1/4000 s"},
                    ExposureCase{0.0008, "1/1250 s"}, ExposureCase{1.0 / 250, "1/250 s"},
                    ExposureCase{1.0 / 60, "1/60 s"}, ExposureCase{0.0333, "1/30 s"},
                    ExposureCase{0.125, "1/8 s"}, ExposureCase{0.25, "1/4 s"}, ExposureCase{0.29, "1/3 s"},
                    ExposureCase{0.3, "0.3 s"}, ExposureCase{1.0 / 3, "0.3 s"}, ExposureCase{0.5, "0.5 s"},
                    ExposureCase{1.0, "1 s"}, ExposureCase{1.3, "1.3 s"}, ExposureCase{1.6667, "1.7 s"},
                    ExposureCase{2.0, "2 s"}, ExposureCase{2.96, "3 s"}, ExposureCase{15, "15 s"},
                    ExposureCase{30, "30 s"},
                    // Odd rationals: 0/0, n/0, 0/n and negatives say nothing.
                    ExposureCase{kNaN, ""}, ExposureCase{kInf, ""}, ExposureCase{0.0, ""},
                    ExposureCase{-0.01, ""}));

struct FactsCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string name;
    pictures::CaptureFacts facts;
    const char* text;
};

// Every fact is set. The make adds no text of its own beside the model, and the equal focal
// lengths give no equivalent; the bias of 2/3 reads +0.7.
pictures::CaptureFacts full() {
    pictures::CaptureFacts f;
    f.make = QStringLiteral("Canon");
    f.model = QStringLiteral("Canon EOS R5");
    f.exposureTime = 1.0 / 250;
    f.fNumber = 2.8;
    f.iso = 400;
    f.focalLength = 85;
    f.focalLength35 = 85;
    f.exposureBias = 2.0 / 3;
    f.flashFired = true;
    f.lens = QStringLiteral("RF85mm F1.2 L USM");
    return f;
}

// Changes a fresh copy, so rows cannot affect each other. The function must take its argument by
// reference, or the change would be lost.
template <typename Change> pictures::CaptureFacts with(Change change) {
    pictures::CaptureFacts f = full();
    change(f);
    return f;
}

class Facts : public testing::TestWithParam<FactsCase> {};

TEST_P(Facts, Wording) {
    EXPECT_EQ(shootingFactsText(GetParam().facts).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Band, Facts,
    testing::Values(
        FactsCase{
            "all", full(),
            "1/250 s · f/2.8 · ISO 400 · 85 mm · +0.7 EV · flash fired · Canon EOS R5 · RF85mm F1.2 L USM"},
        FactsCase{"none", {}, ""},
        FactsCase{"crop_sensor_equivalent", with([](auto& f) {
                      // The two lengths differ now, which brings in the equivalent in brackets.
                      f.focalLength = 24;
                      f.focalLength35 = 36;
                  }),
                  "1/250 s · f/2.8 · ISO 400 · 24 mm (36 mm eq.) · +0.7 EV · flash fired · Canon EOS R5 · "
                  "RF85mm F1.2 L USM"},
        FactsCase{"phone", with([](auto& f) {
                      // Clears the complete set, so only the facts assigned below remain.
                      f = {};
                      f.exposureTime = 1.0 / 120;
                      f.fNumber = 1.8;
                      f.iso = 50;
                      f.focalLength = 4.25;
                      f.focalLength35 = 26;
                      // A bias of zero and a flash that did not fire are known facts, yet neither
                      // is mentioned.
                      f.exposureBias = 0;
                      f.flashFired = false;
                      f.model = QStringLiteral("  Pixel 7 ");
                  }),
                  "1/120 s · f/1.8 · ISO 50 · 4.3 mm (26 mm eq.) · Pixel 7"},
        FactsCase{"whole_f_number_and_minus_bias", with([](auto& f) {
                      f = {};
                      f.fNumber = 8;
                      f.exposureBias = -4.0 / 3;
                  }),
                  "f/8 · -1.3 EV"},
        FactsCase{"zero_and_nan_values", with([](auto& f) {
                      f = {};
                      f.exposureTime = kNaN;
                      f.fNumber = 0;
                      f.iso = 0;
                      f.focalLength = kNaN;
                      f.focalLength35 = 0;
                      f.exposureBias = kNaN;
                  }),
                  ""},
        FactsCase{"equivalent_only", with([](auto& f) {
                      f = {};
                      // Without a real focal length the equivalent stands alone, without brackets.
                      f.focalLength35 = 50;
                  }),
                  "50 mm eq."},
        FactsCase{"lens_placeholder", with([](auto& f) {
                      f = {};
                      f.model = QStringLiteral("ILCE-7M3");
                      // A lens name made of dashes counts as no lens.
                      f.lens = QStringLiteral("----");
                  }),
                  "ILCE-7M3"}),
    [](const testing::TestParamInfo<FactsCase>& info) { return info.param.name; });

} // namespace
} // namespace quillo::fullview
