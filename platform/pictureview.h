#pragma once

#include <QWidget>

namespace quillo::platform {

// The bitmap view of the preview (being built: for now only a place holder).
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);
};

} // namespace quillo::platform
