#pragma once

#include <QWidget>

namespace quillo::platform {

// The content of a scroll box: keeps its own size the bounding box (from its top left corner) of
// its visible children, so that the scroll area shows scroll bars exactly when a child reaches
// beyond the visible part. Children are followed as they move, resize, show and hide.
class ScrollContent : public QWidget {
    Q_OBJECT
public:
    explicit ScrollContent(QWidget* parent = nullptr);
    // Sets the size from the children now (also done on every change of a child).
    void fitChildren();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quillo::platform
