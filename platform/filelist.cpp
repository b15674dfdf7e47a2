#include "platform/filelist.h"

#include "platform/dirlisting.h"
#include "platform/errors.h"

#include <cerrno>

#include <QAbstractListModel>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRunnable>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSize>
#include <QStyledItemDelegate>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace quillo::platform {

// A read-only list of names, replaced as a whole on each re-read; with a filter, the rows are the
// names it shows and FAll keeps every name.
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
        if (role == kRowDecorationRole) {
            const auto it = FDecorations.constFind(FNames.at(index.row()));
            return it == FDecorations.constEnd() ? QVariant() : QVariant::fromValue(*it);
        }
        if (FMarks && (role == FileListBox::kStarsRole || role == FileListBox::kChipRole ||
                       role == FileListBox::kDimmedRole)) {
            const RowMarks marks = FMarks(FNames.at(index.row()));
            if (role == FileListBox::kStarsRole)
                return marks.stars;
            if (role == FileListBox::kChipRole)
                return marks.chip;
            return marks.dimmed;
        }
        return {};
    }
    QHash<QString, RowDecoration>& decorations() { return FDecorations; }
    void setNames(QStringList names) {
        beginResetModel();
        if (FShows) {
            FAll = std::move(names);
            FNames = shownOf(FAll);
        } else {
            FNames = std::move(names);
        }
        endResetModel();
    }
    // The filter changed, or what it looks at.
    void setShows(std::function<bool(const QString&)> shows) {
        beginResetModel();
        if (!FShows && shows)
            FAll = FNames;
        else if (FShows && !shows)
            FNames = std::exchange(FAll, {});
        FShows = std::move(shows);
        if (FShows)
            FNames = shownOf(FAll);
        endResetModel();
    }
    const QStringList& names() const { return FNames; }
    // Every name, shown or not (without a filter, FAll is not kept: the rows are all).
    const QStringList& all() const { return FShows ? FAll : FNames; }
    bool filtering() const { return bool(FShows); }
    void removeName(int row) {
        const QString name = FNames.at(row);
        beginRemoveRows({}, row, row);
        FNames.removeAt(row);
        endRemoveRows();
        removeHidden(name);
    }
    // A name not shown went away.
    void removeHidden(const QString& name) {
        if (FShows)
            FAll.removeOne(name);
    }
    // Only without a filter (a filtered list is reset instead).
    void insertName(int row, const QString& name) {
        beginInsertRows({}, row, row);
        FNames.insert(row, name);
        endInsertRows();
    }
    std::function<bool(const QString&)> FShows;
    std::function<RowMarks(const QString&)> FMarks;

private:
    QStringList shownOf(const QStringList& names) const {
        if (!FShows)
            return names;
        QStringList shown;
        for (const QString& name : names)
            if (FShows(name))
                shown << name;
        return shown;
    }
    QStringList FNames;
    QStringList FAll;
    QHash<QString, RowDecoration> FDecorations; // by name, only rows that have one
    int FRowHeight;
};

namespace {

const QColor kBurstTones[2] = {QColor(0, 122, 138), QColor(110, 196, 206)};
const QColor kPickMark(24, 140, 60);

// Draws a row: the style's background and name, then the row's decorations over it. The name
// starts past the bar's room, which every row keeps.
class FileRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant data = index.data(kRowDecorationRole);
        const RowDecoration decoration = data.isValid() ? data.value<RowDecoration>() : RowDecoration();
        const QRect row = option.rect;
        // The selection's panel across the whole row, the bar's room included.
        QStyleOptionViewItem panel(option);
        initStyleOption(&panel, index);
        panel.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
        QStyleOptionViewItem name(option);
        name.rect.setLeft(row.left() + FileListBox::kEdgeWidth + 1);
        QStyledItemDelegate::paint(painter, name, index);
        if (decoration.isEmpty())
            return;
        painter->save();
        if (decoration.burstEdge)
            painter->fillRect(QRect(row.left(), row.top(), FileListBox::kEdgeWidth, row.height()),
                              kBurstTones[decoration.burstTone & 1]);
        if (decoration.pick || decoration.candidate) {
            // A diamond at the right end, on a patch of the row's own background so that a long
            // name under it does not blur it.
            const int size = row.height() - 4;
            const QRect box(row.right() - size - 2, row.top() + 2, size, size);
            const QColor ground = (option.state & QStyle::State_Selected)
                                      ? option.palette.color(QPalette::Highlight)
                                      : option.palette.color(QPalette::Base);
            painter->fillRect(box.adjusted(-2, -1, 1, 1), ground);
            painter->setRenderHint(QPainter::Antialiasing);
            const QPointF c = QRectF(box).center();
            const qreal r = size / 2.0;
            const QPointF diamond[] = {
                {c.x(), c.y() - r}, {c.x() + r, c.y()}, {c.x(), c.y() + r}, {c.x() - r, c.y()}};
            const QColor mark = (option.state & QStyle::State_Selected) ? QColor(Qt::white) : kPickMark;
            painter->setPen(QPen(mark, 1.2));
            painter->setBrush(decoration.pick ? QBrush(mark) : QBrush(Qt::NoBrush));
            painter->drawPolygon(diamond, 4);
        }
        painter->restore();
    }
};

} // namespace

// The list draws its rows itself: all of one height, so where a row is follows from its number,
// and taking one out of a hundred thousand costs no layout of the others (Qt's list and table
// views walk every row again, a few milliseconds at that size).
FileListBox::FileListBox(QWidget* parent)
    : QAbstractItemView(parent), FModel(new NameListModel(kRowHeight, this)), FWorker(new QThreadPool(this)) {
    FWorker->setMaxThreadCount(1);
    setModel(FModel);
    setItemDelegate(new FileRowDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideNone);
    const auto rowsChanged = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(FModel, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(FModel, &QAbstractItemModel::modelReset, this, rowsChanged);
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

QRect FileListBox::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != FModel)
        return {};
    return QRect(0, index.row() * kRowHeight - verticalOffset(), viewport()->width(), kRowHeight);
}

void FileListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    const int top = index.row() * kRowHeight;
    const int height = viewport()->height();
    int value = verticalScrollBar()->value();
    switch (hint) {
    case EnsureVisible:
        if (top < value)
            value = top;
        else if (top + kRowHeight > value + height)
            value = top + kRowHeight - height;
        break;
    case PositionAtTop:
        value = top;
        break;
    case PositionAtBottom:
        value = top + kRowHeight - height;
        break;
    case PositionAtCenter:
        value = top - (height - kRowHeight) / 2;
        break;
    }
    verticalScrollBar()->setValue(value);
}

QModelIndex FileListBox::indexAt(const QPoint& point) const {
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const int row = (point.y() + verticalOffset()) / kRowHeight;
    return row < count() ? FModel->index(row) : QModelIndex();
}

QModelIndex FileListBox::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    if (count() == 0)
        return {};
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    const int page = std::max(1, viewport()->height() / kRowHeight);
    int row = current;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = current - 1;
        break;
    case MoveDown:
    case MoveNext:
        row = current + 1;
        break;
    case MovePageUp:
        row = current - page;
        break;
    case MovePageDown:
        row = current + page;
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count() - 1;
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return FModel->index(std::clamp(row, 0, count() - 1));
}

int FileListBox::horizontalOffset() const {
    return 0;
}

int FileListBox::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool FileListBox::isIndexHidden(const QModelIndex&) const {
    return false;
}

void FileListBox::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    const QRect rows = rect.normalized();
    const int first = std::max(0, (rows.top() + verticalOffset()) / kRowHeight);
    const int last = std::min(count() - 1, (rows.bottom() + verticalOffset()) / kRowHeight);
    if (first > last) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    selectionModel()->select(QItemSelection(FModel->index(first), FModel->index(last)), command);
}

QRegion FileListBox::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    for (const QItemSelectionRange& range : selection)
        region += QRect(0, range.top() * kRowHeight - verticalOffset(), viewport()->width(),
                        (range.bottom() - range.top() + 1) * kRowHeight);
    return region;
}

void FileListBox::updateGeometries() {
    const int height = viewport()->height();
    verticalScrollBar()->setSingleStep(kRowHeight);
    verticalScrollBar()->setPageStep(std::max(kRowHeight, height));
    verticalScrollBar()->setRange(0, std::max(0, count() * kRowHeight - height));
    QAbstractItemView::updateGeometries();
}

void FileListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int first = std::max(0, (area.top() + verticalOffset()) / kRowHeight);
    const int last = std::min(count() - 1, (area.bottom() + verticalOffset()) / kRowHeight);
    const QModelIndex current = currentIndex();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = FModel->index(row);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(index);
        if (selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        if (index == current && hasFocus())
            option.state |= QStyle::State_HasFocus;
        const bool dimmed = FModel->FMarks && index.data(kDimmedRole).toBool();
        if (dimmed) {
            // A rejected file: its name greyed, selected or not.
            option.palette.setColor(QPalette::Text, QColor(150, 150, 150));
            option.palette.setColor(QPalette::HighlightedText, QColor(200, 200, 200));
        }
        itemDelegate()->paint(&painter, option, index);
        if (FModel->FMarks)
            paintMarks(painter, option, index);
    }
}

void FileListBox::paintMarks(QPainter& painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) {
    const int stars = index.data(kStarsRole).toInt();
    const QColor chip = index.data(kChipRole).value<QColor>();
    QRect room = option.rect.adjusted(0, 0, -2, 0);
    // A burst's pick keeps its mark at the row's very end (FileRowDelegate); the marks come before it.
    if (const QVariant burst = index.data(kRowDecorationRole); burst.isValid()) {
        const RowDecoration decoration = burst.value<RowDecoration>();
        if (decoration.pick || decoration.candidate)
            room.setRight(option.rect.right() - option.rect.height() - 1);
    }
    if (chip.isValid()) {
        const QRect dot(room.right() - 7, room.top() + 3, 7, 7);
        painter.setPen(QColor(60, 60, 60));
        painter.setBrush(chip);
        painter.drawRect(dot.adjusted(0, 0, -1, -1));
        room.setRight(dot.left() - 2);
    }
    if (stars > 0) {
        const QString text(stars, QChar(0x2605));
        const bool selected = option.state & QStyle::State_Selected;
        painter.setPen(selected ? option.palette.color(QPalette::HighlightedText) : QColor(200, 140, 0));
        // The stars cover the end of a long name: drawn on the row's own background.
        const int width = option.fontMetrics.horizontalAdvance(text) + 2;
        const QRect box(room.right() - width, room.top(), width, room.height());
        painter.fillRect(box, selected ? option.palette.color(QPalette::Highlight)
                                       : option.palette.color(QPalette::Base));
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    }
}

void FileListBox::setShownFilter(std::function<bool(const QString& name)> shows) {
    refilter(std::move(shows));
}

void FileListBox::refilter() {
    refilter(FModel->FShows);
}

bool FileListBox::filtering() const {
    return FModel->filtering();
}

void FileListBox::refilter(std::function<bool(const QString& name)> shows) {
    const int selected = ItemIndex();
    const QString name = selected >= 0 ? Items().at(selected) : QString();
    const bool wasEmpty = count() == 0;
    ++FGeneration;
    {
        QScopedValueRollback quiet(FQuiet, true);
        FModel->setShows(std::move(shows));
        const QStringList& all = FModel->all();
        if (name.isEmpty()) {
            // Files come into view where none was shown: the first is selected, as in a folder opened.
            setItemIndex(wasEmpty ? 0 : -1);
        } else {
            // The file itself, else the first shown one after it in the folder, else the last.
            const qsizetype at = all.indexOf(name);
            int row = -1;
            for (qsizetype i = std::max<qsizetype>(at, 0); i < all.size() && row < 0; ++i)
                row = rowOf(all.at(i));
            setItemIndex(row >= 0 ? row : count() - 1);
        }
    }
    const int now = ItemIndex();
    if (now < 0 ? !name.isEmpty() : Items().at(now) != name)
        emit Click();
}

const QStringList& FileListBox::AllItems() const {
    return FModel->all();
}

void FileListBox::setRowMarks(std::function<RowMarks(const QString& name)> marks) {
    FModel->FMarks = std::move(marks);
    viewport()->update();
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
    FOpening = false;
    fill(std::move(names));
    // An opened folder comes with its first file selected: Home, Down and a digit act from there.
    setItemIndex(0);
    takeLeftOut(std::move(leftOut));
    if (moved)
        emit DirectoryChanged();
    emit Opened();
}

void FileListBox::setDirectoryInBackground(const QString& folder) {
    const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!QDir::setCurrent(path))
        throw FileError::fromErrno(QStringLiteral("Cannot read the folder"), path, errno);
    const bool moved = path != FDirectory;
    FDirectory = path;
    FLeftOut.clear();
    FOpening = true;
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

void FileListBox::removeNames(const QStringList& names) {
    int selected = ItemIndex();
    QScopedValueRollback quiet(FQuiet, true);
    for (const QString& name : names) {
        const int row = rowOf(name);
        if (row < 0) {
            FModel->removeHidden(name);
            continue;
        }
        ++FGeneration;
        FModel->removeName(row);
        if (selected >= 0 && row < selected)
            --selected; // a row before it went: the selected file moved up
    }
    setItemIndex(selected);
}

int FileListBox::rowOf(const QString& name) const {
    const QStringList& names = Items();
    const auto at = std::lower_bound(names.begin(), names.end(), name,
                                     [](const QString& a, const QString& b) { return lessNoCase(a, b); });
    return at != names.end() && *at == name ? int(at - names.begin()) : -1;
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
    FWorker->start([self, generation, replace, folder = FDirectory, mask = FMask, before = FModel->all()] {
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
                        self->FOpening = false;
                        self->fill(names);
                        self->setItemIndex(0);
                    } else if (edits.size() > 256 || (!edits.empty() && self->FModel->filtering())) {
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
                } else {
                    self->FOpening = false;
                }
                emit self->Updated();
                if (ok && replace)
                    emit self->Opened();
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
    FOpening = false;
    // One change of the rows, straight to the new list: an empty list in between would say for a
    // moment that nothing matches.
    QStringList names;
    QStringList leftOut;
    try {
        if (!QDir::setCurrent(FDirectory))
            throw FileError(QStringLiteral("Cannot open the folder %1").arg(FDirectory));
        names = listFiles(FDirectory, FMask, &leftOut);
    } catch (...) {
        fill({});
        throw;
    }
    fill(std::move(names));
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

void FileListBox::setRowDecorations(QHash<QString, RowDecoration> decorations) {
    FModel->decorations() = std::move(decorations);
    viewport()->update();
}

void FileListBox::setRowDecoration(const QString& name, const RowDecoration& decoration) {
    QHash<QString, RowDecoration>& decorations = FModel->decorations();
    if (decoration.isEmpty())
        decorations.remove(name);
    else
        decorations.insert(name, decoration);
    if (const int row = rowOf(name); row >= 0)
        viewport()->update(visualRect(FModel->index(row)));
}

RowDecoration FileListBox::rowDecoration(const QString& name) const {
    return FModel->decorations().value(name);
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
