#pragma once

#include "fullview/picturesource.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace quillo::fullview {

// Opens a GIF's data as an animation for the full view, composed as browsers show it (TGifPlayback),
// and composes its first frame. Raises the GIF decoder's errors; data without any image raises
// EGif naming path.
std::shared_ptr<Animation> openGifAnimation(const QString& path, const QByteArray& data);

} // namespace quillo::fullview
