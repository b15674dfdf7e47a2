#include "app/sorting.h"

#include "app/sourceindex.h"
#include "platform/errors.h"
#include "platform/filesvc.h"

#include <QFile>
#include <QSet>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace quillo {

using companions::fileNameOf;
using companions::folderOf;
using platform::FileError;
using platform::FileResult;

namespace {

// Longer than any path can be: a larger stored width would only make a name that no file system
// takes, so it is not worth building a gigantic text for it.
constexpr int kMaxWidth = 4096;
// A file system that refuses every free-looking name would otherwise keep the search going.
constexpr int kMaxRefusals = 10000;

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

QString patternKey(const Destination& destination) {
    return destination.prefix + QLatin1Char('\n') + QString::number(destination.width) + QLatin1Char('\n') +
           QString::number(destination.start);
}

enum class Placed { NotPlaced, ByLink, ByCopy, ByMove };

struct Member {
    QString source, target;
    Placed placed = Placed::NotPlaced;
    platform::FileIdentity linked; // a second name's or a copy's identity, just after it was placed
    platform::OpenSource open;     // a copy's source, still open
    FileResult moveResult;         // of a move made at once (Placed::ByMove)
    bool moved = false;
};

// The folder a candidate name lands in and its base name: the prefix may hold a subfolder.
std::pair<QString, QString> stemOf(const QString& candidate) {
    return {folderOf(candidate), fileNameOf(candidate)};
}

} // namespace

QString ZeroPad(qint64 number, int width) {
    QString text = QString::number(number);
    const int wanted = std::min(width, kMaxWidth);
    if (text.size() < wanted)
        text.prepend(QString(wanted - text.size(), QLatin1Char('0')));
    return text;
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

// ---- the sorter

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

// The state of one group's send as it goes through its phases.
struct Sorter::Placing {
    Placing(const Destination& destination, const QString& folder, std::optional<bool> move)
        : destination(destination), folder(folder), move(move), numbers(destination.start) {}
    const Destination& destination;
    const QString& folder;
    Group group;
    std::optional<bool> move; // known once asked (or for the whole batch)
    TakenNumbers numbers;     // by base name, from one read of the folder (or remembered)
    bool plain = false;       // a pattern the folder read cannot count: each base name looked up
    qint64 n = 0;             // the number the files are at
    QStringList targets;      // their names at n
    std::vector<std::unique_ptr<Member>> members;
    bool stepBegun = false;     // the journal was told
    bool stepKnownMove = false; // ... as a move
    qsizetype count() const { return group.sources.size(); }
};

// The numbers taken by base name: remembered, or else from one look at the folder.
TakenNumbers Sorter::takenNumbers(const Destination& destination, const QString& folder) const {
    if (FMemory)
        if (std::optional<TakenNumbers> remembered = FMemory->numbers(folder, patternKey(destination)))
            return *remembered;
    return TakenNumbers::scan(folder, destination.prefix, destination.width, destination.start)
        .value_or(TakenNumbers(destination.start));
}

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
    Placing p(destination, folder, FBatchMove);
    // A companion gone since the folder was looked at is no longer part of the group.
    for (qsizetype i = 0; i < listed.sources.size(); ++i)
        if (i == 0 || platform::NameTaken(listed.sources.at(i))) {
            p.group.sources << listed.sources.at(i);
            p.group.extensions << listed.extensions.at(i);
        }
    refuseUnremovable(p, isMove);
    p.plain =
        destination.start < 0 || destination.width > 18 || destination.prefix.contains(QLatin1Char('/'));
    p.numbers = takenNumbers(destination, folder);
    try {
        placeAtFreeNumber(p, isMove);
    } catch (...) {
        takeBackAll(p);
        throw;
    }
    SendOutcome outcome = commitMove(p);
    recordNames(p, outcome);
    return outcome;
}

// Inside a batch the answer for its first file holds for the others; else it is asked once the
// files are in place, or before, when a source could not be removed: a move is then refused
// before anything is copied.
void Sorter::refuseUnremovable(Placing& p, const IsMove& isMove) const {
    if (p.move && !*p.move)
        return;
    for (const QString& member : p.group.sources) {
        const FileResult removable = platform::CheckRemovable(member);
        if (removable == FileResult::Done)
            continue;
        if (!p.move)
            p.move = isMove();
        if (*p.move)
            throw FileError(QStringLiteral("Cannot move %1: its folder does not let it be removed (%2). "
                                           "Nothing was copied.")
                                .arg(member, reason(removable.error)));
        return;
    }
}

// The first number from `from` on at which no name of the folder has the base name, and every
// name of the group is free.
qint64 Sorter::findFreeNumber(Placing& p, qint64 from) const {
    for (qint64 n = from;; ++n) {
        if (p.numbers.taken(n))
            continue;
        QStringList targets;
        bool free = true;
        for (qsizetype i = 0; i < p.count() && free; ++i) {
            targets << CandidateName(p.folder, p.destination.prefix, n, p.destination.width,
                                     p.group.extensions.at(i));
            free = !platform::NameTaken(targets.last());
        }
        if (free && p.plain) {
            const auto [folder, stem] =
                stemOf(CandidateName(p.folder, p.destination.prefix, n, p.destination.width, QString()));
            free = !TakenNumbers::stemTaken(folder, stem);
        }
        if (!free) {
            p.numbers.take(n);
            continue;
        }
        p.n = n;
        p.targets = targets;
        return n;
    }
}

// Takes back the files just placed, each only while its name still holds the file placed:
// another program may have put a file of its own over it.
void Sorter::takeBackAll(Placing& p) {
    for (auto& m : p.members) {
        if (m->placed == Placed::ByLink || m->placed == Placed::ByCopy) {
            const std::optional<platform::FileIdentity> now = platform::identityOfName(m->target);
            if (now && now->sameFileAs(m->linked))
                platform::DeleteFile(m->target);
        }
        m->placed = Placed::NotPlaced;
    }
    // Also run while an error unwinds: a step that cannot be cleared now is left to the next
    // start, which finds nothing of it placed.
    if (p.stepBegun && steps.abandon) {
        try {
            steps.abandon();
        } catch (const std::exception& error) {
            qWarning("%s", error.what());
        }
    }
    p.stepBegun = false;
}

// Places every member at its name at number p.n: false (with nothing left placed) when a name was taken
// meanwhile; a failure throws, with nothing left placed.
bool Sorter::placeFiles(Placing& p) {
    p.members.clear();
    const bool oneRename = p.move && *p.move && p.count() == 1;
    // A copy known to be one (a batch's) needs no step: cut off, it leaves what was asked for.
    const bool knownCopy = p.move && !*p.move;
    if (!oneRename && !knownCopy && steps.begin) {
        steps.begin(p.group.sources, p.targets, p.move.value_or(false));
        p.stepBegun = true;
        p.stepKnownMove = p.move.value_or(false);
    }
    TakeBack guard([&] { takeBackAll(p); });
    for (qsizetype i = 0; i < p.count(); ++i) {
        auto owned = std::make_unique<Member>();
        Member& member = *owned;
        member.source = p.group.sources.at(i);
        member.target = p.targets.at(i);
        p.members.push_back(std::move(owned));
        if (beforePlacing)
            beforePlacing(member.target);
        FileResult result = FileResult::Failed;
        if (oneRename) {
            // Known to be a move: one rename, or the copy and the removal of the source.
            result = platform::MoveFileNoReplace(
                member.source, member.target,
                [&] {
                    if (steps.begin)
                        steps.begin({member.source}, {member.target}, true);
                    p.stepBegun = p.stepKnownMove = true;
                },
                publishing);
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
            }
        } else {
            if (!p.move || *p.move) {
                // A hard link when the file system allows: instant, and settles either way.
                result = platform::LinkFileNoReplace(member.source, member.target);
                if (result == FileResult::Done) {
                    member.placed = Placed::ByLink;
                    member.linked = platform::identityOfName(member.target).value_or(member.linked);
                }
            }
            if (result == FileResult::Failed) {
                result = platform::CopyFileNoReplace(member.source, member.target, platform::Flush::No,
                                                     &member.open, publishing);
                if (result == FileResult::Done) {
                    member.placed = Placed::ByCopy;
                    member.linked = platform::identityOfName(member.target).value_or(member.linked);
                }
            }
        }
        if (member.placed != Placed::NotPlaced)
            continue;
        // Taken after all (also on a file system that ignores case) is no failure.
        if (result != FileResult::NameTaken && !platform::NameTaken(member.target))
            failWith(result, member.source, member.target);
        return false; // the guard takes back what was placed
    }
    guard.keep();
    if (atMoment)
        atMoment("placed");
    return true;
}

// Finds a free number and places the group there; a name taken meanwhile takes the whole group to
// the next number. Asks whether it is a move once the files are in place.
void Sorter::placeAtFreeNumber(Placing& p, const IsMove& isMove) {
    int refusals = 0;
    qint64 n = p.numbers.firstFree(p.destination.start);
    for (;;) {
        n = findFreeNumber(p, n);
        if (!placeFiles(p)) {
            p.numbers.take(n);
            if (++refusals >= kMaxRefusals)
                throw FileError(
                    QStringLiteral("No free name found in %1: %2 names that looked free were refused.")
                        .arg(p.folder)
                        .arg(refusals));
            continue;
        }
        FLastTarget = p.targets.first();
        TakeBack guard([&] { takeBackAll(p); });
        if (!p.move)
            p.move = isMove();
        if (FInBatch)
            FBatchMove = p.move;
        if (!*p.move && std::any_of(p.members.begin(), p.members.end(),
                                    [](const auto& m) { return m->placed == Placed::ByLink; })) {
            // A copy must not share its data with the source: trade the links for real copies,
            // at the same number if it is still free.
            FLastTarget.clear();
            continue; // the guard takes the links back
        }
        if (*p.move && p.stepBegun && !p.stepKnownMove && steps.moving)
            steps.moving();
        guard.keep();
        if (*p.move && atMoment)
            atMoment("moving");
        return;
    }
}

// Every member is in place at number n: for a move, the sources go, each only while its name still
// holds the very file placed, and a real copy only once it is on disk.
SendOutcome Sorter::commitMove(Placing& p) {
    SendOutcome outcome;
    if (!*p.move)
        return outcome;
    for (auto& m : p.members)
        if (m->placed == Placed::ByCopy && !platform::FlushToDisk(m->target)) {
            const int error = errno;
            takeBackAll(p);
            throw FileError::fromErrno(QStringLiteral("Cannot write"), m->target, error);
        }
    for (auto& m : p.members) {
        if (m->placed == Placed::ByMove) {
            if (!m->moved && !outcome.failure)
                outcome.failure =
                    std::make_exception_ptr(m->moveResult == FileResult::Changed
                                                ? changedWhileMoved(m->source, m->target)
                                                : notRemoved(m->source, m->target, m->moveResult.error));
            continue;
        }
        // The new name must still hold what was placed there (another program may have put a
        // file of its own over it): else the source is the only copy and stays.
        const std::optional<platform::FileIdentity> atTarget = platform::identityOfName(m->target);
        const FileResult removed =
            !atTarget || !atTarget->sameContentAs(m->linked) ? FileResult(FileResult::Changed)
            : m->placed == Placed::ByLink ? platform::RemoveIfUnchanged(m->source, m->linked)
                                          : platform::RemoveCopiedSource(m->source, m->open);
        m->moved = removed == FileResult::Done;
        if (m->moved)
            continue;
        if (!outcome.failure)
            outcome.failure = std::make_exception_ptr(removed == FileResult::Changed
                                                          ? changedWhileMoved(m->source, m->target)
                                                          : notRemoved(m->source, m->target, removed.error));
        if (m->placed == Placed::ByLink && removed != FileResult::Changed) {
            // A second name is no copy: as a rename that could not happen, this member changes
            // nothing.
            platform::DeleteFile(m->target);
            m->placed = Placed::NotPlaced;
        }
    }
    if (atMoment)
        atMoment("sources removed");
    return outcome;
}

// What the send did, for the caller and the journal, and what the folders now hold, for the
// memories of free numbers and of the source folder's names.
void Sorter::recordNames(Placing& p, SendOutcome& outcome) {
    bool allMoved = true;
    for (const auto& m : p.members) {
        if (m->placed == Placed::NotPlaced)
            continue;
        PlacedFile file;
        file.source = m->source;
        file.target = m->target;
        file.moved = m->moved;
        file.identity = platform::identityOfName(m->target).value_or(platform::FileIdentity{});
        outcome.files << file;
        allMoved = allMoved && m->moved;
    }
    if (!outcome.files.isEmpty())
        p.numbers.take(p.n);
    // A move out of the destination folder itself (a file sorted again into its own folder) frees
    // a number: the memory of that folder goes.
    const NameMemory::Stamp destinationNow = NameMemory::stampOf(p.folder);
    QStringList movedNames;
    QString sourceFolder;
    for (const PlacedFile& file : outcome.files)
        if (file.moved) {
            sourceFolder = folderOf(file.source);
            movedNames << fileNameOf(file.source);
        }
    bool sameFolder = false;
    if (!movedNames.isEmpty()) {
        const NameMemory::Stamp sourceNow = NameMemory::stampOf(sourceFolder);
        sameFolder = sourceNow.valid && sourceNow.device == destinationNow.device &&
                     sourceNow.inode == destinationNow.inode;
        SourceIndex::shared().moved(sourceFolder, movedNames, sourceNow, sameFolder);
    }
    if (FMemory) {
        if (sameFolder || p.plain)
            FMemory->forget(p.folder);
        else
            FMemory->record(p.folder, patternKey(p.destination), p.numbers, destinationNow);
    }
    if (!*p.move)
        outcome.result = SendResult::Copied;
    else
        outcome.result = allMoved && !outcome.failure ? SendResult::Moved : SendResult::SourceKept;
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
        const QByteArray key = companions::bucketOf(QFile::encodeName(name).constData());
        QStringList members;
        for (const QString& member :
             companions::companionsAmong(name, SourceIndex::shared().bucket(folder, key))) {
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
    // As the sends will: the numbers taken by base name, and those given to the files before.
    Placing p(destination, folder, true);
    p.numbers = takenNumbers(destination, folder);
    p.plain =
        destination.start < 0 || destination.width > 18 || destination.prefix.contains(QLatin1Char('/'));
    QStringList targets;
    qint64 n = p.numbers.firstFree(destination.start);
    for (const std::optional<Group>& group : groups) {
        if (!group)
            continue;
        p.group = *group;
        n = findFreeNumber(p, n);
        targets << p.targets.first();
        p.numbers.take(n);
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
