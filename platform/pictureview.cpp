#include "platform/pictureview.h"

namespace quillo::platform {

PictureView::PictureView(QWidget* parent) : QWidget(parent) {}

} // namespace quillo::platform
