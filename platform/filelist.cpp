#include "platform/filelist.h"

#include "platform/dirlisting.h"
#include "platform/errors.h"

#include <cerrno>

#include <QAbstractListModel>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QRunnable>
#include <QScopedValueRollback>
#include <QSize>
#include <QThreadPool>

#include <functional>
#include <vector>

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

// A one-column table with no headers and rows of one fixed height looks and behaves as a list,
// and taking out one row of a hundred thousand costs it a fraction of a millisecond: a list view
// lays out every row again.
FileListBox::FileListBox(QWidget* parent)
    : QTableView(parent), FModel(new NameListModel(13, this)), FWorker(new QThreadPool(this)) {
    FWorker->setMaxThreadCount(1);
    setModel(FModel);
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(13);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FQuiet)
            emit Click();
    });
}

FileListBox::~FileListBox() {
    // A read still running posts to this list: it must end while the list is whole.
    FWorker->clear();
    FWorker->waitForDone();
}

QModelIndex FileListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    if (count() > 0 && (cursorAction == MoveHome || cursorAction == MoveEnd))
        return FModel->index(cursorAction == MoveHome ? 0 : count() - 1);
    return QTableView::moveCursor(cursorAction, modifiers);
}

void FileListBox::setDirectory(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList leftOut;
    QStringList names = listFiles(path, FMask, &leftOut);
    if (!QDir::setCurrent(path))
        throw FileError(QStringLiteral("Cannot open the folder %1").arg(path));
    const bool moved = path != FDirectory;
    FDirectory = path;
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
    ++FGeneration;
    QScopedValueRollback quiet(FQuiet, true);
    FModel->removeName(index);
    setItemIndex(index);
}

void FileListBox::UpdateInBackground() {
    if (FDirectory.isEmpty())
        return;
    if (!QDir::setCurrent(FDirectory))
        return; // the folder went away: the list in memory stays until the next full read says so
    readInBackground(false);
}

namespace {

// One change that turns the list into the folder's: a name taken out of a row or put into it.
struct Edit {
    int row;
    bool insert;
    QString name;
};

// Both lists are in the same total order: one walk finds every name that went or came. Runs on
// the worker, so the GUI thread only applies the few changes.
std::vector<Edit> editsBetween(const QStringList& before, const QStringList& after) {
    std::vector<Edit> edits;
    qsizetype i = 0, j = 0;
    int row = 0;
    while (i < before.size() || j < after.size()) {
        if (i < before.size() && j < after.size() && before.at(i) == after.at(j)) {
            ++i;
            ++j;
            ++row;
        } else if (j == after.size() || (i < before.size() && lessNoCase(before.at(i), after.at(j)))) {
            edits.push_back({row, false, {}});
            ++i;
        } else {
            edits.push_back({row, true, after.at(j)});
            ++j;
            ++row;
        }
    }
    return edits;
}

} // namespace

void FileListBox::readInBackground(bool replace) {
    const quint64 generation = ++FGeneration;
    ++FReads;
    QPointer<FileListBox> self(this);
    FWorker->start([self, generation, replace, folder = FDirectory, mask = FMask, before = FModel->names()] {
        QStringList names;
        QStringList leftOut;
        std::vector<Edit> edits;
        bool ok = true;
        try {
            names = listFiles(folder, mask, &leftOut);
            if (!replace)
                edits = editsBetween(before, names);
        } catch (...) {
            ok = false; // outcomes travel as values; an unreadable folder changes nothing
        }
        // The list waits for its worker when it goes, so it is there to receive this (the event
        // is dropped with it).
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, replace, ok, names = std::move(names), leftOut = std::move(leftOut),
             edits = std::move(edits)] {
                if (!self)
                    return;
                --self->FReads;
                if (generation != self->FGeneration)
                    return; // the list changed since this read began: it may be out of date
                if (ok) {
                    if (replace) {
                        self->fill(names);
                    } else if (edits.size() > 256) {
                        // Many changes (another program filled or emptied the folder): one
                        // reset costs less than thousands of row edits.
                        self->apply(1, [&](std::size_t) { self->FModel->setNames(names); });
                    } else if (!edits.empty()) {
                        self->apply(edits.size(), [&](std::size_t k) {
                            const Edit& edit = edits[k];
                            if (edit.insert)
                                self->FModel->insertName(edit.row, edit.name);
                            else
                                self->FModel->removeName(edit.row);
                        });
                    }
                    self->takeLeftOut(leftOut);
                }
                emit self->Updated();
            },
            Qt::QueuedConnection);
    });
}

void FileListBox::apply(std::size_t count, const std::function<void(std::size_t)>& edit) {
    const int selected = ItemIndex();
    const QString selectedName = selected >= 0 ? Items().at(selected) : QString();
    {
        QScopedValueRollback quiet(FQuiet, true);
        for (std::size_t k = 0; k < count; ++k)
            edit(k);
        if (selected >= 0) {
            const QStringList& names = Items();
            const auto at =
                std::lower_bound(names.begin(), names.end(), selectedName,
                                 [](const QString& a, const QString& b) { return lessNoCase(a, b); });
            setItemIndex(at != names.end() && *at == selectedName ? int(at - names.begin()) : selected);
        }
    }
    // The file on show went away: the preview follows the row that took its place.
    const int now = ItemIndex();
    if (selected >= 0 && (now < 0 || Items().at(now) != selectedName))
        emit Click();
}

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
    fill({});
    if (!QDir::setCurrent(FDirectory))
        throw FileError(QStringLiteral("Cannot open the folder %1").arg(FDirectory));
    QStringList leftOut;
    fill(listFiles(FDirectory, FMask, &leftOut));
    takeLeftOut(std::move(leftOut));
}

void FileListBox::fill(QStringList names) {
    ++FGeneration;
    QScopedValueRollback quiet(FQuiet, true);
    FModel->setNames(std::move(names));
}

int FileListBox::ItemIndex() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void FileListBox::setItemIndex(int index) {
    QScopedValueRollback quiet(FQuiet, true);
    if (index < 0 || index >= count()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex item = FModel->index(index);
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
    return FDirectory.endsWith(QLatin1Char('/')) ? FDirectory + name : FDirectory + QLatin1Char('/') + name;
}

} // namespace quillo::platform
