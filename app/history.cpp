/*
 * Shows the journal's recent sends as rows and passes the chosen ones on to be undone. The journal
 * and the undoing are reached through two callbacks, which are tested before use because they
 * start out empty. Each row carries its send's id as hidden data in column 0, which ties it back
 * to the journal. The State column is also read back: its word "undone" decides what can be
 * undone, so the literal must stay the same wherever it is written or compared.
 */
#include "app/history.h"

#include "journal/describe.h"
#include "journal/journal.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillo {

namespace {

constexpr int kSendIdRole = Qt::UserRole;

} // namespace

THistory::THistory(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmHistory"));
    setWindowTitle(QStringLiteral("Quillo history"));
    resize(760, 360);
    tvSends = new QTreeWidget(this);
    tvSends->setObjectName(QStringLiteral("tvSends"));
    tvSends->setColumnCount(5);
    tvSends->setHeaderLabels({QStringLiteral("When"), QStringLiteral("File"), QStringLiteral("Went to"),
                              QStringLiteral("How"), QStringLiteral("State")});
    tvSends->setRootIsDecorated(false);
    tvSends->setUniformRowHeights(true);
    tvSends->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvSends->header()->setStretchLastSection(false);
    tvSends->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    bUndo = new QPushButton(QStringLiteral("&Undo selected"), this);
    bUndo->setObjectName(QStringLiteral("bUndo"));
    bClose = new QPushButton(QStringLiteral("&Close"), this);
    bClose->setObjectName(QStringLiteral("bClose"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one; here Enter must not start an undo.
    bUndo->setAutoDefault(false);
    bClose->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bUndo);
    buttons->addWidget(bClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvSends);
    layout->addLayout(buttons);

    connect(bUndo, &QPushButton::clicked, this, [this] { bUndoClick(); });
    connect(bClose, &QPushButton::clicked, this, &QDialog::close);
    // One selected row that is not undone is enough to enable the button; bUndoClick leaves out
    // the others.
    connect(tvSends, &QTreeWidget::itemSelectionChanged, this, [this] {
        bool any = false;
        for (const QTreeWidgetItem* item : tvSends->selectedItems())
            any = any || item->text(4) != QLatin1String("undone");
        bUndo->setEnabled(any);
    });
}

void THistory::reload() {
    if (!journal)
        return;
    // Ids are kept rather than items, because clear() deletes the items along with the selection.
    QList<std::int64_t> selected;
    for (const QTreeWidgetItem* item : tvSends->selectedItems())
        selected << item->data(0, kSendIdRole).toLongLong();
    tvSends->clear();
    QList<QTreeWidgetItem*> items;
    for (const journal::Send& send : journal().recent(kShown)) {
        // Such a send has no first operation to describe it, and first() must not be called on an
        // empty list.
        if (send.operations.isEmpty())
            continue;
        const journal::Operation& first = send.operations.first();
        // The state tests undone before skipped, so a send that is both shows "undone", the word
        // the undo button looks for.
        auto* item = new QTreeWidgetItem(
            {QDateTime::fromMSecsSinceEpoch(send.atMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
             // A mark keeps what it did ("IMG_0042.JPG: ★★★") where a send keeps its prefix.
             first.kind == journal::OpKind::Rewrite ? send.naming.prefix
                                                    : journal::sentFiles(send.operations),
             journal::sentTo(first), journal::howSent(first.kind),
             send.undone    ? QStringLiteral("undone")
             : send.skipped ? QStringLiteral("skipped")
                            : QStringLiteral("done")});
        item->setData(0, kSendIdRole, qlonglong(send.id));
        item->setToolTip(1, first.source);
        item->setToolTip(2, first.target);
        items << item;
    }
    tvSends->addTopLevelItems(items);
    // Selecting has to wait until the rows are in the tree, since an item outside a view cannot be
    // selected. A send no longer among the newest kShown simply loses its selection.
    for (QTreeWidgetItem* item : items)
        if (selected.contains(item->data(0, kSendIdRole).toLongLong()))
            item->setSelected(true);
    // Column 2 is left out because its header section stretches over the remaining width.
    for (int column = 0; column < 5; ++column)
        if (column != 2)
            tvSends->resizeColumnToContents(column);
    bUndo->setEnabled(!tvSends->selectedItems().isEmpty());
}

void THistory::bUndoClick() {
    QList<std::int64_t> ids;
    for (const QTreeWidgetItem* item : tvSends->selectedItems())
        if (item->text(4) != QLatin1String("undone"))
            ids << item->data(0, kSendIdRole).toLongLong();
    if (!ids.isEmpty() && undoSends)
        undoSends(ids);
    // The rows are rebuilt from the journal instead of being marked here, so they show what the
    // undo really achieved.
    reload();
}

} // namespace quillo
