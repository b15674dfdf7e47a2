// A small file system in user space that behaves as a memory card does, for the tests: it
// passes everything through to a backing folder but, as FAT and exFAT do, has no hard links
// (link: EPERM), no no-replace or exchanging renames (EINVAL), no unnamed files (O_TMPFILE is
// refused by the kernel for any FUSE file system without that call), no symbolic links, no Unix
// permission bits (chmod to another mode: EPERM), times in 2 s steps, and numbers a file anew
// whenever it is renamed. --readonly=SUB refuses every change under the folder SUB
// (EROFS), as a trash on a read-only mount would; --stall=SUB holds every file made under SUB
// until BACKING/.release exists, as a disk or share that hangs.
//
//   fatfs BACKING MOUNTPOINT [--readonly=SUB] [--stall=SUB] [FUSE options]
//
// It leaves when its parent does, so that a test that dies takes its mount with it.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

struct Options {
    const char* backing = nullptr;
    const char* readonly = nullptr;
    const char* stall = nullptr;
};

Options gOptions;
std::string gBacking;
std::string gReadonly; // "/SUB", or empty
std::string gStall;    // "/SUB", or empty

// The inode number each name has now; a rename gives the new name a fresh one.
std::mutex gInodesMutex;
std::map<std::string, ino_t> gInodes;
// Each mount numbers from elsewhere, as a card put back in does.
ino_t gNextInode = 1000 + ino_t(::getpid()) * 100000;

ino_t inodeOf(const std::string& path) {
    std::lock_guard lock(gInodesMutex);
    auto [it, made] = gInodes.try_emplace(path, 0);
    if (made)
        it->second = gNextInode++;
    return it->second;
}

void forget(const std::string& path) {
    std::lock_guard lock(gInodesMutex);
    gInodes.erase(path);
}

void renumber(const std::string& from, const std::string& to) {
    std::lock_guard lock(gInodesMutex);
    // A folder's contents have new names too: they all get new numbers.
    for (auto it = gInodes.begin(); it != gInodes.end();) {
        if (it->first == from || it->first.compare(0, from.size() + 1, from + "/") == 0)
            it = gInodes.erase(it);
        else
            ++it;
    }
    gInodes.erase(to);
    gInodes[to] = gNextInode++;
}

std::string real(const char* path) {
    return gBacking + path;
}

bool under(const char* path, const std::string& folder) {
    if (folder.empty())
        return false;
    const std::string p(path);
    return p == folder || p.compare(0, folder.size() + 1, folder + "/") == 0;
}

bool readOnly(const char* path) {
    return under(path, gReadonly);
}

void stallIfAsked(const char* path) {
    if (!under(path, gStall))
        return;
    const std::string release = gBacking + "/.release";
    while (::access(release.c_str(), F_OK) != 0)
        ::usleep(10'000);
}

timespec fatTime(timespec t) {
    t.tv_sec -= t.tv_sec % 2;
    t.tv_nsec = 0;
    return t;
}

int fail() {
    return -errno;
}

int fsGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    const int rc = fi ? ::fstat(int(fi->fh), st) : ::lstat(real(path).c_str(), st);
    if (rc != 0)
        return fail();
    st->st_ino = inodeOf(path);
    st->st_mtim = fatTime(st->st_mtim);
    st->st_atim = fatTime(st->st_atim);
    st->st_ctim = st->st_mtim;
    st->st_nlink = S_ISDIR(st->st_mode) ? 2 : 1;
    return 0;
}

int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    DIR* dir = ::opendir(real(path).c_str());
    if (!dir)
        return fail();
    while (const dirent* entry = ::readdir(dir))
        fill(buf, entry->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(dir);
    return 0;
}

int fsOpen(const char* path, fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY && readOnly(path))
        return -EROFS;
    const int fd = ::open(real(path).c_str(), fi->flags & ~O_NOFOLLOW);
    if (fd < 0)
        return fail();
    fi->fh = uint64_t(fd);
    return 0;
}

int fsCreate(const char* path, mode_t mode, fuse_file_info* fi) {
    stallIfAsked(path);
    if (readOnly(path))
        return -EROFS;
    const int fd = ::open(real(path).c_str(), fi->flags, mode);
    if (fd < 0)
        return fail();
    fi->fh = uint64_t(fd);
    forget(path);
    return 0;
}

int fsRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pread(int(fi->fh), buf, size, offset);
    return n < 0 ? fail() : int(n);
}

int fsWrite(const char*, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    const ssize_t n = ::pwrite(int(fi->fh), buf, size, offset);
    return n < 0 ? fail() : int(n);
}

int fsRelease(const char*, fuse_file_info* fi) {
    ::close(int(fi->fh));
    return 0;
}

int fsFsync(const char*, int, fuse_file_info* fi) {
    return ::fsync(int(fi->fh)) == 0 ? 0 : fail();
}

int fsTruncate(const char* path, off_t size, fuse_file_info* fi) {
    if (readOnly(path))
        return -EROFS;
    const int rc = fi ? ::ftruncate(int(fi->fh), size) : ::truncate(real(path).c_str(), size);
    return rc == 0 ? 0 : fail();
}

int fsUtimens(const char* path, const timespec times[2], fuse_file_info* fi) {
    if (readOnly(path))
        return -EROFS;
    timespec rounded[2] = {times[0], times[1]};
    for (timespec& t : rounded)
        if (t.tv_nsec != UTIME_NOW && t.tv_nsec != UTIME_OMIT)
            t = fatTime(t);
    const int rc =
        fi ? ::futimens(int(fi->fh), rounded) : ::utimensat(AT_FDCWD, real(path).c_str(), rounded, 0);
    return rc == 0 ? 0 : fail();
}

int fsChmod(const char* path, mode_t mode, fuse_file_info*) {
    struct stat st;
    if (::lstat(real(path).c_str(), &st) != 0)
        return fail();
    return (st.st_mode & 07777) == (mode & 07777) ? 0 : -EPERM;
}

int fsChown(const char*, uid_t, gid_t, fuse_file_info*) {
    return -EPERM;
}

int fsUnlink(const char* path) {
    if (readOnly(path))
        return -EROFS;
    if (::unlink(real(path).c_str()) != 0)
        return fail();
    forget(path);
    return 0;
}

int fsMkdir(const char* path, mode_t mode) {
    if (readOnly(path))
        return -EROFS;
    return ::mkdir(real(path).c_str(), mode) == 0 ? 0 : fail();
}

int fsRmdir(const char* path) {
    if (readOnly(path))
        return -EROFS;
    if (::rmdir(real(path).c_str()) != 0)
        return fail();
    forget(path);
    return 0;
}

int fsRename(const char* from, const char* to, unsigned int flags) {
    if (flags != 0)
        return -EINVAL;
    if (readOnly(from) || readOnly(to))
        return -EROFS;
    if (::rename(real(from).c_str(), real(to).c_str()) != 0)
        return fail();
    renumber(from, to);
    return 0;
}

int fsLink(const char*, const char*) {
    return -EPERM;
}

int fsSymlink(const char*, const char*) {
    return -EPERM;
}

int fsStatfs(const char* path, struct statvfs* st) {
    return ::statvfs(real(path).c_str(), st) == 0 ? 0 : fail();
}

int fsAccess(const char* path, int mask) {
    if ((mask & W_OK) && readOnly(path))
        return -EROFS;
    return ::access(real(path).c_str(), mask) == 0 ? 0 : fail();
}

void* fsInit(fuse_conn_info*, fuse_config* cfg) {
    cfg->use_ino = 1;
    // Every question reaches us: the kernel keeps no stale numbers or times.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->hard_remove = 1;
    return nullptr;
}

const fuse_opt kOptions[] = {
    {"--readonly=%s", offsetof(Options, readonly), 0},
    {"--stall=%s", offsetof(Options, stall), 0},
    FUSE_OPT_END,
};

int takeBacking(void* data, const char* arg, int key, fuse_args*) {
    auto* options = static_cast<Options*>(data);
    if (key == FUSE_OPT_KEY_NONOPT && !options->backing) {
        options->backing = arg;
        return 0; // the first plain argument is ours; the mount point goes on to FUSE
    }
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    fuse_args args = FUSE_ARGS_INIT(argc, argv);
    if (fuse_opt_parse(&args, &gOptions, kOptions, takeBacking) != 0 || !gOptions.backing) {
        std::fprintf(stderr,
                     "usage: fatfs BACKING MOUNTPOINT [--readonly=SUB] [--stall=SUB] [FUSE options]\n");
        return 2;
    }
    char* backing = ::realpath(gOptions.backing, nullptr);
    if (!backing) {
        std::perror(gOptions.backing);
        return 2;
    }
    gBacking = backing;
    std::free(backing);
    if (gOptions.readonly)
        gReadonly = std::string("/") + gOptions.readonly;
    if (gOptions.stall)
        gStall = std::string("/") + gOptions.stall;

    fuse_operations ops{};
    ops.getattr = fsGetattr;
    ops.readdir = fsReaddir;
    ops.open = fsOpen;
    ops.create = fsCreate;
    ops.read = fsRead;
    ops.write = fsWrite;
    ops.release = fsRelease;
    ops.fsync = fsFsync;
    ops.truncate = fsTruncate;
    ops.utimens = fsUtimens;
    ops.chmod = fsChmod;
    ops.chown = fsChown;
    ops.unlink = fsUnlink;
    ops.mkdir = fsMkdir;
    ops.rmdir = fsRmdir;
    ops.rename = fsRename;
    ops.link = fsLink;
    ops.symlink = fsSymlink;
    ops.statfs = fsStatfs;
    ops.access = fsAccess;
    ops.init = fsInit;
    const int rc = fuse_main(args.argc, args.argv, &ops, nullptr);
    fuse_opt_free_args(&args);
    return rc;
}
