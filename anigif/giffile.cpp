/*
 * Loads a whole file into memory: opens it, checks its type and size, then reads until the system
 * reports the end. The checks ask the open descriptor, not the name, so they hold for the very
 * file being read even if the name is replaced meanwhile. Refusals and failed system calls leave
 * as EFileOpen, worded by the helpers here.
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

namespace {

std::string named(const QString& name) {
    return "\"" + QDir::toNativeSeparators(name).toStdString() + "\"";
}

const char* kindOf(mode_t mode) {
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

// "3.0 GB (3221225472 bytes)"
std::string sizeText(std::int64_t bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat).toStdString() + " (" +
           std::to_string(bytes) + " bytes)";
}

// Closes the descriptor on every way out, throws included; -1 means nothing was opened.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

QByteArray ReadGifFile(const QString& name, std::int64_t maxSize) {
    const QByteArray path = QFile::encodeName(name);
    Fd file;
    do {
        file.fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0)
        throw EFileOpen("Cannot open file " + named(name) + ". " + std::strerror(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        throw EFileOpen("Cannot read file " + named(name) + ". " + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw EFileOpen("Cannot open file " + named(name) + ": it is " + kindOf(st.st_mode) +
                        ", not a picture file.");
    const std::int64_t size = st.st_size;
    if (size > maxSize)
        throw EFileOpen("Cannot open file " + named(name) + ": it is " + sizeText(size) +
                        ", larger than the limit of " + sizeText(maxSize) + " for a GIF file.");

    // Read what the size says; a file that grows meanwhile is read up to the limit and no further.
    QByteArray data;
    data.resize(static_cast<qsizetype>(size));
    qsizetype filled = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of zero bytes returns 0 and
        // would pass for the end. A 100-byte file fills 100, grows to 65636, and the next read
        // returns 0.
        if (filled == data.size()) {
            if (data.size() > maxSize)
                throw EFileOpen("Cannot open file " + named(name) + ": it grew beyond the limit of " +
                                sizeText(maxSize) + " for a GIF file while it was read.");
            // The cap is one byte past maxSize: a file of exactly maxSize still ends normally, and
            // only a filled extra byte proves it too large.
            data.resize(std::min<qsizetype>(data.size() + 65536, static_cast<qsizetype>(maxSize) + 1));
        }
        const ssize_t n =
            ::read(file.fd, data.data() + filled, static_cast<std::size_t>(data.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EFileOpen("Cannot read file " + named(name) + ". " + std::strerror(errno));
        if (n == 0)
            break;
        filled += n;
    }
    // Cuts the unread tail, also when the file shrank after fstat.
    data.resize(filled);
    return data;
}

} // namespace quillo::gif
