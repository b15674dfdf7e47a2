#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quillo::gif {

// A file that cannot be opened or read whole, or that is refused before it is read; the message
// names the file and the reason.
class EFileOpen : public std::runtime_error {
public:
    explicit EFileOpen(const std::string& message) : std::runtime_error(message) {}
};

// The largest GIF file that is read: GIF data is held whole in memory beside its frames, and no
// real animation comes near this.
constexpr std::int64_t kMaxGifFileSize = std::int64_t(256) << 20;

// Reads a GIF file whole. The name is opened without blocking, so a FIFO, a device or a socket put
// at it never hangs the caller; anything but a regular file is refused, and so is a file larger
// than maxSize, by its size, before anything is read. Raises EFileOpen.
QByteArray ReadGifFile(const QString& name, std::int64_t maxSize = kMaxGifFileSize);

} // namespace quillo::gif
