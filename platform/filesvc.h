#pragma once

#include <QString>

#include <functional>

namespace quillo::platform {

// The file services the sort action stands on. Users' only copies of their photos pass through
// here, so no call ever replaces an existing name, and no half-written file ever carries a
// final name. Paths are taken as given (a relative one is relative to the current folder).

// The outcome of placing a file under a new name. NameTaken and Failed change nothing.
enum class FileResult {
    Done,
    NameTaken, // something (file, folder, link) already has the target name
    Failed,    // the source could not be read, the target folder written, the disk was full...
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
// Makes the last level of the path only; false when it cannot (parent missing, no right...).
bool CreateDirectory(const QString& path);
bool DeleteFile(const QString& path);
// Both names lead to the same file (one is a hard link of the other).
bool SameFile(const QString& a, const QString& b);
// Flushes a file's data and its folder entry to disk.
bool FlushToDisk(const QString& path);

// Copies a regular file's data, modification time and permission bits to target, which must not
// exist: the data goes to a hidden temporary file in the target folder, which is then linked to
// the final name without replacing anything. On failure whatever was made is removed.
FileResult CopyFileNoReplace(const QString& source, const QString& target, Flush flush = Flush::No);
// A second name for a regular file (a hard link), never replacing one. Failed when the file
// system cannot (another file system, no hard links there) or the source is not a regular file.
FileResult LinkFileNoReplace(const QString& source, const QString& target);
// Within one file system a single no-replace rename; across file systems the copy, flushed to
// disk, and only then the source is deleted. Done when the file has arrived, even if the source
// could not be deleted afterwards (it is then still there, next to its copy).
FileResult MoveFileNoReplace(const QString& source, const QString& target);

namespace detail {
// How a finished temporary file gets its final name. Auto tries a no-replace rename, then a
// hard link, then an exclusive create; tests force the fallbacks, which most file systems
// never need.
enum class Publish { Auto, LinkUnlink, ExclusiveCreate };
void setPublishForTesting(Publish publish);
// Runs just before the finished temporary file is given its name (tests let another program
// take the name at that moment); empty for none.
void setBeforePublishForTesting(std::function<void(const QString& target)> hook);
} // namespace detail

} // namespace quillo::platform
