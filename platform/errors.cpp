/*
 * Turns a failed task, its path and an errno value into one UTF-8 exception message.
 */
#include "platform/errors.h"

#include <cstring>

namespace quillo::platform {

PlatformError::PlatformError(const QString& message) : std::runtime_error(message.toStdString()) {}

FileError FileError::fromErrno(const QString& what, const QString& path, int error) {
    // A single arg call fills all three markers in one pass, so a path containing "%3" stays
    // intact.
    return FileError(
        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace quillo::platform
