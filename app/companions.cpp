/*
 * Works out which files go along with a picture when it is sent, and which extension each takes at
 * its new name. FindCompanions splits the path, fetches the names under the file's key from the
 * shared SourceIndex and lets companionsAmong make the exact choice. The key is only a coarse
 * first cut, ending at the first dot, while base names end at the last: IMG.1.CR2 and IMG.2.JPG
 * share the key "img" and are told apart later.
 */
#include "app/companions.h"

#include "app/sourceindex.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>

#include <dirent.h>

namespace quillo {

namespace {

// Entries are lower case and without a dot, because oneOf compares exactly and its callers lower
// or fold the extension first.
const char* const kRawExtensions[] = {"cr2", "cr3", "nef", "nrw", "arw", "dng",
                                      "raf", "orf", "rw2", "pef", "srw"};
const char* const kSidecarExtensions[] = {"xmp", "aae", "thm", "pp3", "dop"};
const char* const kPairExtensions[] = {"jpg", "jpeg", "heic", "heif"};

template <size_t N> bool oneOf(const QString& lowerExtension, const char* const (&list)[N]) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* e) { return lowerExtension == QLatin1String(e); });
}

// The lower-cased extension of a file name, without its dot; empty when there is none.
QString lowerExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

QString baseName(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

namespace companions {

// Without a slash lastIndexOf gives -1, so the cut starts at 0 and a bare name comes back whole; a
// path ending in a slash gives an empty name.
QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

// Works on the file system's own bytes. Only A to Z change, so the bytes of a multi-byte UTF-8
// character stay intact. "IMG_1.CR2.xmp" gives "img_1".
QByteArray bucketOf(const char* name) {
    const char* dot = std::strchr(name, '.');
    QByteArray key(name, dot ? qsizetype(dot - name) : qsizetype(std::strlen(name)));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

QHash<QByteArray, QStringList> scanFolder(const QString& folder) {
    QHash<QByteArray, QStringList> found;
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        // Also drops "." and "..". The type comes with the entry, so no name costs a separate stat
        // call.
        if (entry->d_type == DT_DIR)
            continue;
        found[bucketOf(entry->d_name)] << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return found;
}

QStringList companionsAmong(const QString& name, const QStringList& candidates) {
    const QString extension = lowerExtension(name);
    if (oneOf(extension, kSidecarExtensions))
        return {};
    const bool raw = oneOf(extension, kRawExtensions);
    // The dot is part of the prefix, so that IMG_1 does not match IMG_10.CR2.
    const QString base = baseName(name).toCaseFolded() + QLatin1Char('.');
    QStringList members, doubles;
    for (const QString& candidate : candidates) {
        if (candidate == name)
            continue;
        const QString folded = candidate.toCaseFolded();
        if (!folded.startsWith(base))
            continue;
        const QString rest = folded.mid(base.size());
        if (!rest.contains(QLatin1Char('.'))) {
            // The pairing with JPEG and HEIC is one-sided: a sent JPG takes its CR2 through the
            // RAW list, but a sent HEIC does not take a JPG of the same base name.
            if (oneOf(rest, kRawExtensions) || oneOf(rest, kSidecarExtensions) ||
                (raw && oneOf(rest, kPairExtensions)))
                members << candidate;
        } else if (rest.endsWith(QLatin1String(".xmp"))) {
            // Set aside until the members are known, since the folder may list IMG_1.CR2.xmp
            // before IMG_1.CR2. When IMG_1.JPG is sent with both present, the CR2 joins first and
            // then its .xmp; IMG_1.PNG.xmp stays behind, as IMG_1.PNG is no member.
            doubles << candidate;
        }
    }
    // NAME.EXT.xmp belongs to a member NAME.EXT (the sent file or a companion).
    QSet<QString> memberNames{name.toCaseFolded()};
    for (const QString& member : members)
        memberNames.insert(member.toCaseFolded());
    for (const QString& candidate : doubles)
        if (memberNames.contains(candidate.toCaseFolded().chopped(4)))
            members << candidate;
    // The folder's order is the file system's: sorted, a group always comes out alike.
    std::sort(members.begin(), members.end());
    return members;
}

} // namespace companions

using companions::fileNameOf;

QString TargetExtension(const QString& sourcePath) {
    const QString name = fileNameOf(sourcePath);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot).toUpper();
    return extension == QLatin1String(".JPEG") ? QStringLiteral(".JPG") : extension;
}

// "IMG_1.jpeg.xmp" has the inner name "IMG_1.jpeg" and gives ".JPG.XMP"; "IMG_1.xmp" has no inner
// extension and gives ".XMP".
QString MemberExtension(const QString& path) {
    const QString name = fileNameOf(path);
    if (lowerExtension(name) == QLatin1String("xmp")) {
        const QString inner = baseName(name);
        if (inner.contains(QLatin1Char('.')))
            return TargetExtension(inner) + QStringLiteral(".XMP");
    }
    return TargetExtension(name);
}

bool IsSidecar(const QString& path) {
    return oneOf(lowerExtension(fileNameOf(path)), kSidecarExtensions);
}

QStringList FindCompanions(const QString& source) {
    const QString name = fileNameOf(source);
    if (name.isEmpty() || IsSidecar(name))
        return {};
    const QString folder = companions::folderOf(source);
    QStringList companions;
    // The name is encoded back to bytes because scanFolder builds its keys from the bytes of the
    // directory entries.
    const QByteArray key = companions::bucketOf(QFile::encodeName(name).constData());
    for (const QString& member : companions::companionsAmong(name, SourceIndex::shared().bucket(folder, key)))
        companions << folder + member;
    return companions;
}

} // namespace quillo
