#pragma once

#include "app/companions.h"
#include "app/namememory.h"
#include "platform/fileidentity.h"
#include "platform/filesvc.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>

namespace quillo {

// The decimal text of number, with "0" prepended while it is shorter than width.
QString ZeroPad(qint64 number, int width);
// folder + prefix + ZeroPad(number, width) + extension, joined as they are.
QString CandidateName(const QString& folder, const QString& prefix, qint64 number, int width,
                      const QString& extension);
// "The folder <folder> don't exit.\r\nMake it ?"
QString FolderPromptText(const QString& folder);
// The folder as the sort action joins it to the prefix: with a final "/" (an empty one stays
// empty, a relative name then stands alone).
QString JoinableFolder(const QString& folder);

// One destination's definition, as the store holds it (the sort action's defaults).
struct Destination {
    int start = 1;
    int width = 4;
    QString folder;
    QString prefix;
};

enum class SendResult {
    NotSent,    // folder declined, nothing selected: nothing changed
    Copied,     // the copy is there, the source stays
    Moved,      // the file is at its new name, the source name is gone
    SourceKept, // a move that could not remove its source: the copy is there and so is the source
};

// One file put at its new name by a send.
struct PlacedFile {
    QString source;
    QString target;
    bool moved = false;              // the source name is gone
    platform::FileIdentity identity; // of the file at target, once everything was done
};

// What one send did. files: the sent file first, then its companions; empty when nothing was
// placed. failure: set when files were placed but the send could not finish (a move whose
// source changed meanwhile or could not be removed: result SourceKept); the caller records
// the outcome, then raises it so the user is told.
struct SendOutcome {
    SendResult result = SendResult::NotSent;
    QList<PlacedFile> files;
    std::exception_ptr failure;
    void raiseFailure() const {
        if (failure)
            std::rethrow_exception(failure);
    }
};

// Sends files (with their companions) to their next free numbered names.
class Sorter {
public:
    // Asked when the destination folder does not exist: true to make it.
    using FolderPrompt = std::function<bool(const QString& folder)>;
    // Asked once the file is in place under its new name: true for a move, false for a copy.
    using IsMove = std::function<bool()>;

    explicit Sorter(FolderPrompt makeFolder, NameMemory* memory = &NameMemory::shared());

    // Sends one file and its companions (unless companions is false), all under one number,
    // the first free for every name of the group; all or nothing. The copies are complete
    // before isMove is asked (but a source that could not be removed makes it asked first: a
    // move is then refused before anything is copied); for a move the sources go only after
    // that (and once the copies are on disk, when they had to be copied), and only while each
    // name still holds the very file placed. Should isMove throw, the files placed for it are
    // taken back before the error goes on.
    // Failures throw platform::FileError naming the file or folder and the system's reason,
    // with nothing changed: a folder that cannot be made, a source that cannot be read (or
    // vanished), a target folder that cannot be written (full, read-only), the name search
    // giving up, a move whose source cannot be removed. Expected outcomes (the folder prompt
    // declined, nothing selected) are NotSent. A move whose source changed meanwhile (or could
    // not be removed after all) is SourceKept, with the outcome's failure to raise. The folder
    // is joined to the prefix with a "/" where it ends without one (JoinableFolder).
    SendOutcome send(const Destination& destination, const QString& source, const IsMove& isMove);
    // Where the last sent file went.
    const QString& lastTarget() const { return FLastTarget; }

    // The names the files would get, in order, were they sent now (their companions taken into
    // account): the batch's question shows the first and the last. Nothing is changed.
    QStringList predictTargets(const Destination& destination, const QStringList& sources) const;

    struct BatchPlan {
        bool move = false;
        int files = 0;       // groups that will be sent
        QStringList targets; // their names, in order
    };
    // Asked before a batch starts (once the destination folder exists): false cancels it.
    using Confirm = std::function<bool(const BatchPlan& plan)>;

    struct BatchResult {
        int sent = 0;                // files of the list sent, from the first on: sources[sent] was not
        bool moved = false;          // the last file sent was moved
        bool cancelled = false;      // progress asked to stop, or the question was declined
        QList<SendOutcome> outcomes; // one per group sent, in order
        std::exception_ptr failure;  // what stopped the batch, raised by the caller once shown
    };
    // Called before each file; false stops the batch there.
    using Progress = std::function<bool(int done, int total, const QString& source)>;
    // Sends the files in list order until one is not sent (or its move left the source behind),
    // or progress stops. A file that already went as a companion of an earlier one is not sent
    // again; a sidecar whose main file is listed goes with that file. The batch is one action:
    // isMove is asked once, and its answer holds for the rest; with confirm, it is asked
    // before the first file (to put the question), else when the first file is in place. A
    // failure stops the batch and is kept in the result, not thrown.
    BatchResult sendAll(const QStringList& sources, const Destination& destination, const IsMove& isMove,
                        const Progress& progress, const Confirm& confirm = {});

    // Runs in a batch after each send that placed files, before the next starts: the journal
    // records each send as soon as its files are in place. An error it throws stops the batch.
    std::function<void(const SendOutcome& outcome)> afterSend;

    // Companions travel with every file sent (the store's "Companions" value can turn it off).
    bool companions = true;

    // Runs just before a file is placed at a name found free (tests let another program take
    // the name at that moment).
    std::function<void(const QString& target)> beforePlacing;
    // How each file is copied or moved into place (tests step in as it is named).
    platform::PublishOptions publishing;

    // The journal's part: begin runs before the first file of a group is placed, with the names
    // it is about to take (for a known move of one file only where one rename cannot do it, just
    // before its copy), so that a kill at any moment after leaves a step the next start settles;
    // again with the new names when those were taken meanwhile. moving runs once a send not known
    // to be a move when it began is known to be one, before any source goes; abandon when nothing
    // of the group stays placed (taken back, a failure). The record of the send ends the step.
    // An error they throw stops the send, with everything placed for it taken back.
    struct Steps {
        std::function<void(const QStringList& sources, const QStringList& targets, bool move)> begin;
        std::function<void()> moving;
        std::function<void()> abandon;
    };
    Steps steps;

    // Runs at named moments of a send ("placed": every file in place, the answer not yet read;
    // "moving": known to be a move, no source gone yet; "sources removed"), for the tests that
    // kill a process there.
    std::function<void(const char* moment)> atMoment;

private:
    struct Group {
        QStringList sources;    // the sent file first, then its companions
        QStringList extensions; // the extension each takes at its new name
    };
    Group groupOf(const QString& source) const;
    static Group groupFrom(const QString& source, const QStringList& members);
    // For each listed file, its group; nothing for one that goes with an earlier one.
    QList<std::optional<Group>> batchGroups(const QStringList& sources) const;
    QStringList predict(const Destination& destination, const QList<std::optional<Group>>& groups) const;
    // One send of a group, through its phases.
    struct Placing;
    TakenNumbers takenNumbers(const Destination& destination, const QString& folder) const;
    SendOutcome sendGroup(const Destination& destination, const QString& folder, const Group& group,
                          const IsMove& isMove);
    void refuseUnremovable(Placing& p, const IsMove& isMove) const;
    qint64 findFreeNumber(Placing& p, qint64 from) const;
    bool placeFiles(Placing& p);
    void placeAtFreeNumber(Placing& p, const IsMove& isMove);
    SendOutcome commitMove(Placing& p);
    void recordNames(Placing& p, SendOutcome& outcome);
    void takeBackAll(Placing& p);
    bool ensureFolder(const Destination& destination);

    FolderPrompt FMakeFolder;
    NameMemory* FMemory;
    bool FInBatch = false;
    std::optional<bool> FBatchMove;
    QString FLastTarget;
};

// The batch's question: "Move 15 files to /photos/keep as keep016.JPG … keep030.JPG?" ("Copy"
// for a copy destination; one file names one name).
QString BatchQuestionText(const Sorter::BatchPlan& plan, const QString& folder);
// The same while a filter hides files: "Move 12 of the 40 files (those shown, ★3+) to
// /photos/keep as keep016.JPG … keep027.JPG?" (listed: every file of the list, filter: the
// filter's short name).
QString BatchQuestionText(const Sorter::BatchPlan& plan, const QString& folder, qsizetype listed,
                          const QString& filter);

} // namespace quillo
