#pragma once

#include "platform/fileidentity.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace quillo::platform {

// One line for every file operation done (copy, link, rename, unlink, trash), naming the files:
// QT_LOGGING_RULES="quillo.files.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcFiles)

// The file services the sort action stands on. Users' only copies of their photos pass through
// here, so no call ever replaces an existing name, and no half-written file ever carries a
// final name. Paths are taken as given (a relative one is relative to the current folder).

// The outcome of placing or removing a file. Compares with its Kind, so
// `CopyFileNoReplace(a, b) == FileResult::Done` reads as before; error carries the system's
// reason (errno) of a failure so that the caller's message can say why.
class FileResult {
public:
    enum Kind {
        Done,
        NameTaken,  // something (file, folder, link) already has the target name: nothing changed
        Failed,     // the source could not be read, the target folder written, the disk was full...:
                    // nothing changed
        SourceKept, // a move by copy: the copy is there, but the source could not be removed
        Changed,    // a move: the source name no longer holds the very file placed, or it was
                    // changed meanwhile, so it stays; a copy stays beside it (a second name made
                    // by the link fallback goes again)
    };
    constexpr FileResult(Kind kind = Failed, int error = 0, bool atSource = false)
        : kind(kind), error(error), atSource(atSource) {}
    constexpr operator Kind() const { return kind; }

    Kind kind;
    int error;     // errno of a failure (Failed, SourceKept), 0 otherwise
    bool atSource; // the failure was reading or removing the source, not writing the target
};

enum class Flush {
    No,  // a plain copy, whose source stays, need not wait for the disk
    Yes, // the copy is on disk, with its folder entry, before the call returns
};

// A regular file, links followed.
bool FileExists(const QString& path);
// A folder, links followed.
bool DirectoryExists(const QString& path);
// Anything has the name: a file, a folder, a link (a dangling one too).
bool NameTaken(const QString& path);
// Makes the last level of the path only; false when it cannot (parent missing, no right...),
// with errno telling why.
bool CreateDirectory(const QString& path);
bool DeleteFile(const QString& path);
// Both names lead to the same file (one is a hard link of the other).
bool SameFile(const QString& a, const QString& b);
// Flushes a file's data and its folder entry to disk.
bool FlushToDisk(const QString& path);
// Whether this process could remove the name: Done, or Failed with the reason (the name is
// missing, its folder is not writable or on a read-only file system, or the folder is sticky
// and neither it nor the file is ours). Asked before a move copies anything.
FileResult CheckRemovable(const QString& path);

// How a finished copy gets its final name. Auto links an unnamed file where the file system
// allows, else renames a named temporary file without replacing; NamedRename always takes a
// named temporary file; LinkUnlink and ExclusiveCreate are the fallbacks of file systems without
// a no-replace rename. Tests force each way, which most file systems never need.
enum class Publish { Auto, NamedRename, LinkUnlink, ExclusiveCreate };

// How one copy or move is carried out: the program always takes the default; tests force each
// way of naming the copy and step in at its moments.
struct PublishOptions {
    Publish publish = Publish::Auto;
    // Runs just before the finished copy is given its name (tests let another program take the
    // name at that moment, or kill the writer); empty for none.
    std::function<void(const QString& target)> beforePublish;
    // Runs where a file system without a no-replace rename or hard links has the name reserved
    // by an empty file of ours, just before the finished copy is moved over it.
    std::function<void(const QString& target)> overPlaceholder;
    // Looks through the target folder for stale temporary files even where this run already did.
    bool clearStaleAgain = false;
};

// The source of a copy, still open once the copy is made, with its identity when it was
// opened: a move removes the source only if the name still holds that very file, unchanged.
class OpenSource {
public:
    OpenSource() = default;
    ~OpenSource();
    OpenSource(const OpenSource&) = delete;
    OpenSource& operator=(const OpenSource&) = delete;
    bool isOpen() const { return FFd >= 0; }
    const FileIdentity& identity() const { return FIdentity; }

private:
    friend FileResult CopyFileNoReplace(const QString&, const QString&, Flush, OpenSource*,
                                        const PublishOptions&);
    friend FileResult RemoveCopiedSource(const QString&, OpenSource&);
    int FFd = -1;
    FileIdentity FIdentity;
};

// Copies a regular file's data, modification time and permission bits to target, which must not
// exist. Where the file system allows, the data goes to an unnamed file in the target folder
// (O_TMPFILE) that is then linked to the final name; elsewhere to a temporary file named
// ".quillo-tmp-<pid>-XXXXXX", so that one left by a killed run is recognised and removed before
// the next copy into that folder. On failure whatever was made is removed.
// With keepOpen given, the source stays open in it after a successful copy (see RemoveCopiedSource).
FileResult CopyFileNoReplace(const QString& source, const QString& target, Flush flush = Flush::No,
                             OpenSource* keepOpen = nullptr, const PublishOptions& options = {});
// Removes the source of a copy just made, but only while its name still refers to the very file
// that was copied, unchanged since it was opened (device, inode, size, modification and change
// times, checked on the open file and on the name just before the unlink). Done, Changed (both
// stay), or SourceKept with the reason the unlink failed. Closes the source.
FileResult RemoveCopiedSource(const QString& source, OpenSource& copied);
// Removes a name only while it still refers to the file with that identity, unchanged.
FileResult RemoveIfUnchanged(const QString& path, const FileIdentity& expected);
// A second name for a regular file (a hard link), never replacing one. Failed when the file
// system cannot (error EXDEV: another file system; EPERM and the like: no hard links there)
// or the source is not a regular file.
FileResult LinkFileNoReplace(const QString& source, const QString& target);
// Within one file system a single no-replace rename; across file systems the copy, flushed to
// disk, and only then the source is removed, as RemoveCopiedSource does. beforeCopy runs just
// before such a copy starts. Done when the file has arrived and the source is gone; SourceKept
// or Changed when the copy is there but the source stays.
FileResult MoveFileNoReplace(const QString& source, const QString& target,
                             const std::function<void()>& beforeCopy = {},
                             const PublishOptions& options = {});

} // namespace quillo::platform
