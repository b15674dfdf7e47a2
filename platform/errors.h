#pragma once

#include <QString>

#include <stdexcept>

namespace quillo::platform {

// What the platform layer raises; the message is meant for the user's error box.
class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString& message);
};

// A file or folder that cannot be read, written, made or removed; the message names it.
class FileError : public PlatformError {
public:
    using PlatformError::PlatformError;
    // "<what> <path>: <reason>", the reason taken from errno.
    static FileError fromErrno(const QString& what, const QString& path, int error);
};

} // namespace quillo::platform
