#include "platform/filesvc.h"

#include <QFile>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quillo::platform {

Q_LOGGING_CATEGORY(lcFiles, "quillo.files", QtInfoMsg)

namespace {

// Every temporary name of ours starts so, followed by the writer's pid and a dash.
constexpr char kTempPrefix[] = ".quillo-tmp-";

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
    explicit Fd(int fd = -1) : FFd(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return FFd; }
    bool valid() const { return FFd >= 0; }
    int release() { return std::exchange(FFd, -1); }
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
    TempName() = default;
    ~TempName() {
        if (!FPath.isEmpty())
            ::unlink(FPath.constData());
    }
    TempName(const TempName&) = delete;
    TempName& operator=(const TempName&) = delete;
    void set(QByteArray path) { FPath = std::move(path); }
    bool named() const { return !FPath.isEmpty(); }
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

bool unnamedUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The failure of the call that just returned, with its reason.
FileResult failed(bool atSource = false) {
    return FileResult(FileResult::Failed, errno, atSource);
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
        if (n == 0)
            errno = ENOSPC;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

// Copies from the current offsets to the end of in: copy_file_range where the kernel can (it may
// share blocks), else sendfile, else read/write. A zero from the fast calls is confirmed by a
// plain read, since some file systems answer zero where they cannot copy. On failure errno says
// why, and readFailed whether it was the source that could not be read.
bool copyData(int in, int out, bool& readFailed) {
    enum class Way { Range, Send, Plain } way = Way::Range;
    constexpr size_t kChunk = size_t(1) << 30;
    std::unique_ptr<char[]> buffer;
    constexpr ssize_t kBuffer = 128 * 1024;
    readFailed = false;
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
            if (n < 0 && errno != EINTR) {
                readFailed = true;
                return false;
            }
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

// Folders already cleared of our stale temporary files in this run: a folder is looked through
// once, on the first copy into it that needs a named temporary file.
QMutex gClearedMutex;
QSet<QByteArray> gCleared;

// Removes the temporary files that a writer which no longer runs left in folder (killed in
// the middle of a copy). A pid that another process took since keeps its file: harmless.
void clearStaleTemporaries(const QByteArray& folder, bool again) {
    {
        QMutexLocker lock(&gClearedMutex);
        if (gCleared.contains(folder) && !again)
            return;
        gCleared.insert(folder);
    }
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const size_t prefixLength = sizeof kTempPrefix - 1;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strncmp(entry->d_name, kTempPrefix, prefixLength) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name + prefixLength, &end, 10);
        if (end == entry->d_name + prefixLength || *end != '-' || pid <= 0 || pid == long(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Gives a finished unnamed file its final name; linkat refuses an existing name. Linking by
// the descriptor itself needs a capability most users lack, so the /proc path is the usual way.
FileResult publishUnnamed(int fd, const char* target) {
    if (::linkat(fd, "", AT_FDCWD, target, AT_EMPTY_PATH) == 0)
        return FileResult::Done;
    if (errno == EEXIST)
        return FileResult::NameTaken;
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0)
        return FileResult::Done;
    return errno == EEXIST ? FileResult(FileResult::NameTaken) : failed();
}

// Where the file system has neither a no-replace rename nor hard links (cards, many shares):
// reserves the name with an exclusive create, then renames from over our own empty placeholder,
// so the name never shows a partial file. On NameTaken or Failed, from is untouched.
FileResult renameOverPlaceholder(const char* from, const char* target, const PublishOptions& options) {
    Fd placeholder(::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!placeholder.valid())
        return errno == EEXIST ? FileResult(FileResult::NameTaken) : failed();
    if (options.overPlaceholder)
        options.overPlaceholder(QFile::decodeName(target));
    // Another program may have written into the name meanwhile (without asking whether it was
    // free), or put a file of its own there: that file is theirs, and stays.
    struct stat mine, named;
    if (::fstat(placeholder.get(), &mine) != 0 || mine.st_size != 0 || ::lstat(target, &named) != 0 ||
        !S_ISREG(named.st_mode) || named.st_size != 0)
        return FileResult::NameTaken;
    placeholder.close();
    if (::rename(from, target) == 0)
        return FileResult::Done;
    const FileResult why = failed();
    ::unlink(target);
    return why;
}

// Gives the finished temporary file its final name without replacing anything. On NameTaken or
// Failed the temporary file is still there (the caller removes it) and the target is untouched.
FileResult publishNamed(const char* temp, const char* target, const PublishOptions& options) {
    const Publish how = options.publish;
    if (how == Publish::Auto || how == Publish::NamedRename) {
        if (::renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
            return FileResult::Done;
        if (errno == EEXIST)
            return FileResult::NameTaken;
        if (!noReplaceUnsupported(errno))
            return failed();
    }
    if (how != Publish::ExclusiveCreate) {
        if (::link(temp, target) == 0) {
            ::unlink(temp);
            return FileResult::Done;
        }
        if (errno == EEXIST)
            return FileResult::NameTaken;
        if (!hardLinksUnsupported(errno))
            return failed();
    }
    return renameOverPlaceholder(temp, target, options);
}

// The file that will become the copy: unnamed where the file system allows, else a named
// temporary file that carries our pid.
Fd openTemporary(const QByteArray& folder, TempName& name, const PublishOptions& options) {
    if (options.publish == Publish::Auto) {
        Fd unnamed(::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
        if (unnamed.valid() || !unnamedUnsupported(errno))
            return Fd(unnamed.release());
    }
    clearStaleTemporaries(folder, options.clearStaleAgain);
    QByteArray pattern = folder + '/' + kTempPrefix + QByteArray::number(qint64(::getpid())) + "-XXXXXX";
    Fd named(::mkostemp(pattern.data(), O_CLOEXEC));
    if (named.valid())
        name.set(pattern);
    return Fd(named.release());
}

bool looseFd(int fd) {
    struct statfs fs;
    return ::fstatfs(fd, &fs) == 0 && LooseFileSystem(std::int64_t(fs.f_type));
}

// FAT and exFAT keep no Unix permission bits: they refuse a change of them (EPERM), which
// costs the copy nothing.
bool setModeOf(int fd, mode_t mode) {
    if (::fchmod(fd, mode) == 0)
        return true;
    return errno == EPERM && looseFd(fd);
}

bool sameUnchanged(const std::optional<FileIdentity>& now, const FileIdentity& then) {
    return now && now->unchangedSince(then);
}

} // namespace

OpenSource::~OpenSource() {
    if (FFd >= 0)
        ::close(FFd);
}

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
    if (path.isEmpty()) {
        errno = ENOENT;
        return false;
    }
    return ::mkdir(nativeName(path).constData(), 0777) == 0;
}

bool DeleteFile(const QString& path) {
    if (path.isEmpty() || ::unlink(nativeName(path).constData()) != 0)
        return false;
    qCDebug(lcFiles) << "unlink" << path;
    return true;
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

FileResult CheckRemovable(const QString& path) {
    const QByteArray name = nativeName(path);
    struct stat file, folder;
    if (name.isEmpty())
        return FileResult(FileResult::Failed, ENOENT, true);
    if (::lstat(name.constData(), &file) != 0)
        return failed(true);
    const QByteArray parent = parentOf(name);
    if (::stat(parent.constData(), &folder) != 0 ||
        ::faccessat(AT_FDCWD, parent.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return failed(true);
    // In a sticky folder (/tmp, shared folders) only the owner of the file or of the folder
    // may remove it; root may always.
    const uid_t me = ::geteuid();
    if ((folder.st_mode & S_ISVTX) && me != 0 && file.st_uid != me && folder.st_uid != me)
        return FileResult(FileResult::Failed, EPERM, true);
    return FileResult::Done;
}

FileResult CopyFileNoReplace(const QString& source, const QString& target, Flush flush, OpenSource* keepOpen,
                             const PublishOptions& options) {
    const QByteArray from = nativeName(source), to = nativeName(target);
    if (from.isEmpty())
        return FileResult(FileResult::Failed, ENOENT, true);
    if (to.isEmpty())
        return FileResult(FileResult::Failed, ENOENT);
    Fd in(::open(from.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st;
    if (!in.valid() || ::fstat(in.get(), &st) != 0)
        return failed(true);
    if (!S_ISREG(st.st_mode))
        return FileResult(FileResult::Failed, S_ISDIR(st.st_mode) ? EISDIR : EINVAL, true);
    // Spares the copy when the name is plainly taken; the publish step checks again, race-free.
    struct stat existing;
    if (::lstat(to.constData(), &existing) == 0)
        return FileResult::NameTaken;

    const QByteArray folder = parentOf(to);
    TempName temp;
    Fd out = openTemporary(folder, temp, options);
    if (!out.valid())
        return failed();
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    bool readFailed = false;
    const bool written = copyData(in.get(), out.get(), readFailed) &&
                         setModeOf(out.get(), st.st_mode & 0777) && ::futimens(out.get(), times) == 0 &&
                         (flush == Flush::No || ::fsync(out.get()) == 0);
    if (!written)
        return failed(readFailed);

    if (options.beforePublish)
        options.beforePublish(target);
    FileResult published = FileResult::Done;
    if (temp.named()) {
        if (!out.close())
            return failed();
        published = publishNamed(temp.c_str(), to.constData(), options);
        if (published == FileResult::Done)
            temp.release();
    } else {
        published = publishUnnamed(out.get(), to.constData());
        // A late write error reported by close: the name goes again, nothing is kept.
        if (!out.close() && published == FileResult::Done) {
            published = failed();
            ::unlink(to.constData());
        }
    }
    if (published != FileResult::Done)
        return published;
    if (flush == Flush::Yes && !syncFolder(folder)) {
        const FileResult why = failed();
        ::unlink(to.constData());
        return why;
    }
    if (keepOpen) {
        if (keepOpen->FFd >= 0)
            ::close(keepOpen->FFd);
        keepOpen->FIdentity = identityOf(st, looseFd(in.get()));
        keepOpen->FFd = in.release();
    }
    qCDebug(lcFiles) << "copy" << source << "to" << target;
    return FileResult::Done;
}

FileResult RemoveCopiedSource(const QString& source, OpenSource& copied) {
    Fd in(std::exchange(copied.FFd, -1));
    if (!in.valid())
        return FileResult(FileResult::SourceKept, EBADF, true);
    // The file copied must be unchanged (an editor writing into it in place) and the name must
    // still be that file (an editor saving a new version under the name, by rename).
    if (!sameUnchanged(identityOfFd(in.get()), copied.FIdentity))
        return FileResult::Changed;
    // A symbolic link was copied as what it points to: the link goes if it still leads there.
    const QByteArray name = nativeName(source);
    struct stat st;
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (::stat(name.constData(), &st) != 0 || !identityOf(st).unchangedSince(copied.FIdentity))
            return FileResult::Changed;
        if (::unlink(name.constData()) != 0)
            return FileResult(FileResult::SourceKept, errno, true);
        qCDebug(lcFiles) << "unlink" << source;
        return FileResult::Done;
    }
    return RemoveIfUnchanged(source, copied.FIdentity);
}

FileResult RemoveIfUnchanged(const QString& path, const FileIdentity& expected) {
    const QByteArray name = nativeName(path);
    if (!sameUnchanged(identityOfName(path), expected))
        return FileResult::Changed;
    if (::unlink(name.constData()) != 0)
        return FileResult(FileResult::SourceKept, errno, true);
    qCDebug(lcFiles) << "unlink" << path;
    return FileResult::Done;
}

FileResult LinkFileNoReplace(const QString& source, const QString& target) {
    const QByteArray from = nativeName(source), to = nativeName(target);
    struct stat st;
    if (from.isEmpty() || to.isEmpty())
        return FileResult(FileResult::Failed, ENOENT, from.isEmpty());
    // link() would give a second name to a symbolic link itself, not to the picture.
    if (::lstat(from.constData(), &st) != 0)
        return failed(true);
    if (!S_ISREG(st.st_mode))
        return FileResult(FileResult::Failed, EINVAL, true);
    if (::link(from.constData(), to.constData()) == 0) {
        qCDebug(lcFiles) << "link" << source << "to" << target;
        return FileResult::Done;
    }
    return errno == EEXIST ? FileResult(FileResult::NameTaken) : failed();
}

FileResult MoveFileNoReplace(const QString& source, const QString& target,
                             const std::function<void()>& beforeCopy, const PublishOptions& options) {
    const QByteArray from = nativeName(source), to = nativeName(target);
    struct stat st;
    if (from.isEmpty() || to.isEmpty())
        return FileResult(FileResult::Failed, ENOENT, from.isEmpty());
    if (::lstat(from.constData(), &st) != 0)
        return failed(true);
    const Publish how = options.publish;
    // A link is moved by copying what it points to, as a copy would; renaming it could break it.
    if (S_ISREG(st.st_mode) && how != Publish::ExclusiveCreate) {
        int error = EINVAL;
        if (how == Publish::Auto || how == Publish::NamedRename) {
            if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
                qCDebug(lcFiles) << "rename" << source << "to" << target;
                return FileResult::Done;
            }
            error = errno;
        }
        if (error == EEXIST)
            return FileResult::NameTaken;
        if (noReplaceUnsupported(error)) {
            if (::link(from.constData(), to.constData()) == 0) {
                // The second name is the same file: remove the first only while it still is.
                const auto linked = identityOfName(target);
                const FileResult removed =
                    linked ? RemoveIfUnchanged(source, *linked) : FileResult(FileResult::Changed);
                if (removed == FileResult::Done) {
                    qCDebug(lcFiles) << "link" << source << "to" << target << "for a move";
                    return FileResult::Done;
                }
                // As a rename that could not happen: nothing changed.
                ::unlink(to.constData());
                return removed == FileResult::Changed ? removed
                                                      : FileResult(FileResult::Failed, removed.error, true);
            }
            error = errno;
            if (error == EEXIST)
                return FileResult::NameTaken;
        }
        if (error != EXDEV && !hardLinksUnsupported(error))
            return FileResult(FileResult::Failed, error);
        if (error != EXDEV && how == Publish::Auto) {
            // One file system without either (a card): still one rename, not a copy.
            if (options.beforePublish)
                options.beforePublish(target);
            const FileResult moved = renameOverPlaceholder(from.constData(), to.constData(), options);
            if (moved == FileResult::Done)
                qCDebug(lcFiles) << "rename" << source << "to" << target << "over a reserved name";
            return moved;
        }
    }
    // Another file system: the source goes only once its copy is complete on disk, and only if
    // it is still the very file copied.
    if (beforeCopy)
        beforeCopy();
    OpenSource copied;
    const FileResult made = CopyFileNoReplace(source, target, Flush::Yes, &copied, options);
    if (made != FileResult::Done)
        return made;
    return RemoveCopiedSource(source, copied);
}

} // namespace quillo::platform
