#pragma once

#include "fullview/picturesource.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace quillo::fullview {

// Opens a GIF's data as an animation for the full view and composes its first frame. Raises the
// GIF decoder's errors.
std::shared_ptr<Animation> openGifAnimation(const QString& path, const QByteArray& data);

} // namespace quillo::fullview
