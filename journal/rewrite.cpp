/*
 * Keeps the bytes of files changed in place, in a folder "rewritten" beside the journal file, so
 * that such a change can be undone and redone. rewriteOperation stores the bytes from before the
 * change and returns the operation that points to them. undoRewrite saves the file's present bytes
 * before it puts the old ones back, and redoRewrite needs those saved bytes, so a redo is possible
 * only after an undo. Both ask the matching refusal function first, and report failure as a
 * message for the user, where nullopt means success. A call that resumes a step cut off accepts a
 * file already in its final state.
 */
#include "journal/rewrite.h"

#include "journal/reconcile.h"

#include "platform/filesvc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quillo::journal {

using platform::FileIdentity;

namespace {

// One change has one stem and up to two kept files: ".before" and ".after". ".made" is just an
// ending in op.source, saying that the target did not exist before the change; no file of that
// name is written.
constexpr char kBefore[] = ".before";
constexpr char kMade[] = ".made";
constexpr char kAfter[] = ".after";
// The sort's and the marks' temporary names begin so too; the clean-up of a killed run takes them.
constexpr char kTempPrefix[] = ".quillo-tmp-";

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

bool made(const Operation& op) {
    return op.source.endsWith(QLatin1String(kMade));
}

// Cuts at the last dot, which is the one of the ending, as the stem's random part is base 36 and
// has none: "rewritten/3k9.before" gives "rewritten/3k9", and afterOf makes "rewritten/3k9.after"
// of it.
QString stemOf(const Operation& op) {
    return op.source.left(op.source.lastIndexOf(QLatin1Char('.')));
}

QString afterOf(const Operation& op) {
    return stemOf(op) + QLatin1String(kAfter);
}

// An empty file gives an empty array, not nullopt, so it can still be told from one that cannot be
// opened.
std::optional<QByteArray> readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Writes bytes to a new file beside target (with mode) and renames it over target (noReplace:
// only while target is free). 0 when done, else errno.
int place(const QString& target, const QByteArray& bytes, mode_t mode, bool noReplace) {
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath()) + '/';
    QByteArray temp;
    int fd = -1;
    // O_EXCL makes a name already in use fail with EEXIST, which draws another random name; any
    // other error, or too many collisions, ends the attempt with nothing to clean up.
    for (int tries = 0; fd < 0; ++tries) {
        temp = folder + kTempPrefix + QByteArray::number(qint64(::getpid())) + '-' +
               QByteArray::number(QRandomGenerator::global()->generate64(), 36);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && (errno != EEXIST || tries > 100))
            return errno;
    }
    int error = 0;
    // The umask does not apply to fchmod, as it would to the mode given to open, so the file gets
    // exactly the mode asked for.
    if (::fchmod(fd, mode) != 0)
        error = errno;
    // A write may take fewer bytes than offered, so the loop goes on from what is done.
    for (qsizetype done = 0; !error && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        else
            done += n;
    }
    // The bytes must reach the disk before the rename, or a power cut could leave the final name
    // on an incomplete file.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    const QByteArray to = QFile::encodeName(target);
    if (!error) {
        // Both names are in one folder, so the rename is atomic: a reader finds the old file or
        // the whole new one.
        const int renamed =
            noReplace ? ::renameat2(AT_FDCWD, temp.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE)
                      : ::rename(temp.constData(), to.constData());
        if (renamed != 0)
            error = errno;
    }
    if (error)
        ::unlink(temp.constData());
    return error;
}

// A name that is free, as in the redo of a made file, gets the usual mode for new files: with a
// umask of 022, 0644. The umask can be read only by setting it, hence the second call that
// restores it.
mode_t modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// NewOnly fails when the path exists, so kept bytes are never overwritten; a caller that wants to
// replace them removes the file first.
bool keep(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    return file.write(bytes) == bytes.size() && file.flush();
}

// The file is as the undo leaves it, or as the redo does.
bool alreadyUndone(const Operation& op) {
    if (made(op))
        return !platform::NameTaken(op.target);
    return platform::NameTaken(op.target) && SameContents(op.target, op.source);
}

bool alreadyRedone(const Operation& op) {
    return platform::NameTaken(op.target) && QFileInfo::exists(afterOf(op)) &&
           SameContents(op.target, afterOf(op));
}

} // namespace

// Without before the file counts as made by the change, and its undo removes it; an empty array
// means that it existed and was empty. The identity in after is what a later undo compares the
// file with.
Operation rewriteOperation(const Journal& journal, const QString& path,
                           const std::optional<QByteArray>& before, const FileIdentity& after) {
    const QString folder = QFileInfo(journal.fileName()).absolutePath() + QStringLiteral("/rewritten");
    if (!QDir().mkpath(folder))
        throw JournalError(QStringLiteral("Cannot make the folder %1 for the journal: %2")
                               .arg(folder, reason(errno))
                               .toStdString());
    const QString stem =
        folder + QLatin1Char('/') + QString::number(QRandomGenerator::global()->generate64(), 36);
    Operation op;
    op.kind = OpKind::Rewrite;
    op.target = path;
    op.placed = after;
    op.source = stem + QLatin1String(before ? kBefore : kMade);
    if (before && !keep(op.source, *before))
        throw JournalError(QStringLiteral("Cannot keep the bytes of %1 in %2 for its undo: %3")
                               .arg(path, op.source, reason(errno))
                               .toStdString());
    return op;
}

// Takes the source paths of rewrite operations and finds the ".after" file from each; one that was
// never written is no error.
void dropKeptBytes(const QStringList& sources) {
    for (const QString& source : sources) {
        Operation op;
        op.source = source;
        QFile::remove(afterOf(op));
        if (!made(op))
            QFile::remove(source);
    }
}

std::optional<QString> rewriteUndoRefusal(const Operation& op, bool resuming) {
    // Once the old bytes are back, the file no longer matches op.placed, so a resumed undo would
    // be refused as changed without this test.
    if (resuming && alreadyUndone(op))
        return std::nullopt;
    const std::optional<FileIdentity> now = platform::identityOfName(op.target);
    if (!now)
        return QStringLiteral("Cannot undo: %1 is gone.").arg(op.target);
    // The same size and modification time to the nanosecond: a send and its undo, which may
    // copy the file, keep them; any program that writes it changes them.
    if (!now->sameSizeAndTimeAs(op.placed))
        return QStringLiteral("Cannot undo: %1 was changed since the mark; it is kept as it is.")
            .arg(op.target);
    if (!made(op) && !QFileInfo::exists(op.source))
        return QStringLiteral("Cannot undo: the journal's copy of %1 (%2) is gone.")
            .arg(nameOf(op.target), op.source);
    return std::nullopt;
}

std::optional<QString> rewriteRedoRefusal(const Operation& op, bool resuming) {
    if (resuming && alreadyRedone(op))
        return std::nullopt;
    const std::optional<FileIdentity> now = platform::identityOfName(op.target);
    // A made file must still be absent, while a changed one must match the identity that
    // undoRewrite put in op.original.
    if (made(op) ? now.has_value() : (!now || !now->sameSizeAndTimeAs(op.original)))
        return QStringLiteral("Cannot redo: %1 was changed since the undo; it is kept as it is.")
            .arg(op.target);
    if (!QFileInfo::exists(afterOf(op)))
        return QStringLiteral("Cannot redo: the journal's copy of %1 (%2) is gone.")
            .arg(nameOf(op.target), afterOf(op));
    return std::nullopt;
}

std::optional<QString> undoRewrite(Operation& op, bool resuming) {
    if (resuming && alreadyUndone(op)) {
        op.original = platform::identityOfName(op.target).value_or(FileIdentity{});
        return std::nullopt;
    }
    if (const std::optional<QString> refusal = rewriteUndoRefusal(op))
        return refusal;
    const std::optional<QByteArray> after = readAll(op.target);
    if (!after)
        return QStringLiteral("Cannot undo: %1 cannot be read: %2.").arg(op.target, reason(errno));
    // An earlier undo, finished or cut off, may have left an ".after" file, and keep would fail on
    // it.
    QFile::remove(afterOf(op));
    if (!keep(afterOf(op), *after))
        return QStringLiteral("Cannot undo: the bytes of %1 cannot be kept in %2: %3.")
            .arg(op.target, afterOf(op), reason(errno));
    if (made(op)) {
        // Only while the name holds that very file, unchanged since it was looked at.
        const std::optional<FileIdentity> now = platform::identityOfName(op.target);
        const platform::FileResult removed = now ? platform::RemoveIfUnchanged(op.target, *now)
                                                 : platform::FileResult(platform::FileResult::Changed);
        if (removed != platform::FileResult::Done)
            return QStringLiteral("Cannot undo: %1 could not be removed.").arg(op.target);
        op.original = {};
        return std::nullopt;
    }
    const std::optional<QByteArray> before = readAll(op.source);
    if (!before)
        return QStringLiteral("Cannot undo: the journal's copy %1 cannot be read: %2.")
            .arg(op.source, reason(errno));
    if (const int error = place(op.target, *before, modeOf(op.target), false))
        return QStringLiteral("Cannot undo: %1 could not be written: %2.").arg(op.target, reason(error));
    // The restored file is a new one with its own modification time, so its identity is taken
    // afresh for the redo's check.
    if (const std::optional<FileIdentity> back = platform::identityOfName(op.target))
        op.original = *back;
    return std::nullopt;
}

std::optional<QString> redoRewrite(Operation& op, bool resuming) {
    if (resuming && alreadyRedone(op)) {
        op.placed = platform::identityOfName(op.target).value_or(op.placed);
        return std::nullopt;
    }
    if (const std::optional<QString> refusal = rewriteRedoRefusal(op))
        return refusal;
    const std::optional<QByteArray> after = readAll(afterOf(op));
    if (!after)
        return QStringLiteral("Cannot redo: the journal's copy %1 cannot be read: %2.")
            .arg(afterOf(op), reason(errno));
    // For a made file the rename refuses to replace, so a file that took the name after the check
    // above survives and the redo fails.
    if (const int error = place(op.target, *after, modeOf(op.target), made(op)))
        return QStringLiteral("Cannot redo: %1 could not be written: %2.").arg(op.target, reason(error));
    // The next undo compares the file with this identity; the old one would make it look changed.
    if (const std::optional<FileIdentity> placed = platform::identityOfName(op.target))
        op.placed = *placed;
    return std::nullopt;
}

} // namespace quillo::journal
