/*
 * Turns stat results into file identities, by name or by open descriptor. Both routes stat first,
 * then ask statfs whether the file system is loose, and meet in identityOf, which packs the answer
 * into the device number. A failed stat gives no identity; a failed statfs only leaves it
 * unmarked.
 */
#include "platform/fileidentity.h"

#include <QFile>

#include <sys/stat.h>
#include <sys/vfs.h>

namespace quillo::platform {

namespace {
std::int64_t nanoseconds(const struct timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
} // namespace

bool LooseFileSystem(std::int64_t type) {
    // A signed 32-bit f_type would widen 0xff534d42 to 0xffffffffff534d42; the cast drops the
    // extension, so the cifs case matches.
    switch (std::uint32_t(type)) {
    case 0x4d44u:     // msdos, vfat
    case 0x2011bab0u: // exfat
    case 0x65735546u: // fuse, fuseblk (exfat-fuse, ntfs-3g, network file systems in user space)
    case 0xff534d42u: // cifs
    case 0xfe534d42u: // smb2
    case 0x517bu:     // smb
        return true;
    default:
        return false;
    }
}

FileIdentity identityOf(const struct stat& st, bool loose) {
    FileIdentity id;
    // Clearing the top bit first leaves the mark to the loose argument alone.
    id.device = std::uint64_t(st.st_dev) & ~FileIdentity::kLooseDevice;
    if (loose)
        id.device |= FileIdentity::kLooseDevice;
    id.inode = std::uint64_t(st.st_ino);
    id.size = std::int64_t(st.st_size);
    id.mtimeNs = nanoseconds(st.st_mtim);
    id.ctimeNs = nanoseconds(st.st_ctim);
    return id;
}

std::optional<FileIdentity> identityOfName(const QString& path) {
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (path.isEmpty() || ::lstat(name.constData(), &st) != 0)
        return std::nullopt;
    // statfs follows links: a link's own file system is its folder's.
    QByteArray where = name;
    if (S_ISLNK(st.st_mode)) {
        // The link's folder: /a/b gives /a, /b gives /, and a bare b gives the working directory.
        const qsizetype slash = name.lastIndexOf('/');
        where = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : name.left(slash);
    }
    struct statfs fs;
    const bool loose = ::statfs(where.constData(), &fs) == 0 && LooseFileSystem(std::int64_t(fs.f_type));
    return identityOf(st, loose);
}

std::optional<FileIdentity> identityOfFd(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return std::nullopt;
    struct statfs fs;
    return identityOf(st, ::fstatfs(fd, &fs) == 0 && LooseFileSystem(std::int64_t(fs.f_type)));
}

} // namespace quillo::platform
