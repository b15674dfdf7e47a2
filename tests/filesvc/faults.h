#pragma once
// Fault injection for the file tests: a child process under a small file size limit or without
// root's rights, and a folder on another file system.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "tests/support/printers.h"

#include <csignal>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillo::test {

// Runs body in a forked child and returns its result (or -1 when the child died otherwise).
inline int inChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The child may write no file beyond limit bytes; a write past it fails with EFBIG, as on a
// full disk, instead of killing the child.
inline void limitFileSize(rlim_t limit) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit rl { limit, limit };
    ::setrlimit(RLIMIT_FSIZE, &rl);
}

// Root ignores permission bits: a child that needs them to count becomes "nobody".
// False when that is impossible.
inline bool dropRootRights() {
    if (::geteuid() != 0)
        return true;
    return ::setgid(65534) == 0 && ::setuid(65534) == 0 && ::geteuid() != 0;
}

// A fresh folder on another file system than path's, or nullptr when there is none (/dev/shm is
// a tmpfs on most Linux systems).
inline std::unique_ptr<QTemporaryDir> otherFilesystemDir(const QString& path) {
    struct stat here, there;
    if (::stat(QFile::encodeName(path).constData(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
        here.st_dev == there.st_dev || ::access("/dev/shm", W_OK) != 0)
        return nullptr;
    auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/quillo-test-XXXXXX"));
    if (!dir->isValid())
        return nullptr;
    return dir;
}

// The temporary files the copy leaves behind if it ever fails to clean up.
inline QStringList leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral(".quillo-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

inline struct timespec modificationTime(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mtim;
}

inline void setModificationTime(const QString& path, time_t seconds, long nanoseconds) {
    const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace quillo::test
