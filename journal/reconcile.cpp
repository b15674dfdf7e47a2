/*
 * Settles each intent left in the journal from what is on disk now: the identities behind its two
 * names choose the branch, and SameContents decides whether a copy is complete. A source is
 * deleted only after its copy has matched it byte for byte. Each intent yields one message and is
 * then ended, whatever the result.
 */
#include "journal/reconcile.h"

#include "journal/journal.h"
#include "platform/filesvc.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace quillo::journal {

Q_DECLARE_LOGGING_CATEGORY(lcJournal)

using platform::FileIdentity;

namespace {
// File times come from a coarse clock that may lag the journal's by a few milliseconds.
constexpr std::int64_t kClockSlackMs = 1000;
} // namespace

// Sizes are compared first, so files of different length cost no reading. Two empty files skip the
// loop and count as equal.
bool SameContents(const QString& a, const QString& b) {
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    while (!fa.atEnd()) {
        // Chunks of 1 MiB keep memory use small for large files; 2.5 MiB takes three rounds. An
        // empty chunk before the end means a failed read, which must count as a difference or the
        // loop could run on without progress.
        const QByteArray ca = fa.read(kChunk), cb = fb.read(kChunk);
        if (ca.isEmpty() || ca != cb)
            return false;
    }
    // False if b grew while it was being read.
    return fb.atEnd();
}

QStringList Reconcile(Journal& journal) {
    QStringList messages;
    for (const Intent& intent : journal.intents()) {
        const QString name = QFileInfo(intent.source).fileName();
        const QString folder = QFileInfo(intent.source).absolutePath();
        const std::optional<FileIdentity> source = platform::identityOfName(intent.source);
        const std::optional<FileIdentity> target = platform::identityOfName(intent.target);
        // Writes the missing record under the intent's own batch and naming, so that undo finds
        // the move together with its batch.
        const auto recordMove = [&](const FileIdentity& placed) {
            Operation op;
            op.kind = OpKind::Move;
            op.source = intent.source;
            op.target = intent.target;
            op.placed = placed;
            op.original = intent.original;
            journal.recordInBatch(intent.batch, {op}, intent.naming);
        };

        // With both names present, an empty target is taken for the placeholder only if its time
        // fits: for an intent at 5000 ms, a ctime of 4200 ms passes the limit of 4000, while one
        // of 3900 ms does not and the file is left alone.
        if (source && target) {
            // The source must still be the file whose copy started, or the copy is of an older version.
            const bool unchanged = source->sameContentAs(intent.original);
            if (unchanged && SameContents(intent.source, intent.target)) {
                // Comparing can take long, so the source is looked at again just before the
                // delete; one changed meanwhile is kept.
                if (platform::identityOfName(intent.source) == source &&
                    platform::DeleteFile(intent.source)) {
                    // Recorded only once the source is gone. A kill between delete and record
                    // leaves the target alone on disk, and the next run records it in the branch
                    // for that case.
                    recordMove(*target);
                    messages << QStringLiteral(
                                    "The move of %1 to %2 was cut off; its copy was complete, so the "
                                    "move is finished now.")
                                    .arg(name, intent.target);
                } else {
                    messages << QStringLiteral(
                                    "The move of %1 to %2 was cut off; its copy is complete, but %3 "
                                    "could not be removed, so both are kept.")
                                    .arg(name, intent.target, intent.source);
                }
            } else if (target->size == 0 && source->size > 0 &&
                       target->ctimeNs / 1000000 >= intent.atMs - kClockSlackMs) {
                // The empty placeholder made for the name after the intent, before the copy took it:
                // ours, and incomplete. Removed only while it is still that empty file.
                platform::RemoveIfUnchanged(intent.target, *target);
                messages << QStringLiteral(
                                "The move of %1 to %2 was cut off before its copy was complete; %1 "
                                "stays in %3.")
                                .arg(name, intent.target, folder);
            } else {
                messages << QStringLiteral(
                                "The move of %1 to %2 was cut off; %2 is not a complete copy of it and "
                                "was left alone; %1 stays in %3.")
                                .arg(name, intent.target, folder);
            }
        } else if (source) {
            messages << QStringLiteral(
                            "The move of %1 to %2 was cut off before its copy was complete; %1 stays "
                            "in %3.")
                            .arg(name, intent.target, folder);
        } else if (target) {
            // Only the record was missing: the file had arrived and its old name was gone.
            recordMove(*target);
            messages << QStringLiteral(
                            "The move of %1 to %2 was cut off just before it was journalled; it is "
                            "complete.")
                            .arg(name, intent.target);
        } else {
            messages << QStringLiteral("The move of %1 to %2 was cut off, and neither name is there now.")
                            .arg(name, intent.target);
        }
        qCInfo(lcJournal) << "settled an interrupted move:" << messages.last();
        // Ended in every branch, also when neither name exists, so the same move is not reported
        // again.
        journal.endIntent(intent.id);
    }
    return messages;
}

} // namespace quillo::journal
