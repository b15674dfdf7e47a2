#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace quillo::gif {

// The one way a picture file is opened and read, here because this is the lowest library that
// reads picture files (the picture loader and the full view build on it): the name is opened
// without blocking, so a FIFO, a device or a socket put at it never hangs the caller; anything
// but a regular file is refused; reads are positioned (pread), so the file's size, taken when it
// was opened, bounds every read. Failures are values, so that each caller words its own message.
class PictureFileReader {
public:
    enum class Failure {
        None,
        Open,       // errorNumber says why
        Stat,       // errorNumber says why
        NotRegular, // mode says what it is
        Read,       // errorNumber says why
    };

    explicit PictureFileReader(const QString& name);
    ~PictureFileReader();
    PictureFileReader(const PictureFileReader&) = delete;
    PictureFileReader& operator=(const PictureFileReader&) = delete;

    bool ok() const { return FFailure == Failure::None; }
    Failure failure() const { return FFailure; }
    int errorNumber() const { return FError; }
    mode_t mode() const { return FMode; }
    // The size when it was opened.
    std::int64_t size() const { return FSize; }

    // Reads up to count bytes at offset into out, resized to what was read (less at the file's
    // end). False, with failure() Read, when a read fails; out may then hold anything.
    bool readAt(std::int64_t offset, std::int64_t count, QByteArray& out);

    // "a folder", "a FIFO", "a socket", "a device", "not a regular file"
    static const char* kindOf(mode_t mode);

private:
    int FFd = -1;
    Failure FFailure = Failure::None;
    int FError = 0;
    mode_t FMode = 0;
    std::int64_t FSize = 0;
};

// A file that cannot be opened or read whole, or that is refused before it is read; the message
// names the file and the reason.
class EFileOpen : public std::runtime_error {
public:
    explicit EFileOpen(const std::string& message) : std::runtime_error(message) {}
};

// The largest GIF file that is read: GIF data is held whole in memory beside its frames, and no
// real animation comes near this.
constexpr std::int64_t kMaxGifFileSize = std::int64_t(256) << 20;

// Reads a GIF file whole through PictureFileReader; a file larger than maxSize is refused by its
// size, before anything is read. Raises EFileOpen.
QByteArray ReadGifFile(const QString& name, std::int64_t maxSize = kMaxGifFileSize);

} // namespace quillo::gif
