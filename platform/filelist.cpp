#include "platform/filelist.h"

#include "platform/dirlisting.h"
#include "platform/errors.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSize>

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
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!FQuiet)
            emit Click();
    });
}

FileListBox::~FileListBox() = default;

void FileListBox::setDirectory(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    QStringList names = listFiles(path, FMask);
    if (!QDir::setCurrent(path))
        throw FileError(QStringLiteral("Cannot open the folder %1").arg(path));
    const bool moved = path != FDirectory;
    FDirectory = path;
    fill(std::move(names));
    if (moved)
        emit DirectoryChanged();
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
    fill(listFiles(FDirectory, FMask));
}

void FileListBox::fill(QStringList names) {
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
