#include "app/sorting.h"

#include "platform/filesvc.h"

#include <algorithm>
#include <optional>

namespace quillo {

using platform::FileResult;

namespace {

// Longer than any path can be: a larger stored width would only make a name that no file system
// takes, so it is not worth building a gigantic text for it.
constexpr int kMaxWidth = 4096;
// A file system that refuses every free-looking name would otherwise keep the search going.
constexpr int kMaxRefusals = 10000;

// Takes back a file just placed, unless the action goes on with it: when reading whether it is a
// move fails, the action stops with nothing changed.
class TakeBack {
public:
    explicit TakeBack(const QString& target) : FTarget(target) {}
    ~TakeBack() {
        if (!FTarget.isEmpty())
            platform::DeleteFile(FTarget);
    }
    TakeBack(const TakeBack&) = delete;
    TakeBack& operator=(const TakeBack&) = delete;
    void keep() { FTarget.clear(); }

private:
    QString FTarget;
};

} // namespace

QString ZeroPad(qint64 number, int width) {
    QString text = QString::number(number);
    const int wanted = std::min(width, kMaxWidth);
    if (text.size() < wanted)
        text.prepend(QString(wanted - text.size(), QLatin1Char('0')));
    return text;
}

QString TargetExtension(const QString& sourcePath) {
    const QString name = sourcePath.mid(sourcePath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString extension = name.mid(dot).toUpper();
    return extension == QLatin1String(".JPEG") ? QStringLiteral(".JPG") : extension;
}

QString CandidateName(const QString& folder, const QString& prefix, qint64 number, int width,
                      const QString& extension) {
    return folder + prefix + ZeroPad(number, width) + extension;
}

QString FolderPromptText(const QString& folder) {
    return QStringLiteral("The folder ") + folder + QStringLiteral(" don't exit.") + QStringLiteral("\r\n") +
           QStringLiteral("Make it ?");
}

Sorter::Sorter(FolderPrompt makeFolder) : FMakeFolder(std::move(makeFolder)) {}

// Puts the file at target before anyone knows whether it is a copy or a move: a hard link when
// the file system allows (instant, and settles either way), else a real copy.
Sorter::Placed Sorter::place(const QString& source, const QString& target) {
    const FileResult linked = platform::LinkFileNoReplace(source, target);
    if (linked == FileResult::Done)
        return Placed::ByLink;
    if (linked == FileResult::NameTaken)
        return Placed::NotPlaced;
    return platform::CopyFileNoReplace(source, target) == FileResult::Done ? Placed::ByCopy
                                                                           : Placed::NotPlaced;
}

SendResult Sorter::send(const Destination& destination, const QString& source, const IsMove& isMove) {
    FLastTarget.clear();
    const QString extension = TargetExtension(source);
    if (!platform::DirectoryExists(destination.folder)) {
        if (!FMakeFolder || !FMakeFolder(destination.folder))
            return SendResult::NotSent;
        if (!platform::CreateDirectory(destination.folder))
            return SendResult::NotSent;
    }
    if (source.isEmpty())
        return SendResult::NotSent;

    const QString pattern = destination.folder + QLatin1Char('\n') + destination.prefix + QLatin1Char('\n') +
                            QString::number(destination.width) + QLatin1Char('\n') + extension +
                            QLatin1Char('\n') + QString::number(destination.start);
    // Inside a batch the answer for its first file holds for the others; else it is asked
    // once the file is in place.
    std::optional<bool> move = FBatchMove;
    int refusals = 0;
    for (qint64 n = std::max<qint64>(destination.start, FNextFree.value(pattern, destination.start));; ++n) {
        const QString target =
            CandidateName(destination.folder, destination.prefix, n, destination.width, extension);
        if (platform::NameTaken(target))
            continue;
        if (beforePlacing)
            beforePlacing(target);

        if (!move) {
            const Placed placed = place(source, target);
            if (placed == Placed::NotPlaced) {
                // Taken after all (another program, a file system that ignores case): next number.
                if (platform::NameTaken(target) && ++refusals < kMaxRefusals)
                    continue;
                return SendResult::NotSent;
            }
            FNextFree[pattern] = n + 1;
            {
                TakeBack takeBack(target);
                move = isMove();
                takeBack.keep();
            }
            if (FInBatch)
                FBatchMove = move;
            FLastTarget = target;
            if (*move) {
                // A real copy must be on disk before the only other copy goes.
                if (placed == Placed::ByCopy && !platform::FlushToDisk(target))
                    return SendResult::SourceKept;
                if (platform::DeleteFile(source))
                    return SendResult::Moved;
                if (placed == Placed::ByCopy)
                    return SendResult::SourceKept;
                // A second name is no copy: as a rename would have, the move changes nothing.
                platform::DeleteFile(target);
                FLastTarget.clear();
                return SendResult::NotSent;
            }
            if (placed == Placed::ByCopy)
                return SendResult::Copied;
            // A copy must not share its data with the source: trade the link for a real copy.
            if (!platform::SameFile(target, source) || !platform::DeleteFile(target))
                return SendResult::NotSent;
            FLastTarget.clear();
        }

        const FileResult done =
            *move ? platform::MoveFileNoReplace(source, target) : platform::CopyFileNoReplace(source, target);
        if (done == FileResult::NameTaken && ++refusals < kMaxRefusals)
            continue;
        if (done != FileResult::Done)
            return SendResult::NotSent;
        FNextFree[pattern] = n + 1;
        FLastTarget = target;
        if (!*move)
            return SendResult::Copied;
        return platform::NameTaken(source) ? SendResult::SourceKept : SendResult::Moved;
    }
}

Sorter::BatchResult Sorter::sendAll(const QStringList& sources, const Destination& destination,
                                    const IsMove& isMove, const Progress& progress) {
    BatchResult result;
    FInBatch = true;
    FBatchMove.reset();
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (progress && !progress(int(i), int(sources.size()), sources.at(i))) {
            result.cancelled = true;
            break;
        }
        const SendResult sent = send(destination, sources.at(i), isMove);
        if (sent != SendResult::Copied && sent != SendResult::Moved)
            break;
        ++result.sent;
        result.moved = sent == SendResult::Moved;
    }
    FInBatch = false;
    FBatchMove.reset();
    return result;
}

} // namespace quillo
