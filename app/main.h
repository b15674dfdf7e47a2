#pragma once

#include "app/outcome.h"
#include "app/sorting.h"
#include "platform/pictureview.h"
#include "platform/progress.h"

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QKeyEvent;
class QComboBox;
class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace quillo::platform {
class DriveComboBox;
class DirectoryListBox;
class FileListBox;
class LinkOpener;
class Messages;
} // namespace quillo::platform
namespace quillo::anigif {
class FrameTimer;
class TAniGif;
} // namespace quillo::anigif
namespace quillo::journal {
class Journal;
struct Naming;
struct Operation;
struct UndoOutcome;
} // namespace quillo::journal
namespace quillo::fullview {
class FullView;
class PipelineSource;
} // namespace quillo::fullview
namespace quillo::marks {
class Filter;
class MarkChange;
struct Marks;
} // namespace quillo::marks
namespace quillo::pipeline {
class Pipeline;
struct Delivery;
} // namespace quillo::pipeline

namespace quillo {

// The preview's decode pipeline, with decode-ahead and the embedded preview on (the benchmarks'
// rivals switch them off with QUILLO_NO_DECODE_AHEAD, QUILLO_NO_EMBEDDED_PREVIEW).
pipeline::Pipeline* makePreviewPipeline(QObject* parent);

// The message for names the file list leaves out (not valid UTF-8), written readably.
QString LeftOutText(const QString& folder, const QStringList& names);

class Sorter;
struct SendOutcome;
class BurstScanner;
class BurstScorer;

// The font of the main window and the application: Liberation Sans, 10 pixels.
QFont mainFont();

// How the preview's Image1 loads its files: the picture loader, told the display's depth
// (main_preview.cpp).
platform::PictureSource previewPictureSource();

// The main window: the source lists, the preview, the ten destination buttons and the page
// selector. A thin adapter: the sorting itself is app/sorting, the store is store/.
// Its handlers keep their given names; the event filter routes keys, focus and mouse to them.
class TfmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // Controls, named as in the window's layout (each also carries its name as objectName).
    QLabel* Label7 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    platform::DriveComboBox* DriveComboBox1 = nullptr;
    platform::DirectoryListBox* DirectoryListBox1 = nullptr;
    platform::FileListBox* FileListBox = nullptr;
    QLineEdit* eFiltre = nullptr;
    QCheckBox* cbSame = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* cbPreview = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    platform::PictureView* Image1 = nullptr;
    anigif::TAniGif* AniGif = nullptr;
    QCheckBox* StretchCheck = nullptr;
    QGroupBox* gbBouton = nullptr;
    std::array<QPushButton*, 10> Buttons{}; // Button1 ... Button10; Buttons[N-1] has tag N
    QComboBox* cbFolder = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* Button11 = nullptr;
    platform::LinkOpener* Web = nullptr;
    // The status line below the footer: what the last send did (red for a failure), and the
    // selection's place in the list.
    QLabel* lbStatus = nullptr;
    QLabel* lbPosition = nullptr;
    // The filter by marks, on the status line: all, ★1+ ... ★5+, unrated, rejected, not rejected,
    // each colour label.
    QComboBox* cbMarks = nullptr;

    // Opens the destination dialog for a destination number (wired by the entry to fmAction).
    std::function<void(int)> OnDefineButton;

    // The key path of the page whose buttons are shown. Before start-up it is the base key itself.
    QString PageKey;

    // The message boxes of this window (not owned; a test gives its own); nullptr brings back
    // the real ones.
    void setMessages(platform::Messages* boxes);
    platform::Messages& messages() const { return *FMessages; }

    // True while a batch runs: the preview is not updated file by file, only once at the end.
    bool FBatchRunning = false;
    // When a batch's progress window shows and how often it follows (tests show it at once).
    platform::BatchTiming FBatchTiming;

    // The send path's seams (main_sort.cpp): OnPrepareSorter sets its hooks on the sorter of
    // each key, click or batch before it runs; OnSendOutcome hears what each send placed (one
    // call per group of a batch), before any failure of it is raised.
    std::function<void(Sorter&)> OnPrepareSorter;
    std::function<void(const SendOutcome&)> OnSendOutcome;

    // Start-up and captions (main.cpp).
    void FormActivate();
    void AfficheBouton();
    void eFiltreExit();
    void eFiltreKeyPress(QChar Key);
    void Button11Click();
    void Label3Click();
    void Label6Click();

    // Sorting (main_sort.cpp).
    //
    // The one entry for every send of one file, whichever window asks (a digit or a click here, the
    // full view): sends the selected file to destination N (1 to 10) with every check on the way (a
    // destination not defined yet, no file to send, the folder prompt, the copy-again question),
    // says on the status line what it did, and brings the list and the preview up to date: after a
    // copy the file stays selected, after a move the next one is. Errors are raised, for the error box.
    SendReport sendTo(int N);
    // Selects the file at the list's index first (an index out of range selects nothing).
    SendReport sendFileTo(int index, int N);
    // The main window's send: sendTo, with a box for a destination not defined yet.
    void Action(int N);
    void ButtonMouseUp(QPushButton* Sender, Qt::MouseButton Button);
    void Touche(QObject* Sender, QChar Key);
    void cbSameClick();

    // Opening from outside the window: the command line (main_open.cpp).
    // Shows the folder in the lists; FileError when it cannot be read, and the lists stay.
    void OpenFolder(const QString& folder);
    // Shows the file's folder, selects the file and previews it as a click would. False when
    // the list does not hold it (the mask or a hidden name leaves it out): nothing is selected.
    bool SelectFile(const QString& path);

    // Pages (main_pages.cpp).
    void cbFolderChange();
    void cbFolderExit();
    void cbFolderKeyPress(QChar Key);

    // Preview (main_preview.cpp).
    void FileListBoxClick();
    void StretchCheckClick();
    // Shows the selection now; FileListBoxClick leaves it to the next turn of the event loop,
    // so that a run of selections (key repeats) decodes only the last one. Bitmaps and JPEGs
    // come through the decode pipeline: the picture on show stays until the next one arrives.
    void ShowPreview();
    // The preview's decode pipeline (decodes on worker threads, the neighbours ahead).
    pipeline::Pipeline& previewPipeline() const { return *FPipeline; }
    // True while the preview waits for its deferred turn or for a decode.
    bool previewPending() const;
    // True while an arrow key held down repeats: the preview shows each file passed from what is
    // quick (its embedded preview, or a reduced decode), and the picture in full after the release.
    bool previewSkimming() const { return FSkimming; }
    // Only for the benchmark that measures skimming beside the way it was before: a held key asks
    // for each file in full. Never set by the program.
    bool FNoQuickSkim = false;

    // Says which names of the folder the list leaves out, and why.
    void NamesLeftOutMessage(const QStringList& names);

    // The journal of sends, undo and redo, the trash and the status line (main_journal.cpp). These
    // are what other windows (the full view) call; each acts on the main window's file list.
    //
    // Undoes the last send not yet undone (a batch as one step); after a move the file is back in
    // the list, selected and shown. Says on the status line what it did or why it could not.
    ActionOutcome undoLast();
    // Redoes the send undone last, to its old name when free, else to the next free one.
    ActionOutcome redoLast();
    // Undoes these sends (the history window), each on its own.
    void undoSends(const QList<std::int64_t>& sendIds);
    // Moves the selected file (or the file at path) to the desktop's trash, journalled.
    ActionOutcome trashSelected();
    ActionOutcome trashFile(const QString& path);
    // Opens the history window (Ctrl+H).
    void showHistory();
    QWidget* historyWindow() const { return FHistory; }
    // The status line's message (main_status.cpp). A failure shows in red until the next send, undo
    // or change of folder, or until the failure timer runs out once the user has moved on to
    // another file, whichever comes first.
    void setStatusText(const QString& text, bool failure = false);
    bool statusIsFailure() const { return FFailureShown; }
    // How long a failure stays once the user has moved on, and the timer that counts it (tests
    // put a timer they fire by hand in its place).
    static constexpr int kFailureShownMs = 10000;
    void setFailureTimer(std::unique_ptr<anigif::FrameTimer> timer);
    // "12 of 200", or that the folder is sorted.
    void refreshPosition();
    // The journal, opened on first use beside the settings store.
    journal::Journal& journal();
    // The journal as the send path takes it; empty while FUnjournalledSends.
    std::function<journal::Journal&()> journalForSends();
    // Only for the benchmark that measures what the journal adds to a send: sends go unjournalled.
    // Never set by the program.
    bool FUnjournalledSends = false;
    // Settles the moves that a kill cut off, and tells the user once (run just after start).
    void reconcileJournal();
    // Writes one completed send to the journal and, with say, tells on the status line what it did.
    void journalSend(const QList<journal::Operation>& operations, const journal::Naming& naming,
                     bool say = true);
    // The copy-again question, when the journal holds a copy of this unchanged source in the
    // destination's folder that is still there and the destination copies (asked only then):
    // true to go on with the send.
    bool confirmCopyAgain(const QString& source, const QString& folderAndPrefix,
                          const std::function<bool()>& copies);
    // The page list and the captions, once the store is free again after a busy start.
    void retryPagesIfPending();
    bool pagesPending() const { return FPagesPending; }
    // Gives the keyboard back to the file list, where digits and arrows work.
    void focusFileList();
    // Marks (main_marks.cpp).
    //
    // The one entry for every mark, whichever window asks (a key here, the full view, the compare
    // view): the file at the list's index (selected first) gets its sidecars written as change
    // says, as one journal step that Ctrl+Z takes back; the status line says "IMG_0042.JPG: ★★★".
    // A sidecar that is not XMP or a folder that cannot be written is raised, for the error box,
    // and nothing changes.
    ActionOutcome markFile(int index, const marks::MarkChange& change);
    // Keeps the file at keep and marks every one of others rejected, as one journal step.
    ActionOutcome rejectOthers(int keep, const QList<int>& others);
    // What the lists, the arrows, sends and the batch see; says the count on the status line.
    void setMarksFilter(const marks::Filter& filter);
    const marks::Filter& marksFilter() const;
    // "12 of 40 shown, ★3+".
    QString filterCountText() const;
    // The marks of a listed file as known now (read on workers as the folder is listed).
    marks::Marks marksOfName(const QString& name) const;
    // True while the folder's marks are still being read.
    bool marksScanning() const;
    // Reads the marks of every listed file on workers; the rows, the filter and the full view
    // follow as they arrive.
    void scanFolderMarks();

    // Full view (main_fullview.cpp): opened with F11, Enter on the file list or a double click on
    // the preview, on the file selected.
    void OpenFullView();
    bool FullViewOpen() const;
    fullview::FullView* fullView() const { return FFullView; }
    fullview::PipelineSource* fullViewSource() const { return FFullViewSource; }
    // Bursts (main_bursts.cpp): the list's files grouped on workers each time the list is filled,
    // their members scored, and the list's rows marked.
    BurstScanner& bursts() const { return *FBursts; }
    BurstScorer& burstScorer() const { return *FBurstScorer; }
    // What the last Action did: where the file and its companions went (nothing sent: empty).
    SendOutcome FLastSend;

    // The button of destination number tag (1 to 10).
    QPushButton* destinationButton(int tag) const { return Buttons.at(tag - 1); }
    // The file path of the selection: folder + "/" + name, empty with no selection.
    QString selectedFilePath() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The keys of the main window outside its two text fields; true when used up.
    bool mainWindowKey(QObject* watched, QKeyEvent* event);
    // Reads the page list with a short wait; false when another program holds the store.
    bool readPageList();
    ActionOutcome showUndoOutcome(const journal::UndoOutcome& outcome);
    // Says on the status line and in the log what an undo or a redo did.
    ActionOutcome sayUndoOutcome(const journal::UndoOutcome& outcome);
    void clearFailure();
    void selectionMoved();
    // The preview shows nothing (the list is empty, another folder opens).
    void clearPreview();
    void SetUpFullView();
    void SetUpBursts();
    void scanBursts();
    void showBursts();
    void SetUpMarks();
    void marksArrived(const QHash<QString, marks::Marks>& batch);
    void updateViews();
    bool FullViewTrigger(QObject* watched, QEvent* event);
    void previewDelivered(const pipeline::Delivery& delivery);
    void showNoPicture(const QString& path, const QString& why);
    void watchSkimming();
    void applyPreviewBudget();

    platform::Messages* FMessages = nullptr;
    bool FActivated = false;
    bool FPagesPending = false;
    QTimer* FPreviewTimer = nullptr;
    std::unique_ptr<QObject> FSkimWatcher; // gone before the window's controls
    bool FSkimming = false;
    std::unique_ptr<anigif::FrameTimer> FFailureTimer;
    bool FFailureShown = false;
    QString FFailureFile;      // the file selected when the failure was said
    QString FListedKey;        // folder and mask of the last listing that held files
    QString FNoMatchKey;       // folder and mask that "No file matches" was said for
    bool FSaysNoMatch = false; // the status line says so still
    std::unique_ptr<journal::Journal> FJournal;
    QWidget* FHistory = nullptr;
    pipeline::Pipeline* FPipeline = nullptr;
    fullview::PipelineSource* FFullViewSource = nullptr;
    QObject* FFullViewHost = nullptr;
    fullview::FullView* FFullView = nullptr;
    BurstScanner* FBursts = nullptr;
    BurstScorer* FBurstScorer = nullptr;
    QTimer* FBurstTimer = nullptr;
    class MarksState;             // main_marks.cpp
    MarksState* FMarks = nullptr; // a child of the window
};

// The height of the status line, added below the window's layout.
inline constexpr int kStatusLineHeight = 18;

} // namespace quillo
