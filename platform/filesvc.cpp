#include "platform/filesvc.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::platform {

namespace {

std::atomic<detail::Publish> gPublish{detail::Publish::Auto};
std::function<void(const QString&)> gBeforePublish;

QByteArray nativeName(const QString& path) {
    return QFile::encodeName(path);
}

// The folder that holds a path's last component: where the temporary file must live for the
// final link to stay within one file system.
QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

class Fd {
public:
    explicit Fd(int fd) : FFd(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return FFd; }
    bool valid() const { return FFd >= 0; }
    // Closing can report a late write error (NFS, quotas): it counts as a failed write.
    bool close() {
        if (FFd < 0)
            return true;
        const int rc = ::close(FFd);
        FFd = -1;
        return rc == 0;
    }

private:
    int FFd;
};

// Removes a temporary name unless the file was published under its final name.
class TempName {
public:
    explicit TempName(QByteArray path) : FPath(std::move(path)) {}
    ~TempName() {
        if (!FPath.isEmpty())
            ::unlink(FPath.constData());
    }
    TempName(const TempName&) = delete;
    TempName& operator=(const TempName&) = delete;
    const char* c_str() const { return FPath.constData(); }
    void release() { FPath.clear(); }

private:
    QByteArray FPath;
};

bool noReplaceUnsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

bool hardLinksUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

bool syncFolder(const QByteArray& folder) {
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.valid() && ::fsync(dir.get()) == 0;
}

bool writeAll(int out, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(out, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Copies from the current offsets to the end of in: copy_file_range where the kernel can (it may
// share blocks), else sendfile, else read/write. A zero from the fast calls is confirmed by a
// plain read, since some file systems answer zero where they cannot copy.
bool copyData(int in, int out) {
    enum class Way { Range, Send, Plain } way = Way::Range;
    constexpr size_t kChunk = size_t(1) << 30;
    std::unique_ptr<char[]> buffer;
    constexpr ssize_t kBuffer = 128 * 1024;
    for (;;) {
        ssize_t n = 0;
        if (way == Way::Range) {
            n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                way = Way::Send;
                continue;
            }
        } else if (way == Way::Send) {
            n = ::sendfile(out, in, nullptr, kChunk);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                way = Way::Plain;
                continue;
            }
        } else {
            if (!buffer)
                buffer = std::make_unique<char[]>(kBuffer);
            n = ::read(in, buffer.get(), kBuffer);
            if (n > 0 && !writeAll(out, buffer.get(), n))
                return false;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            if (way == Way::Plain)
                return true;
            way = Way::Plain;
        }
    }
}

// Gives the finished temporary file its final name without replacing anything. On NameTaken or
// Failed the temporary file is still there (the caller removes it) and the target is untouched.
FileResult publish(const char* temp, const char* target) {
    const detail::Publish how = gPublish.load();
    if (how == detail::Publish::Auto) {
        if (::renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
            return FileResult::Done;
        if (errno == EEXIST)
            return FileResult::NameTaken;
        if (!noReplaceUnsupported(errno))
            return FileResult::Failed;
    }
    if (how != detail::Publish::ExclusiveCreate) {
        if (::link(temp, target) == 0) {
            ::unlink(temp);
            return FileResult::Done;
        }
        if (errno == EEXIST)
            return FileResult::NameTaken;
        if (!hardLinksUnsupported(errno))
            return FileResult::Failed;
    }
    // Neither: reserve the name with an exclusive create, then move the finished file over our
    // own empty placeholder, so the name never shows a partial file.
    Fd placeholder(::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!placeholder.valid())
        return errno == EEXIST ? FileResult::NameTaken : FileResult::Failed;
    placeholder.close();
    if (::rename(temp, target) == 0)
        return FileResult::Done;
    ::unlink(target);
    return FileResult::Failed;
}

} // namespace

bool FileExists(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::stat(nativeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::stat(nativeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool NameTaken(const QString& path) {
    struct stat st;
    return !path.isEmpty() && ::lstat(nativeName(path).constData(), &st) == 0;
}

bool CreateDirectory(const QString& path) {
    return !path.isEmpty() && ::mkdir(nativeName(path).constData(), 0777) == 0;
}

bool DeleteFile(const QString& path) {
    return !path.isEmpty() && ::unlink(nativeName(path).constData()) == 0;
}

bool SameFile(const QString& a, const QString& b) {
    struct stat sa, sb;
    if (a.isEmpty() || b.isEmpty() || ::lstat(nativeName(a).constData(), &sa) != 0 ||
        ::lstat(nativeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FlushToDisk(const QString& path) {
    const QByteArray name = nativeName(path);
    Fd file(::open(name.constData(), O_RDONLY | O_CLOEXEC));
    if (!file.valid() || ::fsync(file.get()) != 0)
        return false;
    return file.close() && syncFolder(parentOf(name));
}

FileResult CopyFileNoReplace(const QString& source, const QString& target, Flush flush) {
    const QByteArray from = nativeName(source), to = nativeName(target);
    if (from.isEmpty() || to.isEmpty())
        return FileResult::Failed;
    Fd in(::open(from.constData(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return FileResult::Failed;
    // Spares the copy when the name is plainly taken; the publish step checks again, race-free.
    struct stat existing;
    if (::lstat(to.constData(), &existing) == 0)
        return FileResult::NameTaken;

    QByteArray pattern = parentOf(to) + "/.quillo-XXXXXX";
    Fd out(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!out.valid())
        return FileResult::Failed;
    TempName temp(pattern);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    const bool written = copyData(in.get(), out.get()) && ::fchmod(out.get(), st.st_mode & 0777) == 0 &&
                         ::futimens(out.get(), times) == 0 && (flush == Flush::No || ::fsync(out.get()) == 0);
    if (!out.close() || !written)
        return FileResult::Failed;

    if (gBeforePublish)
        gBeforePublish(target);
    const FileResult published = publish(temp.c_str(), to.constData());
    if (published != FileResult::Done)
        return published;
    temp.release();
    if (flush == Flush::Yes && !syncFolder(parentOf(to))) {
        ::unlink(to.constData());
        return FileResult::Failed;
    }
    return FileResult::Done;
}

FileResult LinkFileNoReplace(const QString& source, const QString& target) {
    const QByteArray from = nativeName(source), to = nativeName(target);
    struct stat st;
    // link() would give a second name to a symbolic link itself, not to the picture.
    if (from.isEmpty() || to.isEmpty() || ::lstat(from.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return FileResult::Failed;
    if (::link(from.constData(), to.constData()) == 0)
        return FileResult::Done;
    return errno == EEXIST ? FileResult::NameTaken : FileResult::Failed;
}

FileResult MoveFileNoReplace(const QString& source, const QString& target) {
    const QByteArray from = nativeName(source), to = nativeName(target);
    struct stat st;
    if (from.isEmpty() || to.isEmpty() || ::lstat(from.constData(), &st) != 0)
        return FileResult::Failed;
    const detail::Publish how = gPublish.load();
    // A link is moved by copying what it points to, as a copy would; renaming it could break it.
    if (S_ISREG(st.st_mode) && how != detail::Publish::ExclusiveCreate) {
        int error = EINVAL;
        if (how == detail::Publish::Auto) {
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
                return FileResult::Done;
            error = errno;
        }
        if (error == EEXIST)
            return FileResult::NameTaken;
        if (noReplaceUnsupported(error)) {
            if (::link(from.constData(), to.constData()) == 0) {
                ::unlink(from.constData());
                return FileResult::Done;
            }
            error = errno;
            if (error == EEXIST)
                return FileResult::NameTaken;
        }
        if (error != EXDEV && !hardLinksUnsupported(error))
            return FileResult::Failed;
    }
    // Another file system: the source goes only once its copy is complete on disk.
    const FileResult copied = CopyFileNoReplace(source, target, Flush::Yes);
    if (copied == FileResult::Done)
        ::unlink(from.constData());
    return copied;
}

namespace detail {
void setPublishForTesting(Publish publish) {
    gPublish.store(publish);
}
void setBeforePublishForTesting(std::function<void(const QString& target)> hook) {
    gBeforePublish = std::move(hook);
}
} // namespace detail

} // namespace quillo::platform
