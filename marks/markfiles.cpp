#include "marks/markfiles.h"

#include "marks/xmppacket.h"
#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <list>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillo::marks {

using platform::FileError;
using platform::FileIdentity;

namespace {

// A sidecar larger than this is no sidecar of a picture.
constexpr qint64 kMaxSidecar = 64 * 1024 * 1024;
// How often a mark reads a sidecar again that keeps changing under it before it gives up.
constexpr int kAttempts = 5;
// The sort's temporary names begin so too; its clean-up of a killed run's leftovers takes ours.
constexpr char kTempPrefix[] = ".quillo-tmp-";

QString folderOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}
QString nameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

struct Loaded {
    QString path;    // as listed
    QString written; // what gets replaced: the file a link leads to, else path
    QByteArray bytes;
    FileIdentity identity;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::optional<detail::PacketMarks> marks; // nothing: not XMP
};

// Reads a whole file; errno is left set when it cannot.
bool load(const QString& path, Loaded& into) {
    into.path = path;
    into.written = path;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && (!S_ISREG(st.st_mode) || st.st_size > kMaxSidecar)) {
        errno = S_ISREG(st.st_mode) ? EFBIG : EINVAL;
        ok = false;
    }
    if (ok) {
        into.identity = platform::identityOf(st);
        into.mode = st.st_mode & 07777;
        into.owner = st.st_uid;
        into.group = st.st_gid;
        into.bytes.resize(qsizetype(st.st_size));
        qint64 got = 0;
        for (;;) {
            if (got == into.bytes.size())
                into.bytes.resize(got + 4096); // grown since the stat
            const ssize_t n = ::read(fd, into.bytes.data() + got, size_t(into.bytes.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += n;
        }
        into.bytes.truncate(got);
    }
    const int error = errno;
    ::close(fd);
    errno = error;
    struct stat link;
    if (ok && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        into.written = QFileInfo(path).canonicalFilePath();
    return ok;
}

// The marks the sidecars say (the newest on disk that says any), else the picture's own XMP.
Marks decide(const QList<Loaded>& sidecars, const QStringList& members) {
    Marks marks;
    const Loaded* best = nullptr;
    for (const Loaded& sidecar : sidecars) {
        if (!sidecar.marks)
            marks.unreadable << sidecar.path;
        else if (sidecar.marks->holdsAny && (!best || sidecar.identity.mtimeNs > best->identity.mtimeNs))
            best = &sidecar;
    }
    if (best) {
        marks.rating = best->marks->rating;
        marks.label = best->marks->label;
        marks.origin = Origin::Sidecar;
        marks.from = best->path;
        return marks;
    }
    for (const QString& member : members) {
        const QByteArray packet = detail::embeddedPacket(member);
        if (!detail::mayHoldMarks(packet))
            continue;
        const auto found = detail::marksOfPacket(packet);
        if (found && found->holdsAny) {
            marks.rating = found->rating;
            marks.label = found->label;
            marks.origin = Origin::Embedded;
            marks.from = member;
            return marks;
        }
    }
    return marks;
}

// A new file of ours in a folder, removed again unless it was renamed into place.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (FFd >= 0)
            ::close(FFd);
        if (!FPath.isEmpty())
            ::unlink(FPath.constData());
    }
    // Writes bytes to a new file in folder, with mode (or the usual one for a new file) and the
    // owner kept where that is allowed, flushed to disk. errno set when it cannot.
    bool make(const QString& folder, const QByteArray& bytes, std::optional<mode_t> mode, uid_t owner,
              gid_t group) {
        const QByteArray base =
            QFile::encodeName(folder) + kTempPrefix + QByteArray::number(qint64(::getpid())) + '-';
        for (int tries = 0; FFd < 0; ++tries) {
            FPath = base + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
            FFd = ::open(FPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (FFd < 0 && (errno != EEXIST || tries > 100)) {
                FPath.clear();
                return false;
            }
        }
        if (mode) {
            if (::fchown(FFd, owner, group) != 0 && errno != EPERM) {
                // A group we are not in: the file keeps ours, as any program's new file would.
            }
            if (::fchmod(FFd, *mode) != 0)
                return false;
        }
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(FFd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;
            done += n;
        }
        if (::fsync(FFd) != 0)
            return false;
        const int closed = ::close(FFd);
        FFd = -1;
        return closed == 0;
    }
    const QByteArray& path() const { return FPath; }
    void published() { FPath.clear(); }

private:
    QByteArray FPath;
    int FFd = -1;
};

// Renames temp over target; with noReplace, only where target is still free.
bool publish(TempFile& temp, const QString& target, bool noReplace) {
    const QByteArray to = QFile::encodeName(target);
    int result;
    if (noReplace) {
        result = ::renameat2(AT_FDCWD, temp.path().constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS) &&
            ::link(temp.path().constData(), to.constData()) == 0) {
            ::unlink(temp.path().constData());
            result = 0;
        }
    } else {
        result = ::rename(temp.path().constData(), to.constData());
    }
    if (result == 0)
        temp.published();
    return result == 0;
}

struct Pending {
    const Loaded* sidecar = nullptr; // nothing: a new sidecar
    QString target;
    QByteArray bytes;
    TempFile temp;
};

} // namespace

Marks readMarks(const QString& picture) {
    return readMarks(picture, FolderNames::list(folderOf(picture)));
}

Marks readMarks(const QString& picture, const FolderNames& folder) {
    const SidecarPlan plan = planSidecars(picture, folder);
    QList<Loaded> sidecars;
    for (const QString& path : plan.existing) {
        Loaded sidecar;
        if (!load(path, sidecar)) {
            sidecars << sidecar; // without marks: listed as unreadable
            continue;
        }
        if (detail::mayHoldMarks(sidecar.bytes))
            sidecar.marks = detail::marksOfPacket(sidecar.bytes);
        else
            sidecar.marks = detail::PacketMarks{};
        sidecars << sidecar;
    }
    return decide(sidecars, plan.members);
}

MarkOutcome writeMarks(const QString& picture, const MarkChange& change,
                       const std::function<void()>& beforeReplace) {
    if (!platform::identityOfName(picture))
        throw FileError::fromErrno(QStringLiteral("Cannot mark"), picture, ENOENT);
    for (int attempt = 1;; ++attempt) {
        const SidecarPlan plan = planSidecars(picture, FolderNames::listFor(picture));
        QList<Loaded> sidecars;
        for (const QString& path : plan.existing) {
            Loaded sidecar;
            if (!load(path, sidecar))
                throw FileError::fromErrno(QStringLiteral("Cannot read the sidecar"), path, errno);
            sidecar.marks = sidecar.bytes.trimmed().isEmpty() ? detail::PacketMarks{}
                                                              : detail::marksOfPacket(sidecar.bytes);
            if (!sidecar.marks)
                throw MarksError(
                    QStringLiteral("The sidecar %1 is not XMP: it was left as it is, and the mark "
                                   "was not made")
                        .arg(path));
            sidecars << sidecar;
        }
        MarkOutcome outcome;
        outcome.before = decide(sidecars, plan.members);
        Marks target = change.appliedTo(outcome.before);
        target.unreadable.clear();
        outcome.after = target;

        std::list<Pending> pending;
        auto add = [&pending](const Loaded* sidecar, const QString& target, QByteArray bytes) {
            Pending& p = pending.emplace_back();
            p.sidecar = sidecar;
            p.target = target;
            p.bytes = std::move(bytes);
        };
        for (const Loaded& sidecar : sidecars)
            if (auto bytes = detail::rewrittenSidecar(sidecar.bytes, target, sidecar.path))
                add(&sidecar, sidecar.written, std::move(*bytes));
        if (sidecars.isEmpty() && !target.sameMarksAs(outcome.before))
            add(nullptr, plan.fresh, detail::freshSidecar(target));
        if (pending.empty())
            return outcome;

        // Every new file is made before any is renamed, so a folder that cannot be written
        // leaves everything as it was.
        for (Pending& p : pending) {
            const bool made = p.sidecar ? p.temp.make(folderOf(p.target), p.bytes, p.sidecar->mode,
                                                      p.sidecar->owner, p.sidecar->group)
                                        : p.temp.make(folderOf(p.target), p.bytes, std::nullopt, 0, 0);
            if (!made)
                throw FileError::fromErrno(
                    QStringLiteral("Cannot write the marks of %1 into the folder").arg(nameOf(picture)),
                    folderOf(p.target), errno);
        }
        if (beforeReplace)
            beforeReplace();
        // A sidecar another program wrote since it was read is read again and merged anew.
        bool changed = false;
        for (const Pending& p : pending) {
            const auto now = platform::identityOfName(p.target);
            changed |= p.sidecar ? !now || !now->unchangedSince(p.sidecar->identity) : bool(now);
        }
        if (changed) {
            if (attempt < kAttempts)
                continue;
            throw MarksError(QStringLiteral("The sidecar of %1 keeps changing while its marks are written; "
                                            "the mark was not made")
                                 .arg(picture));
        }

        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (publish(it->temp, it->target, !it->sidecar)) {
                const auto identity = platform::identityOfName(it->target);
                outcome.files << RewrittenFile{
                    it->target, it->sidecar ? std::optional<QByteArray>(it->sidecar->bytes) : std::nullopt,
                    identity.value_or(FileIdentity{})};
                continue;
            }
            const int error = errno;
            if (error == EEXIST && attempt < kAttempts && outcome.files.isEmpty())
                break; // a sidecar appeared meanwhile: read again
            // Puts back what this mark already replaced, so that its sidecars still agree.
            for (const RewrittenFile& done : outcome.files) {
                TempFile back;
                const Loaded* old = nullptr;
                for (const Pending& p : pending)
                    if (p.target == done.path)
                        old = p.sidecar;
                if (old && back.make(folderOf(done.path), old->bytes, old->mode, old->owner, old->group))
                    publish(back, done.path, false);
            }
            throw FileError::fromErrno(QStringLiteral("Cannot put the marks of %1 into").arg(nameOf(picture)),
                                       it->target, error);
        }
        if (outcome.files.isEmpty())
            continue;
        outcome.after.origin = Origin::Sidecar;
        outcome.after.from = outcome.files.first().path;
        return outcome;
    }
}

} // namespace quillo::marks
