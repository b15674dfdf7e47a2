#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct stat;

namespace quillo::platform {

// What tells one file from another and a changed file from an unchanged one: the journal keeps it
// for every file it places, a move checks it before it removes a source, and the picture cache
// keys its entries by it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0; // modification time, nanoseconds since the epoch
    std::int64_t ctimeNs = 0; // status change time, nanoseconds since the epoch

    // The same file (device and inode), with the same size and modification time.
    bool sameContentAs(const FileIdentity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               mtimeNs == other.mtimeNs;
    }
    // As sameContentAs, and not touched since (the change time moves on any write, rename or chmod).
    bool unchangedSince(const FileIdentity& other) const {
        return sameContentAs(other) && ctimeNs == other.ctimeNs;
    }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identityOf(const struct stat& st);
// The identity of what the name refers to, links not followed; nothing when there is nothing.
std::optional<FileIdentity> identityOfName(const QString& path);
// The identity of an open file.
std::optional<FileIdentity> identityOfFd(int fd);

} // namespace quillo::platform
