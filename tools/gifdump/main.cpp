// gifdump [--force-transparency | --playback] FILE [OUTDIR]
// Decodes FILE as the program does and prints its frames; with OUTDIR also writes each frame as
// frame-IIII.ppm and, for transparent frames, frame-IIII-mask.pgm. With --playback the frames are
// those a viewer shows (TGifPlayback), and a frame is transparent when any of its pixels is.
// Exit status: 0 success, 1 decode error, 2 unreadable file, unwritable output or bad arguments.
#include "anigif/giffile.h"
#include "anigif/gifplayback.h"
#include "anigif/gifreader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

using namespace quillo::gif;

namespace {

// What is printed about a frame. Records outlive their bitmaps because the summary line with the
// frame count has to come before the frame lines.
struct FrameRecord {
    int delay = 0;
    bool transparent = false;
};

// Thrown for files that cannot be read or written (exit status 2).
struct IoError {
    std::string message;
};

// A short write counts as a failure. QFile buffers, so an error such as a full disk may only show
// at the flush; without that check the file's destructor would close it and the error would go
// unreported.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        throw IoError{"cannot write " + path.toStdString() + ": " + file.errorString().toStdString()};
    }
}

// Builds a binary PPM or PGM header: header("P6", 320, 200) gives "P6", "320 200" and "255" on
// three lines. Raw samples must follow the last newline directly.
QByteArray header(const char* magic, int width, int height) {
    return QByteArray(magic) + '\n' + QByteArray::number(width) + ' ' + QByteArray::number(height) +
           "\n255\n";
}

// Width and height are the screen's, passed in by main, so all pictures of a run have the same
// size and the frame is asked for a colour at every screen position.
void writeFrame(const QString& folder, int index, const TGifBitmap& frame, int width, int height) {
    // Zero-padded to four digits so that names sort in frame order: 7 gives frame-0007, while
    // 12345 keeps its five digits.
    const QString base = folder + QStringLiteral("/frame-%1").arg(index, 4, 10, QLatin1Char('0'));
    QByteArray picture = header("P6", width, height);
    const qsizetype start = picture.size();
    // Widening before the multiplication matters: 65535 x 65535 x 3 is 12884508675, far beyond a
    // 32-bit int.
    picture.resize(start + qsizetype(width) * height * 3);
    char* out = picture.data() + start;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const QRgb c = frame.colorAt(x, y);
            *out++ = char(qRed(c));
            *out++ = char(qGreen(c));
            *out++ = char(qBlue(c));
        }
    }
    writeFile(base + QStringLiteral(".ppm"), picture);
    if (frame.FIsTransparent) {
        QByteArray mask = header("P5", width, height);
        mask.reserve(mask.size() + qsizetype(width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // One byte per pixel, 255 where the frame is transparent and 0 where it shows.
                mask.append(frame.transparentAt(x, y) ? char(255) : char(0));
            }
        }
        writeFile(base + QStringLiteral("-mask.pgm"), mask);
    }
}

// A playback frame: the canvas, black and masked where it is not opaque.
void writeCanvas(const QString& folder, int index, const QImage& canvas, bool transparent) {
    const QString base = folder + QStringLiteral("/frame-%1").arg(index, 4, 10, QLatin1Char('0'));
    const int width = canvas.width();
    const int height = canvas.height();
    QByteArray picture = header("P6", width, height);
    QByteArray mask = header("P5", width, height);
    picture.reserve(picture.size() + qsizetype(width) * height * 3);
    mask.reserve(mask.size() + qsizetype(width) * height);
    for (int y = 0; y < height; ++y) {
        // Reading the row as QRgb needs a canvas with 32-bit ARGB pixels; another format would
        // have to be converted first.
        const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            // Only full alpha counts as opaque: a pixel with alpha 254 comes out black in the
            // picture and 255 in the mask.
            const bool opaque = qAlpha(row[x]) == 255;
            const QRgb c = opaque ? row[x] : qRgb(0, 0, 0);
            picture.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
            mask.append(opaque ? char(0) : char(255));
        }
    }
    writeFile(base + QStringLiteral(".ppm"), picture);
    // The mask is filled in the same pass as the picture, but reaches the disk only for a frame
    // reported as transparent.
    if (transparent) {
        writeFile(base + QStringLiteral("-mask.pgm"), mask);
    }
}

// The frames as a viewer shows them.
std::string dumpPlayback(const QByteArray& data, const QString& folder) {
    // Walks the playback until NextFrame() returns false, collecting the frame lines apart, since
    // the count that goes before them is known only at the end. An empty folder name means that no
    // pictures are written.
    TGifPlayback playback(data);
    std::string lines;
    int count = 0;
    while (playback.NextFrame()) {
        const bool transparent = playback.FrameHasTransparency();
        if (!folder.isEmpty()) {
            writeCanvas(folder, count, playback.Frame(), transparent);
        }
        lines += "frame " + std::to_string(count) + " delay " + std::to_string(playback.FrameDelay()) +
                 " transparent " + (transparent ? "1" : "0") + '\n';
        ++count;
    }
    return "screen " + std::to_string(playback.ScreenSize().width()) + ' ' +
           std::to_string(playback.ScreenSize().height()) + " frames " + std::to_string(count) +
           " restore_background " + (playback.RestoreBackground() ? "1" : "0") + '\n' + lines;
}

int usage() {
    std::fputs("usage: gifdump [--force-transparency | --playback] FILE [OUTDIR]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    bool force = false;
    bool playback = false;
    std::vector<QString> args;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // An option is taken only as the first argument, and only one of the two. Anything later
        // is positional, so in "a.gif --playback" the second word is the output folder.
        if (arg == QLatin1String("--force-transparency") && args.empty() && !force && !playback) {
            force = true;
        } else if (arg == QLatin1String("--playback") && args.empty() && !force && !playback) {
            playback = true;
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty() || args.size() > 2) {
        return usage();
    }
    try {
        QByteArray data;
        try {
            data = ReadGifFile(args[0]);
        } catch (const EFileOpen& e) {
            // Rethrown as IoError so that an unreadable file ends with status 2, not with the 1
            // used for decode errors.
            throw IoError{e.what()};
        }
        QString folder;
        if (args.size() == 2) {
            folder = args[1];
            // The output folder must already exist; it is not created, and a missing one stops the
            // run before any decoding.
            if (!QDir(folder).exists()) {
                throw IoError{"no such folder: " + folder.toStdString()};
            }
        }

        if (playback) {
            // The whole report is built before printing, so a decode error part way leaves
            // standard output empty.
            const std::string out = dumpPlayback(data, folder);
            std::fwrite(out.data(), 1, out.size(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 2;
        }

        TGifReader reader;
        reader.Open(data);
        // The global palette is ours from here on; local ones come with their frames.
        std::unique_ptr<TGifPalette, void (*)(HPALETTE)> global(reader.FPaletteHandle, DeleteObject);
        reader.FForceTransparency = force;
        std::vector<FrameRecord> frames;
        for (;;) {
            TGifBitmap* made = nullptr;
            if (!reader.ReadFrame(made)) {
                break;
            }
            // Takes ownership at once, so the bitmap is freed even if writing its files throws.
            std::unique_ptr<TGifBitmap> frame(made);
            // A frame without its own palette may carry the global handle. It is then left out
            // here, as deleting it with the frame would break later frames and free it twice.
            std::unique_ptr<TGifPalette, void (*)(HPALETTE)> local(
                frame->FFramePalette != global.get() ? frame->FFramePalette : nullptr, DeleteObject);
            if (!folder.isEmpty()) {
                // The index is the number of frames recorded so far, so files count from 0 and
                // match the printed lines.
                writeFrame(folder, int(frames.size()), *frame, reader.FScreenWidth, reader.FScreenHeight);
            }
            frames.push_back({frame->FFrameDelay, frame->FIsTransparent});
        }

        // Reached only once every frame has decoded. If a later frame fails, nothing is printed,
        // but pictures already written stay in the folder.
        std::string out = "screen " + std::to_string(reader.FScreenWidth) + ' ' +
                          std::to_string(reader.FScreenHeight) + " frames " + std::to_string(frames.size()) +
                          " restore_background " + (reader.FRestoreBackground ? "1" : "0") + '\n';
        for (std::size_t i = 0; i < frames.size(); ++i) {
            out += "frame " + std::to_string(i) + " delay " + std::to_string(frames[i].delay) +
                   " transparent " + (frames[i].transparent ? "1" : "0") + '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    } catch (const IoError& e) {
        std::fprintf(stderr, "%s\n", e.message.c_str());
        return 2;
    } catch (const std::exception& e) {
        // IoError has no base class, so it never lands here; any other standard exception, not
        // just a decoder's, ends with status 1.
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
