/*
 * Takes the fields that identify a file from stat data, obtained by name or from an open
 * descriptor; a failed call gives an empty optional instead of an exception.
 */
#include "platform/fileidentity.h"

#include <QFile>

#include <sys/stat.h>

namespace quillo::platform {

namespace {
std::int64_t nanoseconds(const struct timespec& t) {
    // Widened before multiplying, so 2 s and 5 ns give 2000000005 in 64 bits.
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
} // namespace

FileIdentity identityOf(const struct stat& st) {
    FileIdentity id;
    id.device = std::uint64_t(st.st_dev);
    id.inode = std::uint64_t(st.st_ino);
    id.size = std::int64_t(st.st_size);
    id.mtimeNs = nanoseconds(st.st_mtim);
    id.ctimeNs = nanoseconds(st.st_ctim);
    return id;
}

std::optional<FileIdentity> identityOfName(const QString& path) {
    struct stat st;
    // lstat describes a link itself, so its identity differs from its target's.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> identityOfFd(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

} // namespace quillo::platform
