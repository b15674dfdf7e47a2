/*
 * Opens a picture file by name, checks through the open descriptor that it is a regular file, and
 * reads it by offset into a byte array. The constructor stores any failure with its errno or mode
 * instead of throwing, and readAt works only while none is stored. ReadGifFile drives this reader:
 * it turns each stored failure into an EFileOpen message, then reads until a short read marks the
 * end, keeping the total within maxSize.
 */
#include "anigif/giffile.h"

#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::gif {

PictureFileReader::PictureFileReader(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    do {
        // O_NONBLOCK lets the open of a FIFO return with no writer present, and O_NOCTTY keeps a
        // terminal from becoming the controlling one.
        FFd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (FFd < 0 && errno == EINTR);
    struct stat st {};
    if (FFd < 0) {
        // Saved before the stat below, which may overwrite errno.
        FError = errno;
        FFailure = Failure::Open;
        // A socket cannot be opened at all (ENXIO): say what it is rather than the bare reason.
        if (FError == ENXIO && ::stat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
            FFailure = Failure::NotRegular;
            FMode = st.st_mode;
        }
        return;
    }
    // Asks the descriptor, not the path, so mode and size belong to the file that was opened even
    // if the name now leads elsewhere.
    if (::fstat(FFd, &st) != 0) {
        FError = errno;
        FFailure = Failure::Stat;
        return;
    }
    FMode = st.st_mode;
    if (!S_ISREG(st.st_mode)) {
        FFailure = Failure::NotRegular;
        return;
    }
    FSize = st.st_size;
}

PictureFileReader::~PictureFileReader() {
    if (FFd >= 0)
        ::close(FFd);
}

bool PictureFileReader::readAt(std::int64_t offset, std::int64_t count, QByteArray& out) {
    if (!ok())
        return false;
    out.resize(qsizetype(count));
    std::int64_t done = 0;
    while (done < count) {
        // pread may return fewer bytes than asked, so the loop goes on from done until count is
        // met or the file ends.
        const ssize_t got = ::pread(FFd, out.data() + done, std::size_t(count - done), off_t(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            FError = errno;
            // The failure stays stored, so later calls return false at once.
            FFailure = Failure::Read;
            return false;
        }
        if (got == 0) // the file became shorter since it was opened
            break;
        done += got;
    }
    out.resize(qsizetype(done));
    return true;
}

const char* PictureFileReader::kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

namespace {

std::string named(const QString& name) {
    return "\"" + QDir::toNativeSeparators(name).toStdString() + "\"";
}

// "3.0 GB (3221225472 bytes)"
std::string sizeText(std::int64_t bytes) {
    // The exact count tells apart sizes that round alike: 268435457 bytes also shows as 256.0 MB.
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat).toStdString() + " (" +
           std::to_string(bytes) + " bytes)";
}

} // namespace

QByteArray ReadGifFile(const QString& name, std::int64_t maxSize) {
    PictureFileReader file(name);
    switch (file.failure()) {
    case PictureFileReader::Failure::None:
        break;
    case PictureFileReader::Failure::NotRegular:
        throw EFileOpen("Cannot open file " + named(name) + ": it is " +
                        PictureFileReader::kindOf(file.mode()) + ", not a picture file.");
    case PictureFileReader::Failure::Open:
        throw EFileOpen("Cannot open file " + named(name) + ". " + std::strerror(file.errorNumber()));
    case PictureFileReader::Failure::Stat:
    case PictureFileReader::Failure::Read:
        throw EFileOpen("Cannot read file " + named(name) + ". " + std::strerror(file.errorNumber()));
    }
    if (file.size() > maxSize)
        throw EFileOpen("Cannot open file " + named(name) + ": it is " + sizeText(file.size()) +
                        ", larger than the limit of " + sizeText(maxSize) + " for a GIF file.");

    // Read what the size says; a file that grows meanwhile is read up to the limit and no further.
    QByteArray data;
    QByteArray more;
    std::int64_t at = 0;
    std::int64_t want = file.size();
    for (;;) {
        if (!file.readAt(at, want, more))
            throw EFileOpen("Cannot read file " + named(name) + ". " + std::strerror(file.errorNumber()));
        data += more;
        at += more.size();
        // A full read does not prove the end: a steady 100-byte file takes a second read, which
        // returns 0 bytes and stops here.
        if (more.size() < want)
            break;
        if (at > maxSize)
            throw EFileOpen("Cannot open file " + named(name) + ": it grew beyond the limit of " +
                            sizeText(maxSize) + " for a GIF file while it was read.");
        // The extra byte detects growth: with maxSize 1000 and at 1000, want is 1, and getting
        // that byte makes at 1001, which raises.
        want = std::min<std::int64_t>(65536, maxSize + 1 - at);
    }
    return data;
}

} // namespace quillo::gif
