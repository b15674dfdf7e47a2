/*
 * Shows a folder as a flat list that reads like a tree: one row per level from the root down to
 * the current folder, then its subfolders one step deeper. setDirectory rebuilds the rows and
 * stores a depth and a full path in each; the delegate turns the depth into indentation, and
 * folderOf reads the path back. A double click, Return or Enter goes through openItem into
 * setDirectory again, which also drives the linked file list, if one is set, and ends with
 * directoryChanged.
 */
#include "platform/folderlist.h"

#include "platform/dirlisting.h"
#include "platform/filelist.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QStyledItemDelegate>

namespace quillo::platform {

namespace {

constexpr int kRowHeight = 16;
constexpr int kIndent = 6;
constexpr int kLevelRole = Qt::UserRole;
constexpr int kPathRole = Qt::UserRole + 1;

// Indents each item by its depth, so that the path reads as a small tree.
class LevelDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted(option);
        // Only the left edge moves, so the right edge stays and deeper rows get narrower: level 3
        // starts 18 pixels in.
        shifted.rect.setLeft(option.rect.left() + kIndent * index.data(kLevelRole).toInt());
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QSize base = QStyledItemDelegate::sizeHint(option, index);
        return {base.width() + kIndent * index.data(kLevelRole).toInt(), kRowHeight};
    }
};

// A small folder glyph, drawn here: asking the style would look the icon up in the desktop's
// icon themes, which costs more than the rest of the window's start-up together.
QIcon folderIcon(bool open) {
    QPixmap pixmap(13, 13);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(128, 96, 0));
    painter.setBrush(open ? QColor(255, 230, 140) : QColor(240, 200, 80));
    painter.drawRect(0, 1, 5, 2);  // the tab
    painter.drawRect(0, 3, 12, 8); // the body
    if (open) {
        painter.setBrush(QColor(255, 244, 190));
        painter.drawPolygon(QPolygon({QPoint(2, 6), QPoint(12, 6), QPoint(10, 11), QPoint(0, 11)}));
    }
    return QIcon(pixmap);
}

// The root already ends in a slash, so "/" and "home" give "/home", not "//home".
QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new LevelDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setIconSize(QSize(13, 13));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { openItem(row(item)); });
}

void DirectoryListBox::setDirectory(const QString& folder, bool filesInBackground) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // This read and the file list's come before clear(), so an exception from either leaves the
    // rows and FDirectory as they were.
    const QStringList subfolders = listFolders(path);
    if (FFileList) {
        if (filesInBackground)
            FFileList->setDirectoryInBackground(path);
        else
            FFileList->setDirectory(path);
    }

    QStringList levels; // "/", "home", "user" ...
    levels << QStringLiteral("/");
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        levels << part;

    clear();
    // Built on the first call and shared by later ones; a QPixmap needs the application object to
    // exist, which rules out a namespace-level constant.
    static const QIcon open = folderIcon(true);
    static const QIcon closed = folderIcon(false);
    QString walked;
    // For "/home/user" the rows hold "/", "/home" and "/home/user" at levels 0 to 2; row 2 becomes
    // current and the subfolders get level 3.
    for (int level = 0; level < levels.size(); ++level) {
        walked = level == 0 ? levels[0] : joinPath(walked, levels[level]);
        auto* item = new QListWidgetItem(open, levels[level], this);
        item->setData(kLevelRole, level);
        item->setData(kPathRole, walked);
    }
    const int currentRow = int(levels.size()) - 1;
    for (const QString& name : subfolders) {
        auto* item = new QListWidgetItem(closed, name, this);
        item->setData(kLevelRole, int(levels.size()));
        item->setData(kPathRole, joinPath(path, name));
    }
    // Set before the selection moves and the signal goes out, so slots that ask Directory() get
    // the new folder.
    FDirectory = path;
    setCurrentRow(currentRow);
    emit directoryChanged(FDirectory);
}

QString DirectoryListBox::folderOf(int row) const {
    // item() gives null for a row out of range, such as the -1 of no current row; the empty string
    // then makes openItem do nothing.
    const QListWidgetItem* it = item(row);
    return it ? it->data(kPathRole).toString() : QString();
}

void DirectoryListBox::openItem(int row) {
    // Held as a string of its own, because setDirectory deletes the item it came from.
    const QString folder = folderOf(row);
    if (!folder.isEmpty())
        setDirectory(folder);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentRow());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace quillo::platform
