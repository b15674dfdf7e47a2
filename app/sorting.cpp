#include "app/sorting.h"

#include "platform/errors.h"
#include "platform/filesvc.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace quillo {

using platform::FileError;
using platform::FileResult;

namespace {

// Longer than any path can be: a larger stored width would only make a name that no file system
// takes, so it is not worth building a gigantic text for it.
constexpr int kMaxWidth = 4096;
// A file system that refuses every free-looking name would otherwise keep the search going.
constexpr int kMaxRefusals = 10000;

const char* const kRawExtensions[] = {"cr2", "cr3", "nef", "nrw", "arw", "dng",
                                      "raf", "orf", "rw2", "pef", "srw"};
const char* const kSidecarExtensions[] = {"xmp", "aae", "thm", "pp3", "dop"};
const char* const kPairExtensions[] = {"jpg", "jpeg", "heic", "heif"};

template <size_t N> bool oneOf(const QString& lowerExtension, const char* const (&list)[N]) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* e) { return lowerExtension == QLatin1String(e); });
}

QString fileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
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

// What a folder scan keys its names by: the name up to its first dot, ASCII letters lowered.
// Every companion of a file shares its key, so a scan looks at few names closely.
QByteArray bucketOf(const char* name) {
    const char* dot = std::strchr(name, '.');
    QByteArray key(name, dot ? qsizetype(dot - name) : qsizetype(std::strlen(name)));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return key;
}

// The names in a folder, by key; folders (which cannot be sent) are left out.
QHash<QByteArray, QStringList> scanFolder(const QString& folder) {
    QHash<QByteArray, QStringList> found;
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = ::opendir(native.constData());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type == DT_DIR)
            continue;
        found[bucketOf(entry->d_name)] << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return found;
}

// The companions of the file named name among candidates (names in the same folder).
QStringList companionsAmong(const QString& name, const QStringList& candidates) {
    const QString extension = lowerExtension(name);
    if (oneOf(extension, kSidecarExtensions))
        return {};
    const bool raw = oneOf(extension, kRawExtensions);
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
            if (oneOf(rest, kRawExtensions) || oneOf(rest, kSidecarExtensions) ||
                (raw && oneOf(rest, kPairExtensions)))
                members << candidate;
        } else if (rest.endsWith(QLatin1String(".xmp"))) {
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

// Takes back the files just placed, unless the send goes on with them.
class TakeBack {
public:
    explicit TakeBack(std::function<void()> undo) : FUndo(std::move(undo)) {}
    ~TakeBack() {
        if (FUndo)
            FUndo();
    }
    TakeBack(const TakeBack&) = delete;
    TakeBack& operator=(const TakeBack&) = delete;
    void keep() { FUndo = nullptr; }

private:
    std::function<void()> FUndo;
};

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void failWith(const FileResult& result, const QString& source, const QString& target) {
    if (result.atSource)
        throw FileError::fromErrno(QStringLiteral("Cannot read"), source, result.error);
    throw FileError::fromErrno(QStringLiteral("Cannot write"), target, result.error);
}

FileError changedWhileMoved(const QString& source, const QString& target) {
    return FileError(QStringLiteral("The file %1 changed while it was moved: it stays where it was, and the "
                                    "copy %2 is kept beside it.")
                         .arg(source, target));
}

FileError notRemoved(const QString& source, const QString& target, int error) {
    return FileError(
        QStringLiteral("The file %1 was copied to %2 but could not be removed: %3. Both are kept.")
            .arg(source, target, reason(error)));
}

} // namespace

QString ZeroPad(qint64 number, int width) {
    QString text = QString::number(number);
    const int wanted = std::min(width, kMaxWidth);
    if (text.size() < wanted)
        text.prepend(QString(wanted - text.size(), QLatin1Char('0')));
    return text;
}

QString TargetExtension(const QString& sourcePath) {
    const QString name = fileNameOf(sourcePath);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot).toUpper();
    return extension == QLatin1String(".JPEG") ? QStringLiteral(".JPG") : extension;
}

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

namespace {

// The names of the folder files are sent from, by bucket: read once, then kept while the
// folder is as it was last seen (device, inode, modification time), Quillo's own moves out of
// it taken into account, so that a send from a folder of 100,000 files does not read it again.
// One folder at a time.
class SourceIndex {
public:
    static SourceIndex& shared() {
        static SourceIndex index;
        return index;
    }

    QStringList bucket(const QString& folder, const QByteArray& key) {
        const NameMemory::Stamp now = NameMemory::stampOf(folder);
        std::lock_guard lock(FMutex);
        if (!now.valid)
            return {};
        if (folder != FFolder || now != FStamp) {
            FFolder = folder;
            FStamp = now;
            FNames = scanFolder(folder);
        }
        return FNames.value(key);
    }

    // After a send moved these files out of folder, which is now as stamped (taken just after
    // our own change: another program's change from now on is noticed). When the send also put
    // files into that folder, it is read again next time.
    void moved(const QString& folder, const QStringList& names, const NameMemory::Stamp& now,
               bool filesAdded) {
        std::lock_guard lock(FMutex);
        if (folder != FFolder)
            return;
        if (filesAdded || !now.valid) {
            FFolder.clear();
            FNames.clear();
            return;
        }
        for (const QString& name : names) {
            auto found = FNames.find(bucketOf(QFile::encodeName(name).constData()));
            if (found != FNames.end())
                found->removeAll(name);
        }
        FStamp = now;
    }

private:
    std::mutex FMutex;
    QString FFolder;
    NameMemory::Stamp FStamp;
    QHash<QByteArray, QStringList> FNames;
};

} // namespace

QStringList FindCompanions(const QString& source) {
    const QString name = fileNameOf(source);
    if (name.isEmpty() || IsSidecar(name))
        return {};
    const QString folder = folderOf(source);
    QStringList companions;
    const QByteArray key = bucketOf(QFile::encodeName(name).constData());
    for (const QString& member : companionsAmong(name, SourceIndex::shared().bucket(folder, key)))
        companions << folder + member;
    return companions;
}

QString CandidateName(const QString& folder, const QString& prefix, qint64 number, int width,
                      const QString& extension) {
    return folder + prefix + ZeroPad(number, width) + extension;
}

QString FolderPromptText(const QString& folder) {
    return QStringLiteral("The folder ") + folder + QStringLiteral(" don't exit.") + QStringLiteral("\r\n") +
           QStringLiteral("Make it ?");
}

QString JoinableFolder(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

// ---- the free-name memory

NameMemory& NameMemory::shared() {
    static NameMemory memory;
    return memory;
}

void NameMemory::clear() {
    std::lock_guard lock(FMutex);
    FFolders.clear();
}

NameMemory::Stamp NameMemory::stampOf(const QString& folder) {
    struct stat st;
    Stamp stamp;
    const QByteArray native = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    if (::stat(native.constData(), &st) != 0)
        return stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.valid = true;
    return stamp;
}

QList<std::optional<qint64>> NameMemory::firstFree(const QString& folder, const QStringList& patterns) {
    const Stamp now = stampOf(folder);
    std::lock_guard lock(FMutex);
    QList<std::optional<qint64>> result(patterns.size());
    auto found = FFolders.find(folder);
    if (found == FFolders.end())
        return result;
    if (!now.valid || found->stamp != now) {
        FFolders.erase(found);
        return result;
    }
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        const auto next = found->next.constFind(patterns.at(i));
        if (next != found->next.constEnd())
            result[i] = *next;
    }
    return result;
}

void NameMemory::forget(const QString& folder) {
    std::lock_guard lock(FMutex);
    FFolders.remove(folder);
}

void NameMemory::record(const QString& folder, const QStringList& patterns, const QList<qint64>& firstFree,
                        const Stamp& now) {
    // Taken just after our own change: whatever another program does from now on moves the
    // folder's modification time on. (What it did while our file was being placed cannot be
    // told from ours; at worst a number it freed then is not reused, nothing is replaced.)
    std::lock_guard lock(FMutex);
    if (!now.valid) {
        FFolders.remove(folder);
        return;
    }
    Folder& entry = FFolders[folder];
    if (entry.stamp != now)
        entry.stamp = now;
    for (qsizetype i = 0; i < patterns.size(); ++i)
        entry.next[patterns.at(i)] = firstFree.at(i);
}

// ---- the sorter

namespace {

// Whether a file name is the candidate name of some number for prefix, width and extension
// (exactly as CandidateName builds it), and which.
std::optional<qint64> numberIn(const char* name, size_t length, const QByteArray& prefix, int width,
                               const QByteArray& extension) {
    const size_t fixed = size_t(prefix.size() + extension.size());
    if (length <= fixed || std::memcmp(name, prefix.constData(), size_t(prefix.size())) != 0 ||
        std::memcmp(name + length - size_t(extension.size()), extension.constData(),
                    size_t(extension.size())) != 0)
        return std::nullopt;
    const char* digits = name + prefix.size();
    const size_t count = length - fixed;
    if (count > 18 || count < size_t(std::max(width, 1)))
        return std::nullopt;
    // Wider than width, ZeroPad adds no zeros: a leading zero there is another name.
    if (count > size_t(std::max(width, 1)) && digits[0] == '0')
        return std::nullopt;
    qint64 number = 0;
    for (size_t i = 0; i < count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return std::nullopt;
        number = number * 10 + (digits[i] - '0');
    }
    return number;
}

} // namespace

// The first free number of each pattern: remembered, or else from one look at the folder,
// which finds what the plain search from Start would (one stat per taken name) at the cost of
// reading the folder once. The search then checks every name it takes on, as always.
QList<qint64> Sorter::firstFree(const Destination& destination, const QString& folder,
                                const QStringList& extensions, const QStringList& patterns) const {
    QList<qint64> firsts(patterns.size(), destination.start);
    const QList<std::optional<qint64>> remembered =
        FMemory ? FMemory->firstFree(folder, patterns) : QList<std::optional<qint64>>(patterns.size());
    QList<qsizetype> unknown;
    for (qsizetype i = 0; i < patterns.size(); ++i) {
        if (remembered.at(i))
            firsts[i] = std::max<qint64>(destination.start, *remembered.at(i));
        else
            unknown << i;
    }
    // Names with a folder in their prefix, negative numbers and silly widths: the plain search.
    if (unknown.isEmpty() || destination.start < 0 || destination.width > 18 ||
        destination.prefix.contains(QLatin1Char('/')))
        return firsts;
    const QByteArray prefix = QFile::encodeName(destination.prefix);
    QList<QByteArray> wanted;
    // Numbers from Start on, one bit each: the first free one is at most as far as the folder
    // has entries, so the bits stop there.
    std::vector<std::vector<bool>> taken(size_t(unknown.size()));
    constexpr qint64 kMaxBits = qint64(1) << 24;
    for (qsizetype i : unknown)
        wanted << QFile::encodeName(extensions.at(i));
    DIR* dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return firsts;
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        for (qsizetype k = 0; k < wanted.size(); ++k)
            if (const auto number =
                    numberIn(entry->d_name, length, prefix, destination.width, wanted.at(k))) {
                const qint64 bit = *number - destination.start;
                if (bit < 0 || bit >= kMaxBits)
                    continue;
                std::vector<bool>& bits = taken[size_t(k)];
                if (size_t(bit) >= bits.size())
                    bits.resize(std::max(size_t(bit) + 1, bits.size() * 2), false);
                bits[size_t(bit)] = true;
            }
    }
    ::closedir(dir);
    for (qsizetype k = 0; k < unknown.size(); ++k) {
        const std::vector<bool>& bits = taken[size_t(k)];
        size_t n = 0;
        while (n < bits.size() && bits[n])
            ++n;
        firsts[unknown.at(k)] = destination.start + qint64(n);
    }
    return firsts;
}

Sorter::Sorter(FolderPrompt makeFolder, NameMemory* memory)
    : FMakeFolder(std::move(makeFolder)), FMemory(memory) {}

Sorter::Group Sorter::groupOf(const QString& source) const {
    return groupFrom(source, companions ? FindCompanions(source) : QStringList());
}

bool Sorter::ensureFolder(const Destination& destination) {
    if (platform::DirectoryExists(destination.folder))
        return true;
    if (!FMakeFolder || !FMakeFolder(destination.folder))
        return false;
    if (!platform::CreateDirectory(destination.folder)) {
        const int error = errno;
        throw FileError::fromErrno(QStringLiteral("Cannot make the folder"), destination.folder, error);
    }
    return true;
}

namespace {

QString patternKey(const Destination& destination, const QString& extension) {
    return destination.prefix + QLatin1Char('\n') + QString::number(destination.width) + QLatin1Char('\n') +
           extension + QLatin1Char('\n') + QString::number(destination.start);
}

enum class Placed { NotPlaced, ByLink, ByCopy, ByMove };

struct Member {
    QString source, target;
    Placed placed = Placed::NotPlaced;
    bool copyHooked = false;       // the journal was told a move by copy may start
    platform::FileIdentity linked; // a second name's or a copy's identity, just after it was placed
    platform::OpenSource open;     // a copy's source, still open
    FileResult moveResult;         // of a move made at once (Placed::ByMove)
    bool moved = false;
};

} // namespace

SendOutcome Sorter::send(const Destination& destination, const QString& source, const IsMove& isMove) {
    FLastTarget.clear();
    if (!ensureFolder(destination))
        return {};
    if (source.isEmpty())
        return {};
    return sendGroup(destination, JoinableFolder(destination.folder), groupOf(source), isMove);
}

SendOutcome Sorter::sendGroup(const Destination& destination, const QString& folder, const Group& listed,
                              const IsMove& isMove) {
    if (!platform::identityOfName(listed.sources.first()))
        throw FileError::fromErrno(QStringLiteral("Cannot read"), listed.sources.first(), ENOENT);
    // A companion gone since the folder was looked at is no longer part of the group.
    Group group;
    for (qsizetype i = 0; i < listed.sources.size(); ++i)
        if (i == 0 || platform::NameTaken(listed.sources.at(i))) {
            group.sources << listed.sources.at(i);
            group.extensions << listed.extensions.at(i);
        }
    const qsizetype count = group.sources.size();

    // Inside a batch the answer for its first file holds for the others; else it is asked
    // once the files are in place, or before, when a source could not be removed.
    std::optional<bool> move = FBatchMove;
    if (!move || *move) {
        for (const QString& member : group.sources) {
            const FileResult removable = platform::CheckRemovable(member);
            if (removable == FileResult::Done)
                continue;
            if (!move)
                move = isMove();
            if (*move)
                throw FileError(QStringLiteral("Cannot move %1: its folder does not let it be removed (%2). "
                                               "Nothing was copied.")
                                    .arg(member, reason(removable.error)));
            break;
        }
    }

    QStringList patterns;
    for (const QString& extension : group.extensions)
        patterns << patternKey(destination, extension);
    QList<qint64> firsts = firstFree(destination, folder, group.extensions, patterns);

    std::vector<std::unique_ptr<Member>> members;
    auto hookEnd = [&](Member& m, CopyEnd end) {
        if (m.copyHooked && afterCrossDeviceCopy)
            afterCrossDeviceCopy(m.source, m.target, end);
        m.copyHooked = false;
    };
    auto takeBackAll = [&] {
        for (auto& m : members) {
            if (m->placed == Placed::ByLink || m->placed == Placed::ByCopy) {
                // Only while the name still holds the file placed: another program may have put
                // a file of its own over it.
                const std::optional<platform::FileIdentity> now = platform::identityOfName(m->target);
                if (now && now->sameFileAs(m->linked))
                    platform::DeleteFile(m->target);
                hookEnd(*m, CopyEnd::TakenBack);
            }
            m->placed = Placed::NotPlaced;
        }
    };
    // Only a number verified taken for a name moves that name's memory on: the numbers a group
    // passes over stay free for the files of one kind.
    auto markTaken = [&](qsizetype i, qint64 n) {
        if (firsts[i] == n)
            firsts[i] = n + 1;
    };

    int refusals = 0;
    qint64 n = *std::max_element(firsts.begin(), firsts.end());
    for (;;) {
        QStringList targets;
        bool free = true;
        for (qsizetype i = 0; i < count; ++i) {
            targets << CandidateName(folder, destination.prefix, n, destination.width,
                                     group.extensions.at(i));
            if (platform::NameTaken(targets.last())) {
                free = false;
                markTaken(i, n);
            }
        }
        if (!free) {
            ++n;
            continue;
        }

        // Places every member; a name taken meanwhile takes the whole group to the next number.
        members.clear();
        bool taken = false;
        qsizetype takenAt = 0;
        {
            TakeBack guard(takeBackAll);
            for (qsizetype i = 0; i < count && !taken; ++i) {
                auto m = std::make_unique<Member>();
                m->source = group.sources.at(i);
                m->target = targets.at(i);
                Member& member = *m;
                members.push_back(std::move(m));
                if (beforePlacing)
                    beforePlacing(member.target);
                FileResult result = FileResult::Failed;
                if (move && *move && count == 1) {
                    // Known to be a move: one rename, or the copy and the removal of the source.
                    result = platform::MoveFileNoReplace(member.source, member.target, [&] {
                        member.copyHooked = true;
                        if (beforeCrossDeviceCopy)
                            beforeCrossDeviceCopy(member.source, member.target);
                    });
                    if (result == FileResult::Changed && !platform::NameTaken(member.target))
                        // The link fallback's second name went again: nothing changed.
                        throw FileError(
                            QStringLiteral("The file %1 changed while it was moved: it stays where it was.")
                                .arg(member.source));
                    if (result == FileResult::Done || result == FileResult::SourceKept ||
                        result == FileResult::Changed) {
                        member.placed = Placed::ByMove;
                        member.moved = result == FileResult::Done;
                        member.moveResult = result;
                        hookEnd(member, member.moved ? CopyEnd::SourceRemoved : CopyEnd::BothKept);
                    } else {
                        hookEnd(member, CopyEnd::TakenBack);
                    }
                } else {
                    if (!move || *move) {
                        // A hard link when the file system allows: instant, and settles either way.
                        result = platform::LinkFileNoReplace(member.source, member.target);
                        if (result == FileResult::Done) {
                            member.placed = Placed::ByLink;
                            member.linked = platform::identityOfName(member.target).value_or(member.linked);
                        }
                    }
                    if (result == FileResult::Failed) {
                        // Only a known move tells the journal now: one not yet known to be a move
                        // tells it once it is (below), since a copy's source must never be
                        // removed by the next start's settling of a move cut off.
                        if (move && *move) {
                            member.copyHooked = true;
                            if (beforeCrossDeviceCopy)
                                beforeCrossDeviceCopy(member.source, member.target);
                        }
                        result = platform::CopyFileNoReplace(member.source, member.target,
                                                             platform::Flush::No, &member.open);
                        if (result == FileResult::Done) {
                            member.placed = Placed::ByCopy;
                            member.linked = platform::identityOfName(member.target).value_or(member.linked);
                        } else
                            hookEnd(member, CopyEnd::TakenBack);
                    }
                }
                if (result == FileResult::NameTaken) {
                    taken = true;
                    takenAt = i;
                } else if (member.placed == Placed::NotPlaced) {
                    // Taken after all (a file system that ignores case) is no failure.
                    if (!platform::NameTaken(member.target))
                        failWith(result, member.source, member.target);
                    taken = true;
                    takenAt = i;
                }
            }
            if (!taken)
                guard.keep();
        }
        if (taken) {
            markTaken(takenAt, n);
            if (++refusals >= kMaxRefusals)
                throw FileError(
                    QStringLiteral("No free name found in %1: %2 names that looked free were refused.")
                        .arg(folder)
                        .arg(refusals));
            ++n;
            continue;
        }

        FLastTarget = targets.first();
        if (!move) {
            TakeBack guard(takeBackAll);
            move = isMove();
            guard.keep();
        }
        if (FInBatch)
            FBatchMove = move;

        if (!*move && std::any_of(members.begin(), members.end(),
                                  [](const auto& m) { return m->placed == Placed::ByLink; })) {
            // A copy must not share its data with the source: trade the links for real copies,
            // at the same number if it is still free.
            takeBackAll();
            FLastTarget.clear();
            continue;
        }
        break;
    }

    // Every member is in place at number n.
    SendOutcome outcome;
    std::exception_ptr failure;
    if (*move) {
        for (auto& m : members)
            if (m->placed == Placed::ByCopy && !m->copyHooked) {
                m->copyHooked = true;
                if (beforeCrossDeviceCopy)
                    beforeCrossDeviceCopy(m->source, m->target);
            }
        // A real copy must be on disk before the only other copy goes.
        for (auto& m : members)
            if (m->placed == Placed::ByCopy && !platform::FlushToDisk(m->target)) {
                const int error = errno;
                takeBackAll();
                throw FileError::fromErrno(QStringLiteral("Cannot write"), m->target, error);
            }
        for (auto& m : members) {
            if (m->placed == Placed::ByMove) {
                if (!m->moved && !failure)
                    failure =
                        std::make_exception_ptr(m->moveResult == FileResult::Changed
                                                    ? changedWhileMoved(m->source, m->target)
                                                    : notRemoved(m->source, m->target, m->moveResult.error));
                continue;
            }
            // The new name must still hold what was placed there (another program may have put
            // a file of its own over it): else the source is the only copy and stays.
            const std::optional<platform::FileIdentity> atTarget = platform::identityOfName(m->target);
            const FileResult removed =
                !atTarget || !atTarget->sameContentAs(m->linked) ? FileResult(FileResult::Changed)
                : m->placed == Placed::ByLink ? platform::RemoveIfUnchanged(m->source, m->linked)
                                              : platform::RemoveCopiedSource(m->source, m->open);
            m->moved = removed == FileResult::Done;
            if (m->placed == Placed::ByCopy)
                hookEnd(*m, m->moved ? CopyEnd::SourceRemoved : CopyEnd::BothKept);
            if (m->moved)
                continue;
            if (!failure)
                failure = std::make_exception_ptr(removed == FileResult::Changed
                                                      ? changedWhileMoved(m->source, m->target)
                                                      : notRemoved(m->source, m->target, removed.error));
            if (m->placed == Placed::ByLink && removed != FileResult::Changed) {
                // A second name is no copy: as a rename that could not happen, this member
                // changes nothing.
                platform::DeleteFile(m->target);
                m->placed = Placed::NotPlaced;
            }
        }
    } else {
        for (auto& m : members)
            hookEnd(*m, CopyEnd::BothKept);
    }

    bool allMoved = true;
    for (qsizetype i = 0; i < count; ++i) {
        const auto& m = members.at(size_t(i));
        if (m->placed == Placed::NotPlaced)
            continue;
        markTaken(i, n);
        PlacedFile file;
        file.source = m->source;
        file.target = m->target;
        file.moved = m->moved;
        file.identity = platform::identityOfName(m->target).value_or(platform::FileIdentity{});
        outcome.files << file;
        allMoved = allMoved && m->moved;
    }
    // The folders as this send left them. A move out of the destination folder itself (a file
    // sorted again into its own folder) frees a number: the memory of that folder goes.
    const NameMemory::Stamp destinationNow = NameMemory::stampOf(folder);
    QStringList movedNames;
    QString sourceFolder;
    for (const PlacedFile& file : outcome.files)
        if (file.moved) {
            sourceFolder = folderOf(file.source);
            movedNames << fileNameOf(file.source);
        }
    NameMemory::Stamp sourceNow;
    bool sameFolder = false;
    if (!movedNames.isEmpty()) {
        sourceNow = NameMemory::stampOf(sourceFolder);
        sameFolder = sourceNow.valid && sourceNow.device == destinationNow.device &&
                     sourceNow.inode == destinationNow.inode;
        SourceIndex::shared().moved(sourceFolder, movedNames, sourceNow, sameFolder);
    }
    if (FMemory) {
        if (sameFolder)
            FMemory->forget(folder);
        else
            FMemory->record(folder, patterns, firsts, destinationNow);
    }
    outcome.failure = failure;
    if (!*move)
        outcome.result = SendResult::Copied;
    else
        outcome.result = allMoved && !failure ? SendResult::Moved : SendResult::SourceKept;
    return outcome;
}

// ---- batches

QList<std::optional<Sorter::Group>> Sorter::batchGroups(const QStringList& sources) const {
    QList<std::optional<Group>> groups(sources.size());
    if (!companions) {
        for (qsizetype i = 0; i < sources.size(); ++i)
            groups[i] = groupFrom(sources.at(i), {});
        return groups;
    }
    QSet<QString> claimed;
    auto claim = [&](qsizetype i) {
        const QString& source = sources.at(i);
        if (claimed.contains(source))
            return;
        const QString folder = folderOf(source), name = fileNameOf(source);
        const QByteArray key = bucketOf(QFile::encodeName(name).constData());
        QStringList members;
        for (const QString& member : companionsAmong(name, SourceIndex::shared().bucket(folder, key))) {
            const QString path = folder + member;
            if (!claimed.contains(path))
                members << path;
        }
        claimed.insert(source);
        for (const QString& member : members)
            claimed.insert(member);
        groups[i] = groupFrom(source, members);
    };
    // The main files first, so that a sidecar listed before its picture goes with it.
    for (qsizetype i = 0; i < sources.size(); ++i)
        if (!IsSidecar(sources.at(i)))
            claim(i);
    for (qsizetype i = 0; i < sources.size(); ++i)
        if (IsSidecar(sources.at(i)))
            claim(i);
    return groups;
}

Sorter::Group Sorter::groupFrom(const QString& source, const QStringList& members) {
    Group group;
    group.sources << source << members;
    for (const QString& member : group.sources)
        group.extensions << (members.isEmpty() ? TargetExtension(member) : MemberExtension(member));
    return group;
}

QStringList Sorter::predict(const Destination& destination, const QList<std::optional<Group>>& groups) const {
    const QString folder = JoinableFolder(destination.folder);
    // As the sends will: per name pattern the first number not known to be taken, moved on
    // over the names found taken and those given to the files before.
    QHash<QString, qint64> next;
    QSet<QString> predicted;
    QStringList targets;
    for (const std::optional<Group>& group : groups) {
        if (!group)
            continue;
        QStringList patterns;
        for (const QString& extension : group->extensions) {
            patterns << patternKey(destination, extension);
            if (!next.contains(patterns.last()))
                next[patterns.last()] =
                    firstFree(destination, folder, {extension}, {patterns.last()}).first();
        }
        qint64 n = destination.start;
        for (const QString& pattern : patterns)
            n = std::max(n, next.value(pattern));
        for (;; ++n) {
            QStringList names;
            bool free = true;
            for (qsizetype i = 0; i < patterns.size(); ++i) {
                names << CandidateName(folder, destination.prefix, n, destination.width,
                                       group->extensions.at(i));
                if (predicted.contains(names.last()) || platform::NameTaken(names.last())) {
                    free = false;
                    if (next.value(patterns.at(i)) == n)
                        next[patterns.at(i)] = n + 1;
                }
            }
            if (!free)
                continue;
            for (qsizetype i = 0; i < patterns.size(); ++i) {
                predicted.insert(names.at(i));
                if (next.value(patterns.at(i)) == n)
                    next[patterns.at(i)] = n + 1;
            }
            targets << names.first();
            break;
        }
    }
    return targets;
}

QStringList Sorter::predictTargets(const Destination& destination, const QStringList& sources) const {
    return predict(destination, batchGroups(sources));
}

Sorter::BatchResult Sorter::sendAll(const QStringList& sources, const Destination& destination,
                                    const IsMove& isMove, const Progress& progress, const Confirm& confirm) {
    BatchResult result;
    FInBatch = true;
    FBatchMove.reset();
    QSet<QString> done;
    try {
        const QList<std::optional<Group>> groups = batchGroups(sources);
        bool go = ensureFolder(destination);
        if (go && confirm) {
            FBatchMove = isMove();
            BatchPlan plan;
            plan.move = *FBatchMove;
            plan.targets = predict(destination, groups);
            plan.files = int(plan.targets.size());
            go = confirm(plan);
            result.cancelled = !go;
        }
        const QString folder = JoinableFolder(destination.folder);
        for (qsizetype i = 0; go && i < sources.size(); ++i) {
            if (!groups.at(i) || done.contains(sources.at(i)))
                continue;
            if (progress && !progress(int(i), int(sources.size()), sources.at(i))) {
                result.cancelled = true;
                break;
            }
            const SendOutcome outcome = sendGroup(destination, folder, *groups.at(i), isMove);
            for (const PlacedFile& file : outcome.files)
                if (file.moved || outcome.result == SendResult::Copied)
                    done.insert(file.source);
            if (!outcome.files.isEmpty()) {
                result.outcomes << outcome;
                if (afterSend)
                    afterSend(outcome);
            }
            if (outcome.failure) {
                result.failure = outcome.failure;
                break;
            }
            if (outcome.result != SendResult::Copied && outcome.result != SendResult::Moved)
                break;
            result.moved = outcome.result == SendResult::Moved;
        }
    } catch (...) {
        result.failure = std::current_exception();
    }
    FInBatch = false;
    FBatchMove.reset();
    while (result.sent < sources.size() && done.contains(sources.at(result.sent)))
        ++result.sent;
    return result;
}

QString BatchQuestionText(const Sorter::BatchPlan& plan, const QString& folder) {
    QString shown = folder;
    if (shown.size() > 1 && shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    QString names;
    if (!plan.targets.isEmpty()) {
        names = fileNameOf(plan.targets.first());
        if (plan.targets.size() > 1)
            names += QStringLiteral(" \u2026 ") + fileNameOf(plan.targets.last());
    }
    return QStringLiteral("%1 %2 %3 to %4 as %5?")
        .arg(plan.move ? QStringLiteral("Move") : QStringLiteral("Copy"))
        .arg(plan.files)
        .arg(plan.files == 1 ? QStringLiteral("file") : QStringLiteral("files"), shown, names);
}

QString BatchQuestionText(const Sorter::BatchPlan& plan, const QString& folder, qsizetype listed,
                          const QString& filter) {
    // The plain question, with "N files" said as the part of the list it is.
    const QString plain = BatchQuestionText(plan, folder);
    const QString count = QStringLiteral(" %1 %2 ").arg(plan.files).arg(plan.files == 1 ? "file" : "files");
    const qsizetype at = plain.indexOf(count);
    if (at < 0)
        return plain;
    return plain.left(at) +
           QStringLiteral(" %1 of the %2 files (those shown, %3) ").arg(plan.files).arg(listed).arg(filter) +
           plain.mid(at + count.size());
}

} // namespace quillo
