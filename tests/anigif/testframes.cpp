/*
 * Turns pictures written as letters into test input, and turns what a control draws back into
 * letters. frameOf and framesWithDelays make finished frames that a test hands straight to a
 * control, while gifOf writes real GIF bytes that have to pass through the decoder. Both take
 * their colours from colourOf, and lettersOf compares against the same function, so expected and
 * seen pictures share one alphabet. Scene supplies a control on a visible parent for tests of the
 * picture, and Player one with a hand-fired timer for tests of timing.
 */
#include "tests/anigif/testframes.h"

#include <QPalette>

#include <cstring>
#include <stdexcept>

namespace quillo::test {

QRgb colourOf(char c) {
    switch (c) {
    case 'R':
        return qRgb(255, 0, 0);
    case 'G':
        return qRgb(0, 255, 0);
    case 'B':
        return qRgb(0, 0, 255);
    case 'W':
        return qRgb(255, 255, 255);
    case 'K':
    case '.':
        return qRgb(0, 0, 0);
    }
    // A mistyped letter stops the test here instead of passing as some colour.
    throw std::invalid_argument("unknown colour letter");
}

// Needs at least one row, and each row must be as long as the first, which sets the width. The
// letters must come from the list below.
std::unique_ptr<gif::TGifBitmap> frameOf(std::initializer_list<const char*> rows, std::uint16_t delay) {
    const int height = int(rows.size());
    const int width = int(std::strlen(*rows.begin()));
    bool transparent = false;
    for (const char* row : rows)
        transparent = transparent || std::strchr(row, '.') != nullptr;
    // The flag is settled before the frame is made, because the mask is written below just for
    // frames created as transparent.
    auto frame = std::make_unique<gif::TGifBitmap>(width, height, transparent);
    frame->FFrameDelay = delay;
    // Index i of the colour table holds letter i of this list; transparent pixels are black,
    // as the decoder makes them, so the mask alone keeps them out.
    static const char letters[] = "RGBWK.";
    for (int i = 0; letters[i]; ++i)
        frame->FImageBitmap.setColor(i, colourOf(letters[i]));
    int y = 0;
    for (const char* row : rows) {
        for (int x = 0; x < width; ++x) {
            // The letter's position in the list is the pixel's index: 'B' is stored as 2.
            frame->FImageBitmap.setPixel(x, y, uint(std::strchr(letters, row[x]) - letters));
            if (transparent)
                frame->FMaskBitmap.setPixel(x, y, row[x] == '.' ? 1 : 0);
        }
        ++y;
    }
    return frame;
}

anigif::TAniGif::Frames framesWithDelays(const std::vector<std::uint16_t>& delays) {
    anigif::TAniGif::Frames frames;
    for (std::uint16_t delay : delays)
        frames.push_back(frameOf({"R"}, delay));
    return frames;
}

namespace {

// Packs codes of any small width into bytes, lowest bit first, as GIF's LZW data requires. With
// 3-bit codes 4, 0, 4 the third brings the count to 9: byte 04 goes out and one bit, a 1, waits
// for the next code. Between calls fewer than 8 bits are held.
class BitWriter {
public:
    void put(unsigned code, int width) {
        FBits |= code << FCount;
        FCount += width;
        while (FCount >= 8) {
            FBytes.append(char(FBits & 0xFF));
            FBits >>= 8;
            FCount -= 8;
        }
    }
    // The last partial byte is padded with zero bits. Call it once, after the last code, since the
    // held bits are not cleared.
    QByteArray finish() {
        if (FCount > 0)
            FBytes.append(char(FBits & 0xFF));
        return FBytes;
    }

private:
    QByteArray FBytes;
    unsigned FBits = 0;
    int FCount = 0;
};

void appendLe16(QByteArray& out, int n) {
    out.append(char(n & 0xFF));
    out.append(char((n >> 8) & 0xFF));
}

} // namespace

// Each image needs at least one row, and its rows must be equally long. With no images the result
// is just the header, the palette and the trailer.
QByteArray gifOf(int width, int height, const std::vector<GifImage>& images) {
    QByteArray out("GIF89a");
    appendLe16(out, width);
    appendLe16(out, height);
    out.append(char(0x81)); // global table of 4 entries
    out.append(char(0));
    out.append(char(0));
    // This order fixes the palette indices (R 0, G 1, B 2, W 3), and the pixel codes below rely on
    // it.
    for (char letter : std::string("RGBW")) {
        const QRgb c = colourOf(letter);
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    for (const GifImage& image : images) {
        bool transparent = false;
        for (const std::string& row : image.rows)
            transparent = transparent || row.find('.') != std::string::npos;
        out.append("\x21\xF9\x04", 3);
        // Disposal sits above the two lowest bits and the transparency flag is bit 0: disposal 2
        // with a '.' in the rows gives 9.
        out.append(char((image.disposal << 2) | (transparent ? 1 : 0)));
        appendLe16(out, image.delay);
        // The transparent index is white's. It is written for each image, but counts only when the
        // flag above is set.
        out.append(char(3));
        out.append(char(0));
        const int h = int(image.rows.size());
        const int w = int(image.rows.front().size());
        out.append(',');
        appendLe16(out, 0);
        appendLe16(out, 0);
        appendLe16(out, w);
        appendLe16(out, h);
        out.append(char(0));
        out.append(char(2)); // minimum code size: clear 4, end 5, 3-bit codes
        BitWriter bits;
        for (const std::string& row : image.rows) {
            for (char letter : row) {
                // The clear code empties the decoder's table before each pixel, so codes stay 3
                // bits wide. Without it the table would grow and the decoder would move on to
                // 4-bit codes.
                bits.put(4, 3);
                // 'W' and '.' both become index 3, so an image that holds a '.' has its white
                // pixels transparent as well.
                bits.put(unsigned(std::string("RGB.").find(letter == 'W' ? '.' : letter)), 3);
            }
        }
        bits.put(5, 3);
        const QByteArray data = bits.finish();
        // A data block's length is a single byte, so the codes are split into pieces of at most
        // 255; the empty block after them ends the image.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(';');
    return out;
}

// The comparison includes alpha, so a pixel that is not opaque gives '?' even when its colour
// matches. Black reads as K, never as '.'.
std::string lettersOf(const QImage& image) {
    std::string text;
    for (int y = 0; y < image.height(); ++y) {
        if (y > 0)
            text += '|';
        for (int x = 0; x < image.width(); ++x) {
            char letter = '?';
            for (char c : std::string("RGBWK"))
                if (image.pixel(x, y) == colourOf(c))
                    letter = c;
            text += letter;
        }
    }
    return text;
}

Scene::Scene(QSize size) {
    parent.resize(size);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, colourOf('G'));
    parent.setPalette(palette);
    // The parent owns the control. It is created before show(), which then shows it too; a child
    // added to a visible parent would stay hidden until shown itself.
    gif = new anigif::TAniGif(&parent);
    gif->resize(size);
    parent.show();
}

std::string Scene::seen() {
    return lettersOf(parent.grab().toImage());
}

Player::Player() {
    auto manual = std::make_unique<anigif::ManualFrameTimer>();
    // The pointer is taken before ownership moves into the control, so it must not be used once
    // the control is gone.
    timer = manual.get();
    gif = std::make_unique<anigif::TAniGif>(nullptr, std::move(manual));
}

} // namespace quillo::test
