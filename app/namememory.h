#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace quillo {

// The numbers of one name pattern (prefix and width, counted from Start) that a folder's names
// hold, by base name: a number is taken when any name in the folder is the prefix and the number
// (padded as ZeroPad pads it), alone or followed by a dot and anything, whatever its extension.
// Numbers past what a folder can hold are not kept: the search checks each name there anyway.
class TakenNumbers {
public:
    explicit TakenNumbers(qint64 start = 1) : FStart(start), FFirstFree(start) {}
    qint64 start() const { return FStart; }
    bool taken(qint64 n) const;
    void take(qint64 n);
    // The first number from `from` on that is not known to be taken.
    qint64 firstFree(qint64 from) const;

    // The numbers taken in folder, from one read of it; nothing for the patterns the plain
    // search handles (a prefix holding a folder, a negative Start, a width past 18 digits) or a
    // folder that cannot be read.
    static std::optional<TakenNumbers> scan(const QString& folder, const QString& prefix, int width,
                                            qint64 start);
    // Whether any name in folder has the base name stem (the plain search's check).
    static bool stemTaken(const QString& folder, const QString& stem);

private:
    qint64 FStart;
    qint64 FFirstFree; // every number from FStart up to it is taken: a search starts there
    std::vector<bool> FBits;
};

// Remembers, per destination folder and name pattern, the numbers known to be taken, so that a
// send into a folder that already holds thousands of numbered files neither reads it again nor
// tries every name from Start. An entry holds while the folder (device, inode, modification time)
// is as it was seen just after the last send into it: any change by another program, a file
// added or removed, makes the next send read the folder again (once, rather than a stat per
// taken name). One memory serves the whole process (TfmMain's sends and batches). What another
// program does to the folder while Quillo places a file there cannot be told from Quillo's own
// change: at worst a number it freed at that moment is not reused; nothing is ever replaced.
class NameMemory {
public:
    static NameMemory& shared();
    void clear();

    struct Stamp {
        std::uint64_t device = 0, inode = 0;
        std::int64_t mtimeNs = 0;
        bool valid = false;
        friend bool operator==(const Stamp&, const Stamp&) = default;
    };
    static Stamp stampOf(const QString& folder);
    // The numbers remembered for the pattern, after checking the folder's stamp (the entries of a
    // changed folder are dropped).
    std::optional<TakenNumbers> numbers(const QString& folder, const QString& pattern);
    // After a send: the numbers taken now, with the folder's stamp taken just after it.
    void record(const QString& folder, const QString& pattern, const TakenNumbers& numbers, const Stamp& now);
    void forget(const QString& folder);

private:
    struct Folder {
        Stamp stamp;
        QHash<QString, TakenNumbers> patterns;
    };
    std::mutex FMutex;
    QHash<QString, Folder> FFolders;
};

} // namespace quillo
