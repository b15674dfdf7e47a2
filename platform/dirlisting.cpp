/*
 * Reads one folder through readdir and hands back the names of its files or its subfolders, sorted
 * without regard to case. Both public listings go through readFolder, which drops an entry at the
 * first test it fails: hidden, unwanted by name, of another kind, or not decodable without loss. A
 * folder that cannot be opened or read to its end raises FileError, so a caller gets a complete
 * list or none. Names that cannot be shown as text are rewritten by escapedName for the user to
 * read.
 */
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
    // Sockets, pipes and devices fall to the default and count as Other without a stat; DT_LNK and
    // DT_UNKNOWN leave the switch for the one below.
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
    // The name is looked up relative to the open folder, so no path has to be joined. Flags of 0
    // follow a link, which makes a link to a folder a Folder.
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0)
        return EntryKind::Other; // a dangling link, or the entry went away meanwhile
    if (S_ISREG(st.st_mode))
        return EntryKind::File;
    if (S_ISDIR(st.st_mode))
        return EntryKind::Folder;
    return EntryKind::Other;
}

// Appends to out every visible entry of the wanted kind whose name accept() lets through; names
// that do not survive decoding and encoding again go to leftOut (when given) instead.
void readFolder(const QString& folder, EntryKind wanted, const std::function<bool(std::string_view)>& accept,
                QStringList& out, QStringList* leftOut = nullptr) {
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = opendir(encoded.constData());
    if (!dir)
        throw FileError::fromErrno(QStringLiteral("Cannot read the folder"), folder, errno);
    // This descriptor belongs to dir and ends with closedir, so it must not be closed by itself.
    const int fd = dirfd(dir);
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is reset on each round because accept and the stat in kindOf may have left a value in
        // it.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (!entry) {
            // Kept at once, since closedir below may overwrite errno.
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue; // hidden, and also "." and ".."
        const std::string_view view(name, std::strlen(name));
        // The name test comes before kindOf, so names the mask rejects never cost a stat.
        if (!accept(view))
            continue;
        if (kindOf(fd, entry) != wanted)
            continue;
        const QByteArray bytes(view.data(), qsizetype(view.size()));
        QString decoded = QFile::decodeName(bytes);
        // Undecodable bytes turn into replacement characters, so encoding the text again gives
        // different bytes and the name is caught here. listFolders passes no leftOut, so there
        // such names are simply dropped.
        if (QFile::encodeName(decoded) != bytes) {
            if (leftOut)
                *leftOut << escapedName(bytes);
            continue;
        }
        out << std::move(decoded);
    }
    // Reached at the end and after a failure alike, so the handle is released before the throw.
    closedir(dir);
    if (error != 0)
        throw FileError::fromErrno(QStringLiteral("Cannot read the folder"), folder, error);
}

} // namespace

// Compares folded units first, then length, then the exact text. So "img10" comes before "IMG2"
// because '1' is below '2', "ab" comes before "abc", and "A.jpg" comes before "a.JPG" only through
// the last step, 'A' being 65 and 'a' 97. Two names tie only when they are identical, which
// FileListBox::merge relies on when it walks two sorted lists.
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

QStringList listFiles(const QString& folder, const WildcardMask& mask, QStringList* leftOut) {
    QStringList names;
    if (mask.isEmpty()) {
        // Nothing can match, but an unreadable folder must still say so.
        readFolder(
            folder, EntryKind::File, [](std::string_view) { return false; }, names);
        return names;
    }
    readFolder(
        folder, EntryKind::File, [&mask](std::string_view name) { return mask.matchesEncoded(name); }, names,
        leftOut);
    sortNoCase(names);
    if (leftOut)
        std::sort(leftOut->begin(), leftOut->end());
    return names;
}

// Each round copies a run of valid UTF-8 and then escapes at most one bad byte. The bytes 61 FF 62
// give "a", then "\xFF", then "b" in a second round.
QString escapedName(QByteArrayView name) {
    QString out;
    qsizetype i = 0;
    while (i < name.size()) {
        // The longest run that is valid UTF-8 goes through as it is.
        qsizetype end = i;
        while (end < name.size()) {
            const auto lead = quint8(name[end]);
            // The lead byte tells the length of the sequence; 0 marks a byte that cannot start
            // one, such as a stray continuation byte 0x80 to 0xBF.
            const int length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
            if (length == 0 || end + length > name.size())
                break;
            const QByteArray piece = name.sliced(end, length).toByteArray();
            // A fitting lead byte is not enough: overlong forms and wrong continuation bytes do
            // not survive the round trip, and they end the run.
            if (length > 1 && QString::fromUtf8(piece).toUtf8() != piece)
                break;
            end += length;
        }
        out += QString::fromUtf8(name.sliced(i, end - i));
        // Stepping over the bad byte guarantees progress even when the run before it was empty.
        if (end < name.size()) {
            out += QStringLiteral("\\x") +
                   QString::number(quint8(name[end]), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++end;
        }
        i = end;
    }
    return out;
}

QStringList listFolders(const QString& folder) {
    QStringList names;
    readFolder(
        folder, EntryKind::Folder, [](std::string_view) { return true; }, names);
    sortNoCase(names);
    return names;
}

} // namespace quillo::platform
