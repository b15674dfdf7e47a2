#include "platform/dirlisting.h"

#include "platform/casefold.h"

#include "platform/errors.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace quillo::platform {

namespace {

enum class EntryKind { File, Folder, Other };

// d_type answers for most file systems; links and file systems that leave it unknown need a
// stat, which follows the link.
EntryKind kindOf(int dirFd, const dirent* entry) {
    switch (entry->d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    struct stat st;
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0)
        return EntryKind::Other; // a dangling link, or the entry went away meanwhile
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

// Appends to out every visible entry of the wanted kind whose name accept() lets through.
void readFolder(const QString& folder, EntryKind wanted, const std::function<bool(std::string_view)>& accept,
                QStringList& out) {
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = opendir(encoded.constData());
    if (!dir)
        throw FileError::fromErrno(QStringLiteral("Cannot read the folder"), folder, errno);
    const int fd = dirfd(dir);
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue; // hidden, and also "." and ".."
        const std::string_view view(name, std::strlen(name));
        if (!accept(view))
            continue;
        if (kindOf(fd, entry) != wanted)
            continue;
        out << QFile::decodeName(QByteArray(view.data(), qsizetype(view.size())));
    }
    closedir(dir);
    if (error != 0)
        throw FileError::fromErrno(QStringLiteral("Cannot read the folder"), folder, error);
}

} // namespace

bool lessNoCase(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const QChar* pa = a.data();
    const QChar* pb = b.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = pa[i].unicode();
        const char16_t cb = pb[i].unicode();
        if (ca == cb)
            continue;
        const char16_t fa = foldUnit(ca);
        const char16_t fb = foldUnit(cb);
        if (fa != fb)
            return fa < fb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

void sortNoCase(QStringList& names) {
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return lessNoCase(a, b); });
}

QStringList listFiles(const QString& folder, const WildcardMask& mask) {
    QStringList names;
    if (mask.isEmpty()) {
        // Nothing can match, but an unreadable folder must still say so.
        readFolder(
            folder, EntryKind::File, [](std::string_view) { return false; }, names);
        return names;
    }
    readFolder(
        folder, EntryKind::File, [&mask](std::string_view name) { return mask.matchesEncoded(name); }, names);
    sortNoCase(names);
    return names;
}

QStringList listFolders(const QString& folder) {
    QStringList names;
    readFolder(
        folder, EntryKind::Folder, [](std::string_view) { return true; }, names);
    sortNoCase(names);
    return names;
}

} // namespace quillo::platform
