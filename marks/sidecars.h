#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

namespace quillo::marks {

// The names in one folder, looked up without regard to case, as the sort's companion rules do.
// Listing a folder once lets a scan of thousands of pictures find every sidecar without asking
// the file system per name.
class FolderNames {
public:
    FolderNames() = default;
    // names: the file names in folder (no paths); folder ends with "/" or is empty.
    FolderNames(const QString& folder, const QStringList& names);
    // Lists the folder (files only, hidden ones included).
    static FolderNames list(const QString& folder);
    // Only the names that share the picture's part before its first dot: all one picture's
    // sidecars and partners can be, found without looking at the rest of a large folder.
    static FolderNames listFor(const QString& picture);

    const QString& folder() const { return FFolder; }
    // The name as it is spelled in the folder; empty when there is none.
    QString find(const QString& name) const;
    // Every name whose part before its first dot is base (case ignored).
    QStringList withStem(const QString& stem) const;

private:
    QString FFolder;
    QHash<QString, QString> FByFolded;   // case-folded name -> name
    QHash<QString, QStringList> FByStem; // case-folded text before the first dot -> names
};

// The extensions the program treats as camera RAW files; the same list as the sort's companion
// rules (app/sorting.cpp), so a pair that travels together is also marked together.
bool isRawName(const QString& name);
// JPEG or HEIC: what a camera writes beside its RAW file.
bool isPairName(const QString& name);

// Which files a mark of a picture reads and writes.
struct SidecarPlan {
    QStringList members;  // the picture and, for a RAW+JPEG pair, its partners (full paths)
    QStringList existing; // the sidecars there already (full paths, spelled as on disk)
    QString fresh;        // where a sidecar is made when there is none (full path)
};

// RAW files and RAW+JPEG pairs keep their marks in NAME.xmp, every other picture in NAME.EXT.xmp;
// a sidecar under the other name (NAME.EXT.xmp from darktable, NAME.xmp from Lightroom) counts as
// well, for any member of a pair. picture is a full path in names's folder.
SidecarPlan planSidecars(const QString& picture, const FolderNames& names);

} // namespace quillo::marks
