/*
 * Works out which XMP files belong to a picture and where a new one would go. A folder's names are
 * read once into two case-folded lookups, by whole name and by stem, and planSidecars() answers
 * from these without going to the disk. A full listing can serve many pictures of a folder;
 * listFor() keeps just the names sharing one picture's stem, which is enough because its partners
 * and sidecars share that stem.
 */
#include "marks/sidecars.h"

#include <QFile>

#include <algorithm>

#include <dirent.h>
#include <strings.h>

namespace quillo::marks {

namespace {

// Kept equal to the sort's lists (app/sorting.cpp), which decide what travels together.
const char* const kRawExtensions[] = {"cr2", "cr3", "nef", "nrw", "arw", "dng",
                                      "raf", "orf", "rw2", "pef", "srw"};
const char* const kPairExtensions[] = {"jpg", "jpeg", "heic", "heif"};

template <size_t N> bool oneOf(const QString& name, const char* const (&list)[N]) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* e) { return extension == QLatin1String(e); });
}

// Cuts at the first dot, not the last, so that "IMG_1.CR2", "IMG_1.xmp" and "IMG_1.CR2.xmp" all
// fall under "img_1".
QString stemOf(const QString& name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)).toCaseFolded();
}

QString withoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

} // namespace

bool isRawName(const QString& name) {
    return oneOf(name, kRawExtensions);
}
bool isPairName(const QString& name) {
    return oneOf(name, kPairExtensions);
}

FolderNames::FolderNames(const QString& folder, const QStringList& names) : FFolder(folder) {
    FByFolded.reserve(names.size());
    for (const QString& name : names) {
        FByFolded.insert(name.toCaseFolded(), name);
        FByStem[stemOf(name)] << name;
    }
}

// A folder that cannot be opened gives the same result as an empty one; no error is reported.
FolderNames FolderNames::list(const QString& folder) {
    QStringList names;
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (DIR* dir = ::opendir(native.constData())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_type != DT_DIR)
                names << QFile::decodeName(entry->d_name);
        ::closedir(dir);
    }
    return FolderNames(folder, names);
}

FolderNames FolderNames::listFor(const QString& picture) {
    const QString folder = picture.left(picture.lastIndexOf(QLatin1Char('/')) + 1);
    const QString stem = stemOf(picture.mid(folder.size()));
    QByteArray ascii;
    for (QChar c : stem) {
        if (c.unicode() > 0x7F) {
            ascii.clear();
            break;
        }
        ascii += char(c.unicode());
    }
    // A stem that is empty or has a non-ASCII character cannot be matched bytewise below, so the
    // whole folder is listed instead.
    if (ascii.isEmpty())
        return list(folder);
    QStringList names;
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (DIR* dir = ::opendir(native.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            // ASCII letters are lowered alike by case folding, and any other byte differs.
            const char* name = entry->d_name;
            // The stem must be followed by a dot or the end, or "img_1" would also take
            // "IMG_10.JPG".
            if (entry->d_type != DT_DIR &&
                ::strncasecmp(name, ascii.constData(), size_t(ascii.size())) == 0 &&
                (name[ascii.size()] == '.' || name[ascii.size()] == '\0'))
                names << QFile::decodeName(name);
        }
        ::closedir(dir);
    }
    return FolderNames(folder, names);
}

QString FolderNames::find(const QString& name) const {
    return FByFolded.value(name.toCaseFolded());
}

QStringList FolderNames::withStem(const QString& stem) const {
    return FByStem.value(stem.toCaseFolded());
}

SidecarPlan planSidecars(const QString& picture, const FolderNames& names) {
    const QString folder = picture.left(picture.lastIndexOf(QLatin1Char('/')) + 1);
    const QString name = picture.mid(folder.size());
    const QString base = withoutExtension(name);
    const QString foldedBase = base.toCaseFolded();

    SidecarPlan plan;
    plan.members << picture;
    QString rawBase = isRawName(name) ? base : QString();
    if (isRawName(name) || isPairName(name)) {
        // The partners: the same base name, one more extension, a RAW one or (beside a RAW) a JPEG.
        QStringList raws, pairs;
        for (const QString& candidate : names.withStem(stemOf(name))) {
            // A shared stem is not enough: "a.1.jpg" and "a.2.cr2" are both under "a", but their
            // bases differ, so they are no pair.
            if (candidate == name || withoutExtension(candidate).toCaseFolded() != foldedBase)
                continue;
            if (isRawName(candidate))
                raws << candidate;
            else if (isPairName(candidate))
                pairs << candidate;
        }
        // Sorted so that the RAW chosen below, and the order of the members, do not depend on the
        // order the directory was read in.
        std::sort(raws.begin(), raws.end());
        std::sort(pairs.begin(), pairs.end());
        if (rawBase.isEmpty() && !raws.isEmpty())
            rawBase = withoutExtension(raws.first());
        for (const QString& raw : raws)
            plan.members << folder + raw;
        // Without a RAW there is no pair: "IMG_1.JPG" beside "IMG_1.HEIC" stays a picture of its
        // own.
        if (!rawBase.isEmpty())
            for (const QString& pair : pairs)
                plan.members << folder + pair;
    }

    // Both naming styles are looked for: "IMG_1.CR2" with "IMG_1.JPG" gives IMG_1.xmp,
    // IMG_1.CR2.xmp and IMG_1.JPG.xmp.
    QStringList wanted{base + QStringLiteral(".xmp")};
    for (const QString& member : plan.members)
        wanted << member.mid(folder.size()) + QStringLiteral(".xmp");
    for (const QString& sidecar : wanted) {
        const QString found = names.find(sidecar);
        // The path uses the spelling found on disk. A name without an extension asks for the same
        // sidecar twice, hence the check for duplicates.
        if (!found.isEmpty() && !plan.existing.contains(folder + found))
            plan.existing << folder + found;
    }
    // "IMG_1.JPG" alone gets IMG_1.JPG.xmp; with "IMG_1.CR2" beside it, either picture gets
    // IMG_1.xmp.
    plan.fresh =
        rawBase.isEmpty() ? picture + QStringLiteral(".xmp") : folder + rawBase + QStringLiteral(".xmp");
    return plan;
}

} // namespace quillo::marks
