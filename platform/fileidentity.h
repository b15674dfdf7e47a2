#pragma once

#include <QString>

#include <cstdint>
#include <optional>

struct stat;

namespace quillo::platform {

// What tells one file from another and a changed file from an unchanged one: the journal keeps it
// for every file it places, a move checks it before it removes a source, and the picture cache
// keys its entries by it.
//
// On cards and shares (FAT, exFAT, FUSE, SMB) the device and inode numbers are no proof: FAT
// numbers a file anew when it moves between folders or the card is mounted again, and its times
// have 2 s steps. Such an identity is marked loose (in the device's top bit, which no real
// device number uses, so that the mark is kept wherever the numbers are stored), and any
// comparison with a loose side goes by size and modification time only, to FAT's 2 s step.
struct FileIdentity {
    static constexpr std::uint64_t kLooseDevice = std::uint64_t(1) << 63;
    static constexpr std::int64_t kLooseTimeStepNs = 2'000'000'000;

    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0; // modification time, nanoseconds since the epoch
    std::int64_t ctimeNs = 0; // status change time, nanoseconds since the epoch

    // Read from a file system whose inode numbers and times cannot be trusted.
    bool loose() const { return (device & kLooseDevice) != 0; }

    // The same file: the same device and inode; on a loose side, the same size and time.
    bool sameFileAs(const FileIdentity& other) const {
        if (loose() || other.loose())
            return sameSizeAndTimeAs(other);
        return device == other.device && inode == other.inode;
    }
    // The same size and modification time (to the 2 s step where a side is loose), as a copy
    // keeps them.
    bool sameSizeAndTimeAs(const FileIdentity& other) const {
        if (size != other.size)
            return false;
        if (!loose() && !other.loose())
            return mtimeNs == other.mtimeNs;
        const std::int64_t apart =
            mtimeNs > other.mtimeNs ? mtimeNs - other.mtimeNs : other.mtimeNs - mtimeNs;
        return apart < kLooseTimeStepNs;
    }
    // The same file (sameFileAs), with the same size and modification time.
    bool sameContentAs(const FileIdentity& other) const {
        return sameFileAs(other) && sameSizeAndTimeAs(other);
    }
    // As sameContentAs, and not touched since (the change time moves on any write, rename or
    // chmod; a loose file system keeps no change time worth the name).
    bool unchangedSince(const FileIdentity& other) const {
        return sameContentAs(other) && (loose() || other.loose() || ctimeNs == other.ctimeNs);
    }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Whether a file system (statfs's f_type) numbers its files anew on moves or remounts.
bool LooseFileSystem(std::int64_t type);
// The identity from a stat; loose when the file system is (the caller knows it from statfs).
FileIdentity identityOf(const struct stat& st, bool loose = false);
// The identity of what the name refers to, links not followed; nothing when there is nothing.
std::optional<FileIdentity> identityOfName(const QString& path);
// The identity of an open file.
std::optional<FileIdentity> identityOfFd(int fd);

} // namespace quillo::platform
