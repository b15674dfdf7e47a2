#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

class QPushButton;
class QTreeWidget;

namespace quillo {

namespace journal {
class Journal;
}

// The history window (Ctrl+H): the recent sends, newest first, with when, the file, where it
// went, moved or copied, and whether it is done, undone, or skipped (an undo could not act on it,
// and Ctrl+Z went on past it); the selected ones can be undone, in any order
// the names allow. It only shows: the undoing goes through the main window.
class THistory : public QDialog {
    Q_OBJECT
public:
    explicit THistory(QWidget* parent = nullptr);

    // How many sends it lists.
    static constexpr int kShown = 1000;

    QTreeWidget* tvSends = nullptr;
    QPushButton* bUndo = nullptr;
    QPushButton* bClose = nullptr;

    std::function<journal::Journal&()> journal;
    std::function<void(const QList<std::int64_t>& sendIds)> undoSends;

    // Reads the journal again.
    void reload();
    // Undoes the selected sends that are not undone yet.
    void bUndoClick();
};

} // namespace quillo
