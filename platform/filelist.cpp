/*
 * Shows the matching files of one folder and keeps that list current, by reads on the calling
 * thread or on a pool thread. Direct reads replace the rows through fill; background reads come
 * back to the GUI thread as a queued call and either replace the rows or are merged into them.
 * FGeneration decides whether such a result still counts: it moves on when a read starts and when
 * the rows are replaced or removed, and a result with an older number is dropped. FQuiet keeps
 * selection changes made by the code from being reported as Click.
 */
#include "platform/filelist.h"

#include "platform/dirlisting.h"
#include "platform/errors.h"

#include <cerrno>

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRunnable>
#include <QScopedValueRollback>
#include <QSize>
#include <QThreadPool>

namespace quillo::platform {

// A read-only list of names, replaced as a whole on each re-read.
class NameListModel : public QAbstractListModel {
public:
    NameListModel(int rowHeight, QObject* parent) : QAbstractListModel(parent), FRowHeight(rowHeight) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(FNames.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= FNames.size())
            return {};
        if (role == Qt::DisplayRole)
            return FNames.at(index.row());
        // A ready size hint spares the view from measuring each name; the width of 1 is only a
        // filler, the height is what counts.
        if (role == Qt::SizeHintRole)
            return QSize(1, FRowHeight);
        return {};
    }
    void setNames(QStringList names) {
        beginResetModel();
        FNames = std::move(names);
        endResetModel();
    }
    const QStringList& names() const { return FNames; }
    void removeName(int row) {
        beginRemoveRows({}, row, row);
        FNames.removeAt(row);
        endRemoveRows();
    }
    void insertName(int row, const QString& name) {
        beginInsertRows({}, row, row);
        FNames.insert(row, name);
        endInsertRows();
    }

private:
    QStringList FNames;
    int FRowHeight;
};

FileListBox::FileListBox(QWidget* parent) : QListView(parent), FModel(new NameListModel(13, this)) {
    setModel(FModel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    // Connected after setModel, because setModel gives the view a new selection model.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FQuiet)
            emit Click();
    });
}

FileListBox::~FileListBox() = default;

void FileListBox::setDirectory(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList leftOut;
    // Both steps that can throw come before any member changes, so after a failure the old folder
    // and its rows are still in place.
    QStringList names = listFiles(path, FMask, &leftOut);
    if (!QDir::setCurrent(path))
        throw FileError(QStringLiteral("Cannot open the folder %1").arg(path));
    const bool moved = path != FDirectory;
    FDirectory = path;
    // The remembered names belong to the old folder; without this, a same-named file in the new
    // one would not be reported.
    if (moved)
        FLeftOut.clear();
    fill(std::move(names));
    takeLeftOut(std::move(leftOut));
    if (moved)
        emit DirectoryChanged();
}

void FileListBox::setDirectoryInBackground(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QDir::setCurrent(path))
        throw FileError::fromErrno(QStringLiteral("Cannot read the folder"), path, errno);
    const bool moved = path != FDirectory;
    FDirectory = path;
    FLeftOut.clear();
    fill({});
    readInBackground(true);
    if (moved)
        emit DirectoryChanged();
}

void FileListBox::removeItem(int index) {
    if (index < 0 || index >= count())
        return;
    // A read begun before the removal may still list this file and would bring the row back.
    ++FGeneration;
    QScopedValueRollback quiet(FQuiet, true);
    FModel->removeName(index);
    // The next file has moved up into this row. When the last row was removed, index equals
    // count() and the selection is cleared.
    setItemIndex(index);
}

void FileListBox::UpdateInBackground() {
    if (FDirectory.isEmpty())
        return;
    if (!QDir::setCurrent(FDirectory))
        return; // the folder went away: the list in memory stays until the next full read says so
    readInBackground(false);
}

void FileListBox::readInBackground(bool replace) {
    // This number is the read's ticket, and taking it also outdates reads already on their way.
    const quint64 generation = ++FGeneration;
    ++FReads;
    QPointer<FileListBox> self(this);
    // Folder and mask are copied into the task, so the worker never reads members that the GUI
    // thread may change meanwhile.
    QThreadPool::globalInstance()->start([self, generation, replace, folder = FDirectory, mask = FMask] {
        QStringList names;
        QStringList leftOut;
        bool ok = true;
        try {
            names = listFiles(folder, mask, &leftOut);
        } catch (...) {
            ok = false; // outcomes travel as values; an unreadable folder changes nothing
        }
        // The application outlives every list; whether this list is still there is asked on
        // the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, replace, ok, names = std::move(names), leftOut = std::move(leftOut)] {
                if (!self)
                    return;
                // Counted down before the ticket is checked, so that superseded reads also end
                // updating().
                --self->FReads;
                if (generation != self->FGeneration)
                    return; // the list changed since this read began: it may be out of date
                if (ok) {
                    if (replace)
                        self->fill(names);
                    else
                        self->merge(names);
                    self->takeLeftOut(leftOut);
                }
                // Sent after a failed read too, but not for a superseded one, which has returned
                // above.
                emit self->Updated();
            },
            Qt::QueuedConnection);
    });
}

void FileListBox::merge(const QStringList& fresh) {
    const int selected = ItemIndex();
    const QString selectedName = selected >= 0 ? Items().at(selected) : QString();
    {
        QScopedValueRollback quiet(FQuiet, true);
        // Both lists are in the same total order: one walk finds every name that went or came.
        const QStringList& names = FModel->names();
        // With rows a, c, d and fresh names a, b, d: a matches, b is inserted before c, c is
        // removed as it sorts before d, and d matches. names refers to the model's own list, so it
        // shows each edit at once; after a removal i stays, because the next name has slid into
        // its place.
        int i = 0;
        qsizetype j = 0;
        while (i < names.size() || j < fresh.size()) {
            if (i < names.size() && j < fresh.size() && names.at(i) == fresh.at(j)) {
                ++i;
                ++j;
            } else if (j == fresh.size() || (i < names.size() && lessNoCase(names.at(i), fresh.at(j)))) {
                FModel->removeName(i);
            } else {
                FModel->insertName(i, fresh.at(j));
                ++i;
                ++j;
            }
        }
        if (selected >= 0) {
            // The rows now equal fresh, so a binary search there gives the row of the selected
            // file. If the file is gone, the old row number is used, and one past the end clears
            // the selection.
            const auto at =
                std::lower_bound(fresh.begin(), fresh.end(), selectedName,
                                 [](const QString& a, const QString& b) { return lessNoCase(a, b); });
            setItemIndex(at != fresh.end() && *at == selectedName ? int(at - fresh.begin()) : selected);
        }
    }
    // The file on show went away: the preview follows the row that took its place.
    const int now = ItemIndex();
    if (selected >= 0 && (now < 0 || Items().at(now) != selectedName))
        emit Click();
}

// Reports only what is new: if x was known and the read finds x and y, the signal carries y alone.
// FLeftOut is replaced before the signal, so a listener asking LeftOut() gets the new state.
void FileListBox::takeLeftOut(QStringList leftOut) {
    QStringList fresh;
    for (const QString& name : leftOut)
        if (!FLeftOut.contains(name))
            fresh << name;
    FLeftOut = std::move(leftOut);
    if (!fresh.isEmpty())
        emit NamesLeftOut(fresh);
}

void FileListBox::setMask(const QString& mask) {
    if (mask == FMask.text())
        return;
    FMask = WildcardMask(mask);
    Update();
}

void FileListBox::Update() {
    if (FDirectory.isEmpty())
        return;
    // Emptied first, so that a throw from either step below leaves no rows of a folder that can no
    // longer be read.
    fill({});
    if (!QDir::setCurrent(FDirectory))
        throw FileError(QStringLiteral("Cannot open the folder %1").arg(FDirectory));
    QStringList leftOut;
    fill(listFiles(FDirectory, FMask, &leftOut));
    takeLeftOut(std::move(leftOut));
}

void FileListBox::fill(QStringList names) {
    // Outdates background reads begun earlier, whose names would otherwise overwrite these.
    ++FGeneration;
    QScopedValueRollback quiet(FQuiet, true);
    FModel->setNames(std::move(names));
}

int FileListBox::ItemIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListBox::setItemIndex(int index) {
    // The rollback restores the earlier value, not false, so a caller that is already quiet, such
    // as merge or removeItem, stays quiet afterwards.
    QScopedValueRollback quiet(FQuiet, true);
    if (index < 0 || index >= count()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex item = FModel->index(index);
    // Moves the current item along with the selection, so the arrow keys go on from this row.
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    scrollTo(item);
}

const QStringList& FileListBox::Items() const {
    return FModel->names();
}

QString FileListBox::FileName() const {
    return FilePath(ItemIndex());
}

QString FileListBox::FilePath(int index) const {
    if (index < 0 || index >= count())
        return {};
    const QString& name = Items().at(index);
    // cleanPath leaves a trailing slash only on the root, where adding another would give
    // "//a.jpg" instead of "/a.jpg".
    return FDirectory.endsWith(QLatin1Char('/')) ? FDirectory + name : FDirectory + QLatin1Char('/') + name;
}

} // namespace quillo::platform
