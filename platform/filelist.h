#pragma once

#include "platform/wildcard.h"

#include <QColor>
#include <QHash>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <QAbstractItemView>
#include <functional>

class QPainter;
class QStyleOptionViewItem;
class QThreadPool;

namespace quillo::platform {

class NameListModel;

// What a row shows beside its name: stars, a colour chip, and dimmed (a rejected file).
struct RowMarks {
    int stars = 0;
    QColor chip; // invalid: none
    bool dimmed = false;
};

// The mask the file list and the mask field start with: every picture file the program shows,
// camera RAW files included (matched without regard to case).
inline constexpr char kDefaultPictureMask[] =
    "*.bmp;*.gif;*.jpg;*.jpeg;*.png;*.webp;*.tif;*.tiff;*.heic;*.heif;*.avif;*.jxl;*.cr2;*.cr3;*.nef;*.nrw;*."
    "arw;*.dng;*.raf;*.orf;*.rw2;*.pef;*.srw";

// Where a row's file stands among the bursts, as the window decides it (the list knows no bursts,
// only how to draw them): the list's row delegate paints the bar and the pick's mark, and the
// list's marks (RowMarks) give way to that mark at the row's right end.
struct RowDecoration {
    bool burstEdge = false; // a bar along the row's left edge: one of the frames shot together
    int burstTone = 0;      // 0 or 1, alternating between neighbouring bursts to tell them apart
    bool pick = false;      // the burst's pick: a filled mark at the row's right end
    bool candidate = false; // as good as the pick as far as can be told: a hollow mark (filled for the pick)

    bool isEmpty() const { return !burstEdge && !pick && !candidate; }
    friend bool operator==(const RowDecoration&, const RowDecoration&) = default;
};

// The model's role that gives a row's RowDecoration.
inline constexpr int kRowDecorationRole = Qt::UserRole + 4;

// The file list of the source folder: the plain, non-hidden files of Directory() whose names
// match Mask(), sorted without regard to case, one selection. Built to stay quick on folders of
// a hundred thousand files: one read, one sort, a flat model and rows of one fixed height, drawn
// by the list itself, so that rows come and go without a layout of them all.
class FileListBox : public QAbstractItemView {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);
    ~FileListBox() override;

    const QString& Directory() const { return FDirectory; }
    // Reads the new folder, its first file selected; when it cannot be read, FileError and
    // nothing changes.
    void setDirectory(const QString& folder);

    const QString& Mask() const { return FMask.text(); }
    // A mask equal to the current one does nothing; another one re-reads the list at once.
    void setMask(const QString& mask);

    // Re-reads the folder, after making it the process's current folder. A folder that went
    // away or cannot be read leaves the list empty and raises FileError.
    void Update();

    // As setDirectory, but the list is filled on a worker thread and arrives later (start-up
    // paints the window before a large folder is read). A folder that cannot be read raises
    // FileError at once, and nothing changes.
    void setDirectoryInBackground(const QString& folder);
    // Takes one row out without reading the folder (its file was moved away); the selection
    // stays at that row, which now holds the next file.
    void removeItem(int index);
    // Takes these names out without reading the folder (their files were moved away); the
    // selection goes to the first file from the selected one on that is still listed.
    void removeNames(const QStringList& names);
    // The row of the name, -1 when it is not listed.
    int rowOf(const QString& name) const;
    // Re-reads the folder on a worker thread to catch changes made by others, and changes the
    // list only where it differs, keeping the selection on the same file (on the row that takes
    // its place when that file is gone). Any later change of the list supersedes it. A folder that
    // cannot be read then leaves the list as it is.
    void UpdateInBackground();
    // True while a background read is on its way.
    bool updating() const { return FReads > 0; }
    // True while the folder just opened is read on a worker and none of its files is listed yet.
    bool opening() const { return FOpening; }
    // Names in the folder that match the mask but are left out, because they are not valid
    // UTF-8 (see listFiles), as of the last read.
    const QStringList& LeftOut() const { return FLeftOut; }

    // The selected row, -1 for none. Setting it selects without telling Click(); a row out of
    // range selects nothing.
    int ItemIndex() const;
    void setItemIndex(int index);

    const QStringList& Items() const;
    int count() const { return int(Items().size()); }
    // Folder + "/" + the selected name; empty with no selection.
    QString FileName() const;
    // Folder + "/" + the name in that row; empty for a row out of range.
    QString FilePath(int index) const;

    // The rows' burst decorations, by file name: they follow their files through re-reads and
    // moves, and a name without one is drawn plain. Setting them repaints the rows on show only.
    void setRowDecorations(QHash<QString, RowDecoration> decorations);
    void setRowDecoration(const QString& name, const RowDecoration& decoration);
    RowDecoration rowDecoration(const QString& name) const;
    // Which of the folder's files the list shows (nothing set: all). Items(), the rows, the arrows
    // and every index see only those; AllItems() holds every file listed. Setting it, or
    // refilter() after what it looks at changed, keeps the selection on its file while that file
    // is shown, else moves it to the next shown one.
    void setShownFilter(std::function<bool(const QString& name)> shows);
    bool filtering() const;
    void refilter();
    const QStringList& AllItems() const;
    // What each row shows beside its name, looked up as the row is painted.
    void setRowMarks(std::function<RowMarks(const QString& name)> marks);
    // The rows' item data for it.
    static constexpr int kStarsRole = Qt::UserRole + 1;
    static constexpr int kChipRole = Qt::UserRole + 2;
    static constexpr int kDimmedRole = Qt::UserRole + 3;

    static constexpr int kRowHeight = 13;
    // Room kept at every row's left for the burst's bar, so names never move when one comes.
    static constexpr int kEdgeWidth = 3;
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

signals:
    // The user changed the selection, with the mouse or the keyboard.
    void Click();
    // The list now shows another folder.
    void DirectoryChanged();
    // A read found names it leaves out (LeftOut()) that the previous read of this folder had not.
    void NamesLeftOut(const QStringList& names);
    // A background read has been applied (or found the folder unreadable).
    void Updated();
    // The files of a folder just opened are listed, the first one selected (none in an empty folder).
    void Opened();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fill(QStringList names);
    void refilter(std::function<bool(const QString& name)> shows);
    void paintMarks(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    void takeLeftOut(QStringList leftOut);
    void readInBackground(bool replace);
    // Runs count edits of the rows, then puts the selection back on its file.
    void apply(std::size_t count, const std::function<void(std::size_t)>& edit);

    QString FDirectory;
    WildcardMask FMask;
    NameListModel* FModel = nullptr;
    QStringList FLeftOut;
    bool FQuiet = false;
    bool FOpening = false;
    QThreadPool* FWorker;    // reads the folder; waited for when the list goes
    int FReads = 0;          // background reads on their way
    quint64 FGeneration = 0; // moves on with every change of the list; an older read is dropped
};

} // namespace quillo::platform

Q_DECLARE_METATYPE(quillo::platform::RowDecoration)
