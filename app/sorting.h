#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillo {

// The decimal text of number, with "0" prepended while it is shorter than width.
QString ZeroPad(qint64 number, int width);
// The extension of a source file's name (not of a folder on its path), dot included, upper-cased,
// ".JPEG" as ".JPG"; empty when the name has no dot.
QString TargetExtension(const QString& sourcePath);
// folder + prefix + ZeroPad(number, width) + extension, joined as they are.
QString CandidateName(const QString& folder, const QString& prefix, qint64 number, int width,
                      const QString& extension);
// "The folder <folder> don't exit.\r\nMake it ?"
QString FolderPromptText(const QString& folder);

// One destination's definition, as the store holds it (the sort action's defaults).
struct Destination {
    int start = 1;
    int width = 4;
    QString folder;
    QString prefix;
};

enum class SendResult {
    NotSent,    // folder declined or not made, nothing selected, the copy or move failed: nothing changed
    Copied,     // the copy is there, the source stays
    Moved,      // the file is at its new name, the source name is gone
    SourceKept, // a move by copy whose source could not be deleted: the copy is there and so is the source
};

// Sends files to their next free numbered names. One Sorter serves one action or one batch: it
// remembers, for the batch, which numbers it has seen taken, so a batch into a folder that
// already holds thousands of numbered files does not search from Start again for every file.
class Sorter {
public:
    // Asked when the destination folder does not exist: true to make it.
    using FolderPrompt = std::function<bool(const QString& folder)>;
    // Asked once the file is in place under its new name: true for a move, false for a copy.
    using IsMove = std::function<bool()>;

    explicit Sorter(FolderPrompt makeFolder);

    // Sends one file. Its copy is complete before isMove is asked; for a move the source is
    // deleted only after that (and once the copy is on disk, when it had to be copied). Should
    // isMove throw, the file placed for it is taken back before the error goes on.
    SendResult send(const Destination& destination, const QString& source, const IsMove& isMove);
    // Where the last sent file went.
    const QString& lastTarget() const { return FLastTarget; }

    struct BatchResult {
        int sent = 0;           // files sent, from the first of the list on
        bool moved = false;     // the last file sent was moved
        bool cancelled = false; // progress asked to stop
    };
    // Called before each file; false stops the batch there.
    using Progress = std::function<bool(int done, int total, const QString& source)>;
    // Sends the files in list order until one is not sent (or its move left the source behind),
    // or progress stops. The batch is one action: isMove is asked once, when the first file is
    // in place, and its answer holds for the rest.
    BatchResult sendAll(const QStringList& sources, const Destination& destination, const IsMove& isMove,
                        const Progress& progress);

    // Runs just before a file is placed at a name found free (tests let another program take
    // the name at that moment).
    std::function<void(const QString& target)> beforePlacing;

private:
    enum class Placed { NotPlaced, ByLink, ByCopy };
    Placed place(const QString& source, const QString& target);

    FolderPrompt FMakeFolder;
    // First number not known to be taken, per name pattern (folder, prefix, width, extension, start).
    QHash<QString, qint64> FNextFree;
    bool FInBatch = false;
    std::optional<bool> FBatchMove;
    QString FLastTarget;
};

} // namespace quillo
