// The browser-style composition (TGifPlayback) against files built by the test GIF writer: every
// rule where a viewer's frames differ from the decoder's own, each frame given as a small picture
// of characters, and every file played both ways (staged and straight onto the canvas).
#include "anigif/gifplayback.h"
#include "tests/support/gifbuilder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <map>
#include <string>
#include <vector>

using namespace quillo::gif;
using namespace quillo::test;

namespace {

// Global colours '0'..'7', local colours 'A'..'D'; '.' is a transparent pixel.
const Palette kGlobal = {qRgb(200, 10, 10),  qRgb(10, 200, 10),  qRgb(10, 10, 200),   qRgb(200, 200, 10),
                         qRgb(10, 200, 200), qRgb(200, 10, 200), qRgb(120, 120, 120), qRgb(250, 250, 250)};
// None of these equals a global colour or black, so each colour in a frame leads back to one
// character only.
const Palette kLocal = {qRgb(1, 2, 3), qRgb(40, 50, 60), qRgb(70, 80, 90), qRgb(100, 110, 120)};

// Characters outside '0' to '7', 'A' to 'D', '.' and 'k' must not be passed: the last line would
// index beyond the table.
QRgb colourOf(char c) {
    // Zero has alpha 0, while 'k' below is black with alpha 255. The alpha alone tells a clear
    // pixel from a black one.
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'D')
        return kLocal[std::size_t(c - 'A')];
    if (c == 'k')
        return qRgb(0, 0, 0);
    return kGlobal[std::size_t(c - '0')];
}

// A frame as rows of characters separated by '/'.
std::string describe(const QImage& frame) {
    // A 2 x 2 frame comes out as "01/23": rows from the top, with no slash at the end.
    std::string out;
    for (int y = 0; y < frame.height(); ++y) {
        if (y > 0)
            out += '/';
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            // Stays when the pixel has none of the known colours, so a wrong colour is visible in
            // the failed comparison and is not taken for a neighbour.
            char c = '?';
            // A pixel that is not fully opaque can match only '.', and then only if it is zero in
            // all channels.
            for (char candidate : std::string(".01234567ABCDk"))
                if (colourOf(candidate) == p && (qAlpha(p) == 255 || candidate == '.'))
                    c = candidate;
            out += c;
        }
    }
    return out;
}

// picture(1, 1, 2, "01/23") gives the indices 0, 1, 2, 3 and, from four pixels at width 2, a
// height of 2.
Image picture(int left, int top, int width, const std::string& rows) {
    // rows: indices as hex digits, '/' between rows.
    Image im{left, top, width, 0};
    for (char c : rows) {
        if (c == '/')
            continue;
        im.pixels.push_back(static_cast<std::uint8_t>(c >= 'a' ? c - 'a' + 10 : c - '0'));
    }
    // The slashes are only for the reader: the height comes from the number of pixels, so each row
    // has to have exactly width digits.
    im.height = static_cast<int>(im.pixels.size()) / width;
    return im;
}

// The image is taken by value and returned, so this wraps around picture inside a case, as the two
// helpers below do.
Image withLocal(Image im) {
    im.local = kLocal;
    return im;
}

// An image of the given size whose code data is exactly these codes (minimum code size 2).
Image withCodes(Image im, const std::vector<int>& codes) {
    // With this size, code 4 clears the table, 5 ends the image, and the first string the decoder
    // adds is 6.
    im.minimumCodeSize = 2;
    im.codeData = subBlocks(packCodes(codes, 2).bytes);
    return im;
}

// The pixels stay in the order of the screen's rows. A case can therefore expect the same rows as
// without interlacing.
Image interlaced(Image im) {
    im.interlaced = true;
    return im;
}

// Three lists of equal length, with one entry in each for every frame.
struct Played {
    std::vector<std::string> frames;
    std::vector<int> delays;
    std::vector<bool> transparent;
};

// Plays to the end and records each frame as text, so that cases can be compared as strings. The
// loop also checks what must hold at every step, whichever file is played.
Played play(const QByteArray& data, bool direct) {
    TGifPlayback playback(data);
    // Set before the first NextFrame, so that all the frames are composed the same way.
    playback.FDirectDecode = direct;
    Played out;
    while (playback.NextFrame()) {
        // The index counts from 0 and so equals the number of frames recorded before this one.
        EXPECT_EQ(playback.FrameIndex(), int(out.frames.size()));
        EXPECT_EQ(playback.Frame().format(), QImage::Format_ARGB32_Premultiplied);
        // Turned into text at once, since the next call composes a new frame.
        out.frames.push_back(describe(playback.Frame()));
        out.delays.push_back(playback.FrameDelay());
        out.transparent.push_back(playback.FrameHasTransparency());
    }
    // By now the end has been reached, so the count must be known and equal to the frames seen.
    EXPECT_EQ(playback.FrameCount(), int(out.frames.size()));
    EXPECT_FALSE(playback.NextFrame()) << "an ended animation stays ended until Rewind";
    return out;
}

// The frames expected, in order; a missing or an extra frame fails just as a wrong pixel does.
struct Case {
    const char* name;
    QByteArray gif;
    std::vector<std::string> frames;
};

// Index 6 is the background colour. No expected frame on this screen contains a 6, so painting the
// background anywhere would be noticed.
GifBuilder screen4x3() {
    // The builder is a temporary that dies at the end of this statement, so its contents are moved
    // into the returned object.
    return std::move(GifBuilder().screen(4, 3, kGlobal, 6));
}

} // namespace

// Each case is a small GIF built in memory along with the frames a viewer should see. Many of the
// files have no trailer: reaching the end of the data ends the animation just as a trailer does.
TEST(GifPlayback, ComposesAsBrowsersShowIt) {
    // Two cases are worth tracing. In the clipping case a 3 x 3 image lies at (2, 1) on a 4 x 3
    // screen, so only columns 2 and 3 of rows 1 and 2 remain, "12" and "45"; the image at (5, 5)
    // is wholly outside and still counts as a frame. In the last-string case the codes 4, 0, 1, 6,
    // 5 mean clear, 0, 1, then string 6, which is "0 1", and end: four pixels 0 1 0 1 for a row of
    // three, shown as "010".
    const std::vector<Case> cases = {
        {"the canvas starts transparent and the background colour is never painted",
         screen4x3().image(picture(1, 1, 2, "01/23")).trailer().bytes(),
         {"..../.01./.23."}},
        {"a transparent pixel leaves what is below",
         screen4x3()
             .image(picture(0, 0, 4, "0000/0000/0000"))
             .graphicControl({0, true, 1})
             .image(picture(0, 0, 4, "1212/1111/3131"))
             .bytes(),
         {"0000/0000/0000", "0202/0000/3030"}},
        {"a transparent pixel of the first image is transparent on the screen",
         screen4x3().graphicControl({1, true, 2}).image(picture(0, 0, 4, "0120/2222/3333")).bytes(),
         {"01.0/..../3333"}},
        {"disposal 2 clears the image's own rectangle after it is shown",
         screen4x3()
             .image(picture(0, 0, 4, "0000/0000/0000"))
             .graphicControl({2})
             .image(picture(1, 0, 2, "11/11"))
             .image(picture(3, 2, 1, "3"))
             .bytes(),
         {"0000/0000/0000", "0110/0110/0000", "0..0/0..0/0003"}},
        {"disposal 3 restores what was there before",
         screen4x3()
             .image(picture(0, 0, 4, "0000/0000/0000"))
             .graphicControl({3})
             .image(picture(1, 0, 2, "11/11"))
             .image(picture(3, 2, 1, "3"))
             .bytes(),
         {"0000/0000/0000", "0110/0110/0000", "0000/0000/0003"}},
        {"disposal 4 is read as 3",
         screen4x3()
             .image(picture(0, 0, 4, "0000/0000/0000"))
             .graphicControl({4})
             .image(picture(1, 0, 2, "11/11"))
             .image(picture(3, 2, 1, "3"))
             .bytes(),
         {"0000/0000/0000", "0110/0110/0000", "0000/0000/0003"}},
        {"restore-previous on the first frame goes back to transparent",
         screen4x3()
             .graphicControl({3})
             .image(picture(0, 0, 2, "11/11"))
             .image(picture(2, 2, 2, "22"))
             .bytes(),
         {"11../11../....", "..../..../..22"}},
        {"disposal 0 and 1 keep the image; undefined methods (5 to 7) keep it too",
         screen4x3()
             .graphicControl({0})
             .image(picture(0, 0, 1, "1"))
             .graphicControl({1})
             .image(picture(1, 0, 1, "2"))
             .graphicControl({7})
             .image(picture(2, 0, 1, "3"))
             .image(picture(3, 0, 1, "4"))
             .bytes(),
         {"1.../..../....", "12../..../....", "123./..../....", "1234/..../...."}},
        {"a local colour table colours only its own image",
         screen4x3()
             .image(picture(0, 0, 4, "0123/0123/0123"))
             .image(withLocal(picture(1, 1, 2, "01")))
             .image(picture(0, 2, 2, "01"))
             .bytes(),
         {"0123/0123/0123", "0123/0AB3/0123", "0123/0AB3/0123"}},
        {"a graphic control extension applies to the next image only",
         screen4x3()
             .graphicControl({0, true, 1, 30})
             .image(picture(0, 0, 4, "1111/2222/3333"))
             .image(picture(0, 0, 4, "1010/1010/1010"))
             .bytes(),
         {"..../2222/3333", "1010/1010/1010"}},
        {"the trailer ends the animation",
         screen4x3().image(picture(0, 0, 1, "1")).trailer().image(picture(1, 0, 1, "2")).bytes(),
         {"1.../..../...."}},
        {"a byte that starts no block ends the animation",
         screen4x3()
             .image(picture(0, 0, 1, "1"))
             .raw(QByteArray("\x00", 1))
             .image(picture(1, 0, 1, "2"))
             .bytes(),
         {"1.../..../...."}},
        {"comments, plain text and application extensions change nothing",
         screen4x3()
             .comment("hello")
             .loopCount(2)
             .image(picture(0, 0, 1, "1"))
             .plainText("text")
             .extension(0x99, {"odd"})
             .image(picture(1, 0, 1, "2"))
             .bytes(),
         {"1.../..../....", "12../..../...."}},
        {"images are clipped to the screen",
         screen4x3().image(picture(2, 1, 3, "123/456/701")).image(picture(5, 5, 1, "1")).bytes(),
         {"..../..12/..45", "..../..12/..45"}},
        {"an interlaced image lands on the same rows",
         screen4x3()
             .image(interlaced(picture(0, 0, 1, "0/1/2")))
             .image(interlaced(picture(1, 0, 1, "3/4/5")))
             .bytes(),
         {"0.../1.../2...", "03../14../25.."}},
        {"full-width interlaced images, transparent on the clear canvas and over a frame",
         GifBuilder()
             .screen(2, 5, kGlobal, 6)
             .graphicControl({0, true, 7})
             .image(interlaced(picture(0, 0, 2, "71/23/45/67/17")))
             .graphicControl({0, true, 0})
             .image(interlaced(picture(0, 0, 2, "00/11/00/22/00")))
             .image(interlaced(picture(0, 1, 2, "33/44/55")))
             .bytes(),
         {".1/23/45/6./1.", ".1/11/45/22/1.", ".1/33/44/55/1."}},
        {"a full-width image cut short on the clear canvas: the rest stays transparent",
         GifBuilder()
             .screen(2, 3, kGlobal, 6)
             .image(interlaced(picture(0, 0, 2, "12/34/56")))
             .bytes()
             .chopped(4),
         {"1./../.."}},
        // Each image's last string ("0 1", "1 0", "1 1") is one pixel longer than the image.
        {"a last string that runs past the image is cut at the image's end",
         GifBuilder()
             .screen(3, 2, kGlobal)
             .image(withCodes(Image{0, 0, 3, 1}, {4, 0, 1, 6, 5}))
             .image(withCodes(interlaced(Image{0, 1, 3, 1}), {4, 1, 0, 6, 5}))
             .image(withCodes(Image{1, 0, 2, 1}, {4, 1, 6, 5}))
             .bytes(),
         {"010/...", "010/101", "011/101"}},
        {"indices beyond the table are opaque black",
         GifBuilder()
             .screen(2, 1, {qRgb(200, 10, 10), qRgb(10, 200, 10)})
             .image(picture(0, 0, 2, "13"))
             .bytes(),
         {"1k"}},
    };
    for (const Case& c : cases) {
        // Both ways are held to the same expected frames, so they can't differ from each other
        // unnoticed.
        for (bool direct : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (direct ? " (straight onto the canvas)" : " (staged)"));
            const Played played = play(c.gif, direct);
            EXPECT_EQ(played.frames, c.frames);
            // FrameHasTransparency has to describe the composed frame: true exactly when a clear
            // pixel is on show, whether or not the image itself has a transparent index.
            for (std::size_t i = 0; i < played.frames.size(); ++i)
                EXPECT_EQ(played.transparent[i], played.frames[i].find('.') != std::string::npos)
                    << "frame " << i;
        }
    }
}

// Checks the loop count for three small files, then the delays and the moment at which the number
// of frames becomes known.
TEST(GifPlayback, ScreenDelaysAndLoopCount) {
    struct LoopCase {
        const char* name;
        QByteArray gif;
        // No value means the file has no loop extension, which is not the same as a stored 0.
        std::optional<int> loopCount;
        // How often the animation is to be shown in all: 0 for without end, otherwise the stored
        // count plus one, as the count gives the repeats after the first showing.
        int playCount;
    };
    const Image one = picture(0, 0, 1, "1");
    const std::vector<LoopCase> loops = {
        {"no loop extension: plays once", GifBuilder().screen(1, 1, kGlobal).image(one).bytes(), std::nullopt,
         1},
        {"loop count 0: for ever", GifBuilder().screen(1, 1, kGlobal).loopCount(0).image(one).bytes(), 0, 0},
        {"loop count 3: four plays", GifBuilder().screen(1, 1, kGlobal).loopCount(3).image(one).bytes(), 3,
         4},
    };
    for (const LoopCase& c : loops) {
        SCOPED_TRACE(c.name);
        TGifPlayback playback(c.gif);
        // The loop extension stands before the image in these files, so it has been passed by the
        // time the first frame is ready.
        ASSERT_TRUE(playback.NextFrame());
        EXPECT_EQ(playback.LoopCount(), c.loopCount);
        EXPECT_EQ(playback.PlayCount(), c.playCount);
    }

    const QByteArray gif = GifBuilder()
                               .screen(5, 2, kGlobal)
                               .graphicControl({0, false, 0, 0})
                               .image(one)
                               .graphicControl({0, false, 0, 1})
                               .image(one)
                               .graphicControl({0, false, 0, 7})
                               .image(one)
                               .image(one)
                               .bytes();
    TGifPlayback playback(gif);
    // Known from construction, before any frame has been composed.
    EXPECT_EQ(playback.ScreenSize(), QSize(5, 2));
    // Until the animation has been played through or counted, the number of frames is -1.
    EXPECT_EQ(playback.FrameCount(), -1);
    // Each pair is the delay as stored, in hundredths of a second, and the one to use, in
    // milliseconds: 7 becomes 70, while 0 and 1 are raised to 100.
    std::vector<std::pair<int, int>> delays;
    while (playback.NextFrame())
        delays.emplace_back(playback.FrameDelay(), playback.FrameDelayMs());
    // Browsers show delays of 0 and 1 hundredths for 100 ms; a frame without a control has 0.
    EXPECT_EQ(delays, (std::vector<std::pair<int, int>>{{0, 100}, {1, 100}, {7, 70}, {0, 100}}));
    // Reaching the end is what settled the count.
    EXPECT_EQ(playback.FrameCount(), 4);
}

// Covers what a view relies on when it shows an animation repeatedly: counting without playing,
// keeping a frame while the next is composed, and starting again.
TEST(GifPlayback, RewindCountAndKeptFrames) {
    const QByteArray gif = screen4x3()
                               .image(picture(0, 0, 4, "0000/0000/0000"))
                               .graphicControl({2})
                               .image(picture(1, 1, 2, "11"))
                               .image(picture(0, 2, 1, "2"))
                               .bytes();
    TGifPlayback playback(gif);
    EXPECT_EQ(playback.CountFrames(), 3) << "counted without playing";
    // Still before the first frame, so counting has not moved the position.
    EXPECT_EQ(playback.FrameIndex(), -1);
    ASSERT_TRUE(playback.NextFrame());
    // Copies of a QImage share their pixels until one side writes, so composing the next frame
    // must not write through to this one.
    const QImage kept = playback.Frame(); // a caller's copy, as a view keeps the frame on show
    ASSERT_TRUE(playback.NextFrame());
    ASSERT_TRUE(playback.NextFrame());
    EXPECT_EQ(describe(kept), "0000/0000/0000") << "composing went on in the caller's copy";
    // The second image covered (1, 1) and (2, 1) and had disposal 2, so those two are clear now;
    // the third put a 2 at (0, 2).
    EXPECT_EQ(describe(playback.Frame()), "0000/0..0/2000");
    EXPECT_FALSE(playback.NextFrame());
    // A call that finds no further frame must leave the canvas alone, so that a view can go on
    // showing it.
    EXPECT_EQ(describe(playback.Frame()), "0000/0..0/2000") << "the last frame stays at the end";

    playback.Rewind();
    // Back to the state before the first NextFrame, not to the first frame itself.
    EXPECT_EQ(playback.FrameIndex(), -1);
    std::vector<std::string> again;
    while (playback.NextFrame())
        again.push_back(describe(playback.Frame()));
    // The second showing has to give the same frames as the first, including the pixels cleared
    // between them.
    EXPECT_EQ(again, (std::vector<std::string>{"0000/0000/0000", "0000/0110/0000", "0000/0..0/2000"}));

    // Counting in the middle leaves the position alone.
    TGifPlayback middle(gif);
    ASSERT_TRUE(middle.NextFrame());
    EXPECT_EQ(middle.CountFrames(), 3);
    ASSERT_TRUE(middle.NextFrame());
    EXPECT_EQ(middle.FrameIndex(), 1);
    // Counting goes through the whole file, yet the canvas must still be that of the first frame
    // for the second to be composed correctly on it.
    EXPECT_EQ(describe(middle.Frame()), "0000/0110/0000");
}

TEST(GifPlayback, DamagedDataEndsTheAnimationWithTheFramesBefore) {
    // One complete frame and no trailer, so bytes appended to it are read as the blocks that
    // follow.
    const QByteArray good = screen4x3().image(picture(0, 0, 4, "1111/2222/3333")).bytes();
    Image big = picture(0, 0, 4, "1111/2222/3333");
    big.minimumCodeSize = 12;
    big.codeData = QByteArray("\x01\x00\x00", 3);
    // Code data whose last sub-block says it is longer than the data: what it holds is never read
    // as blocks, though it looks like an image.
    Image cut = picture(0, 0, 4, "0000/0000/0000");
    cut.minimumCodeSize = 3;
    const QByteArray codes = lzwEncode(cut.pixels, 3).bytes;
    // The first sub-block holds the codes of the whole picture. The second claims 200 bytes but is
    // followed by fewer, and those few form an image. mid(6) drops the builder's six-byte
    // signature.
    cut.codeData = QByteArray(1, char(codes.size())) + codes + QByteArray(1, char(200)) +
                   GifBuilder().image(picture(1, 0, 1, "1")).bytes().mid(6);
    struct Damage {
        const char* name;
        QByteArray gif;
        std::vector<std::string> frames;
    };
    // In the first case mid(13 + 24) skips the signature, the screen and eight colours of 3 bytes,
    // and left(14) keeps the descriptor (10), the code size, a block length and two bytes of
    // codes. Those 16 bits are four codes of 4 bits: clear, then strings of 1, 2 and 3 pixels. Six
    // pixels are painted, the first row and two of the second: "0000/0022/3333". In the colour
    // table case the flags 0x81 announce four local colours, 12 bytes, of which two are there, so
    // no frame comes of it.
    const std::vector<Damage> cases = {
        {"data cut inside the second image's code data: shown as far as it got",
         good + screen4x3().image(picture(0, 0, 4, "0000/0000/0000")).bytes().mid(13 + 24).left(14),
         {"1111/2222/3333", "0000/0022/3333"}},
        {"data cut inside a sub-block after the image's pixels",
         good + GifBuilder().image(cut).bytes().mid(6),
         {"1111/2222/3333", "0000/0000/0000"}},
        {"data cut inside a descriptor", good + QByteArray("\x2c\x00\x00", 3), {"1111/2222/3333"}},
        {"a truncated local colour table",
         good + QByteArray("\x2c\0\0\0\0\1\0\1\0\x81\1\2", 12),
         {"1111/2222/3333"}},
        {"a minimum code size above 11", good + GifBuilder().image(big).bytes(), {"1111/2222/3333"}},
        {"data cut inside an extension", good + QByteArray("\x21\xf9\x04\x01", 4), {"1111/2222/3333"}},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(play(c.gif, false).frames, c.frames);
        TGifPlayback counted(c.gif);
        // A new object counts without playing and has to arrive at the same number, with a partly
        // decoded last image included.
        EXPECT_EQ(counted.CountFrames(), int(c.frames.size()));
    }
}

TEST(GifPlayback, RefusesWhatIsNotAGifAndCanvasesBeyondTheLimit) {
    // The constructor itself refuses, so no object exists that could be asked for frames.
    EXPECT_THROW(TGifPlayback{QByteArray("PNG...")}, EGif);
    EXPECT_THROW(TGifPlayback{QByteArray()}, EGif);
    // The file is tiny, but its canvas would take 60000 x 60000 x 4 = 14,400,000,000 bytes. The
    // size in the header alone has to lead to the refusal.
    const QByteArray huge = GifBuilder().screen(60000, 60000, kGlobal).image(picture(0, 0, 1, "1")).bytes();
    // Caught by hand, and not with EXPECT_THROW, because the message is checked too.
    try {
        TGifPlayback playback(huge);
        FAIL() << "a 60000 x 60000 canvas was accepted";
    } catch (const EGif& e) {
        EXPECT_NE(std::string(e.what()).find("60000 x 60000"), std::string::npos) << e.what();
        // The limit in the message is the default one, as no other was given to the constructor.
        EXPECT_NE(std::string(e.what()).find(std::to_string(TGifReader::kMaxMemory)), std::string::npos)
            << e.what();
    }
    // The limit counts the index buffer and the saved rectangle too: within it they are used, and
    // beyond it the image goes straight onto the canvas (same frames).
    const QByteArray gif = GifBuilder()
                               .screen(64, 64, kGlobal)
                               .graphicControl({3})
                               .image(picture(0, 0, 2, "12/34"))
                               .image(picture(2, 0, 1, "5"))
                               .bytes();
    // The canvas needs 64 x 64 x 4 = 16,384 bytes, which leaves 16 over. Saving the 2 x 2
    // rectangle for disposal 3 would use up all of them at four bytes a pixel, with nothing left
    // for the index buffer.
    TGifPlayback tight(gif, 64 * 64 * 4 + 16);
    ASSERT_TRUE(tight.NextFrame());
    // One byte less than the canvas needs, and there is nothing to fall back on: the constructor
    // throws.
    EXPECT_THROW(TGifPlayback(gif, 64 * 64 * 4 - 1), EGif);
}
