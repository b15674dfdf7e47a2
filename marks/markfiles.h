#pragma once

#include "marks/marks.h"
#include "marks/sidecars.h"
#include "platform/fileidentity.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

namespace quillo::marks {

// Reads the marks of a picture (a RAW+JPEG pair as one): the sidecars first, the newest on disk
// deciding when they disagree, then the XMP inside the picture. A sidecar that holds none of the
// marks' properties says nothing; one that is not XMP is listed in Marks::unreadable. Never
// throws for what the files hold; a picture that is not there has no marks.
Marks readMarks(const QString& picture);
// The same, with the picture's folder already listed (a scan lists each folder once).
Marks readMarks(const QString& picture, const FolderNames& folder);

// One file a mark wrote: enough for the journal to put it back exactly.
struct RewrittenFile {
    QString path;
    std::optional<QByteArray> before; // its bytes before; nothing when the mark made it
    platform::FileIdentity after;     // what the name held right after the mark
};

struct MarkOutcome {
    Marks before;               // as read just before the write
    Marks after;                // what every sidecar of the picture now says
    QList<RewrittenFile> files; // empty when the marks were so already
};

// Makes a mark: every sidecar of the picture (or a new one in the place its kind of file keeps
// it) is brought to say the marks that change gives. Each file is read, changed in the marks'
// properties only, written to a new file in the same folder with the old one's permissions and
// renamed over it; a sidecar that changed meanwhile is read again first. Nothing is changed when
// any sidecar is not XMP or cannot be read, or the folder cannot be written (MarksError or
// platform::FileError, naming the file). The picture itself is never written.
// beforeReplace runs once the new files are made, just before the check that the sidecars are
// as they were read and the renames (tests change a sidecar at that moment).
MarkOutcome writeMarks(const QString& picture, const MarkChange& change,
                       const std::function<void()>& beforeReplace = {});

} // namespace quillo::marks
