/*
 * Checks how strictly two file identities are compared, using values built by hand so that no card
 * or share is needed. On ordinary disks device, inode and change time count; on loose file systems
 * only size and a coarse modification time do. A second table checks which file system type
 * numbers are classed as loose.
 */
#include "platform/fileidentity.h"

#include <gtest/gtest.h>

namespace quillo::platform {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// Looseness travels as a bit inside the device number, so it needs no field of its own. The change
// time defaults to 0, which makes it equal on both sides in rows that are not about it.
FileIdentity identity(bool loose, std::uint64_t device, std::uint64_t inode, std::int64_t size,
                      std::int64_t mtimeNs, std::int64_t ctimeNs = 0) {
    FileIdentity id;
    id.device = device | (loose ? FileIdentity::kLooseDevice : 0);
    id.inode = inode;
    id.size = size;
    id.mtimeNs = mtimeNs;
    id.ctimeNs = ctimeNs;
    return id;
}

// A card (FAT, exFAT, FUSE, SMB) numbers files anew on moves and remounts and keeps times in 2 s
// steps: there the file is known by its size and time; elsewhere by device and inode too.
TEST(FileIdentity, OnCardsTheFileIsKnownBySizeAndTime) {
    // t is 1222222223.5 s. Rounded down to a 2 s step it becomes 1222222222 s, which is onFat: the
    // time the same file would show on a card.
    const std::int64_t t = 1222222223 * kSecond + 500'000'000;
    const std::int64_t onFat = 1222222222 * kSecond;
    // Three questions of rising strictness. On a disk they part: one nanosecond in modification
    // time ends sameContent but not sameFile, and a new change time ends only unchanged. In the
    // card rows all three agree.
    struct Case {
        const char* name;
        FileIdentity a, b;
        bool sameFile, sameContent, unchanged;
    } cases[] = {
        {"disk: the same file", identity(false, 1, 2, 10, t, 7), identity(false, 1, 2, 10, t, 7), true, true,
         true},
        {"disk: touched since", identity(false, 1, 2, 10, t, 7), identity(false, 1, 2, 10, t, 8), true, true,
         false},
        {"disk: another inode", identity(false, 1, 2, 10, t), identity(false, 1, 3, 10, t), false, false,
         false},
        {"disk: another time", identity(false, 1, 2, 10, t), identity(false, 1, 2, 10, t + 1), true, false,
         false},
        {"card: renumbered and remounted", identity(true, 5, 2, 10, onFat, 1),
         identity(true, 6, 9, 10, onFat, 4), true, true, true},
        {"card: another size", identity(true, 5, 2, 10, onFat), identity(true, 5, 2, 11, onFat), false, false,
         false},
        {"card: the time's 2 s step", identity(false, 1, 2, 10, t), identity(true, 5, 9, 10, onFat), true,
         true, true},
        {"card: 2 s later", identity(true, 5, 2, 10, onFat), identity(true, 5, 2, 10, onFat + 2 * kSecond),
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pair is compared both ways round, because in the mixed row only one side is loose
        // and the answer must not depend on which side is asked.
        for (const auto& [x, y] : {std::pair(c.a, c.b), std::pair(c.b, c.a)}) {
            EXPECT_EQ(x.sameFileAs(y), c.sameFile);
            EXPECT_EQ(x.sameContentAs(y), c.sameContent);
            EXPECT_EQ(x.unchangedSince(y), c.unchanged);
        }
    }
    // The same device number 5 on both lines shows that the marker bit decides, not the number.
    EXPECT_TRUE(identity(true, 5, 2, 10, onFat).loose());
    EXPECT_FALSE(identity(false, 5, 2, 10, onFat).loose());
}

TEST(FileIdentity, CardsAndSharesAreTheLooseFileSystems) {
    struct Case {
        const char* name;
        // 64 bits wide because values such as 0xff534d42 do not fit a signed 32-bit integer and
        // would turn negative.
        std::int64_t type;
        bool loose;
    } cases[] = {
        {"vfat", 0x4d44, true},       {"exfat", 0x2011bab0, true}, {"fuse", 0x65735546, true},
        {"cifs", 0xff534d42, true},   {"ext4", 0xef53, false},     {"tmpfs", 0x01021994, false},
        {"btrfs", 0x9123683e, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LooseFileSystem(c.type), c.loose);
    }
}

} // namespace
} // namespace quillo::platform
