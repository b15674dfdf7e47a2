#pragma once

#include "app/sorting.h"
#include "journal/journal.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <optional>

namespace quillo {

// A file a send has placed, for the journal: what is at target now, and what was at source.
journal::Operation PlacedOperation(journal::OpKind kind, const QString& source,
                                   const platform::FileIdentity& original, const QString& target);
// How the destination names its files, for a redo whose name was taken meanwhile.
journal::Naming NamingOf(const Destination& destination);
// New names for a redo: the first number from the destination's start at which the names of all
// the send's files are free (a file and its companions keep one number); nothing without a
// destination (the trash) or when none is found.
std::optional<QStringList> FreeNamesFor(const journal::Send& send);

// "IMG_0012.JPG → /photos/family/fam004.JPG (moved) · Ctrl+Z undoes", with the companions'
// extensions ("IMG_0012.JPG + CR2, XMP → ...").
QString SendStatusText(const QList<journal::Operation>& operations);

// The journal's part in one action (a key, a click, a batch): a step for each send whose files
// are not placed by one rename, written before the first file is placed and cleared in the
// transaction that journals the send (or once nothing of it stays placed), and each send
// journalled as soon as its files are in place, one transaction each.
class SendJournal {
public:
    // The journal is asked for on first use (it is opened then); without one nothing is written.
    SendJournal(std::function<journal::Journal&()> journal, const Destination& destination);

    // Sets the sorter's step hooks.
    void attach(Sorter& sorter);
    // The sends recorded between these share one batch: one Ctrl+Z takes them back. Inside it
    // the records are written by the journal's own thread as the batch goes on; endBatch waits
    // for them and raises the failure of one (the destructor, for a batch left on an error, only
    // waits).
    void beginBatch();
    void endBatch();
    ~SendJournal();
    // Journals a send that placed files: moved ones as moves, the rest as copies. Returns what
    // it wrote (nothing when nothing was placed). JournalError, saying the file was sent, when
    // the record cannot be written.
    QList<journal::Operation> record(const SendOutcome& outcome);
    // For a batch: "15 files → /photos/keep/keep016.JPG … keep030.JPG (moved) · Ctrl+Z undoes";
    // empty when nothing was sent.
    QString batchStatusText() const;

private:
    void endStep();

    std::function<journal::Journal&()> FJournal;
    journal::Naming FNaming;
    std::int64_t FStep = 0; // the send under way
    QStringList FTargets;
    bool FMoved = false;
    bool FInBatch = false;
};

} // namespace quillo
