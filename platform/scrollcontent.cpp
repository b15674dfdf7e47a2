/*
 * Resizes a widget to enclose its children. event() notices children coming and going and puts an
 * event filter on each new widget; eventFilter() then sees their moves, resizes, shows and hides.
 * Both end in fitChildren(), which measures everything afresh.
 */
#include "platform/scrollcontent.h"

#include <QChildEvent>
#include <QEvent>

#include <algorithm>

namespace quillo::platform {

ScrollContent::ScrollContent(QWidget* parent) : QWidget(parent) {}

void ScrollContent::fitChildren() {
    int right = 0;
    int bottom = 0;
    for (QObject* object : children()) {
        auto* child = qobject_cast<QWidget*>(object);
        // isHidden() looks at the child's own state, so a shown child counts even while this
        // widget is itself hidden.
        if (!child || child->isHidden() || child->isWindow())
            continue;
        // QRect::right() is x + width - 1: a child at 10, 50 wide, gives 59 + 1 = 60.
        right = std::max(right, child->geometry().right() + 1);
        bottom = std::max(bottom, child->geometry().bottom() + 1);
    }
    resize(right, bottom);
}

bool ScrollContent::event(QEvent* event) {
    if (event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            child->installEventFilter(this);
        fitChildren();
    } else if (event->type() == QEvent::ChildRemoved) {
        fitChildren();
    }
    return QWidget::event(event);
}

bool ScrollContent::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // The filter stays on a child that has moved to another parent, where its geometry no
        // longer matters here.
        if (watched->parent() == this)
            fitChildren();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace quillo::platform
