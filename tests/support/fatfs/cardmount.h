#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace quillo::test {

// A memory card for a test: the fatfs file system (no hard links, no no-replace renames, no
// unnamed files, no permission bits, 2 s times, new inode numbers on every rename) mounted in a
// temporary folder for the life of the object. Where FUSE cannot mount (no /dev/fuse, no
// fusermount3, a container that forbids it) mounted() is false and skipReason() says why; the
// test skips. Unmounted when the object goes, also after a failed assertion; should the test
// program die, fatfs leaves with it.
class CardMount {
public:
    // Folders inside the card where every change is refused (EROFS), or where every file made
    // hangs until release().
    struct Faults {
        QString readonly;
        QString stall;
    };
    explicit CardMount(const Faults& faults = {}) : FDir(QDir::tempPath() + "/quillo-card-XXXXXX") {
        FFaults = faults;
        if (!FDir.isValid()) {
            FSkip = "cannot make a temporary folder for the card";
            return;
        }
        QDir(FDir.path()).mkpath("backing");
        QDir(FDir.path()).mkpath("card");
        mount();
    }
    ~CardMount() { unmount(); }
    CardMount(const CardMount&) = delete;
    CardMount& operator=(const CardMount&) = delete;

    bool mounted() const { return FMounted; }
    QString skipReason() const { return FSkip; }
    // The card's top folder, and a path on it.
    QString path() const { return FDir.path() + "/card"; }
    QString at(const QString& relative) const { return path() + '/' + relative; }
    // The same file as the card keeps it, behind the file system's back.
    QString backing(const QString& relative) const { return FDir.path() + "/backing/" + relative; }

    // Lets the files held by the stall fault be made.
    void release() { QFile(FDir.path() + "/backing/.release").open(QIODevice::WriteOnly); }

    // Takes the card out and puts it back: a new device number, and every file numbered anew.
    bool remount() {
        unmount();
        return mount();
    }

private:
    static constexpr long kFuseMagic = 0x65735546;

    bool mount() {
        FMounted = false;
        const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse < 0) {
            FSkip = QStringLiteral("FUSE cannot mount here: /dev/fuse: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        ::close(fuse);
        if (QStandardPaths::findExecutable("fusermount3").isEmpty()) {
            FSkip = "FUSE cannot mount here: no fusermount3";
            return false;
        }
#ifndef QUILLO_FATFS
        FSkip = "FUSE cannot mount here: fatfs was not built (no libfuse3)";
        return false;
#else
        QStringList arguments{FDir.path() + "/backing", path(), "-f"};
        if (!FFaults.readonly.isEmpty())
            arguments << "--readonly=" + FFaults.readonly;
        if (!FFaults.stall.isEmpty())
            arguments << "--stall=" + FFaults.stall;
        FServer.setProcessChannelMode(QProcess::MergedChannels);
        FServer.start(QStringLiteral(QUILLO_FATFS), arguments);
        if (!FServer.waitForStarted(30000)) {
            FSkip = "FUSE cannot mount here: fatfs does not start: " + FServer.errorString();
            return false;
        }
        // Up once the folder is the mount; the wait between looks is the server's leaving, if it does.
        QDeadlineTimer deadline(30000);
        bool up = false;
        while (!up && FServer.state() == QProcess::Running && !deadline.hasExpired()) {
            struct statfs fs;
            up = ::statfs(QFile::encodeName(path()).constData(), &fs) == 0 && fs.f_type == kFuseMagic;
            if (!up)
                FServer.waitForFinished(20);
        }
        if (!up || FServer.state() != QProcess::Running) {
            FServer.kill();
            FServer.waitForFinished(30000);
            FSkip = "FUSE cannot mount here: " + QString::fromLocal8Bit(FServer.readAll()).trimmed();
            return false;
        }
        FMounted = true;
        return true;
#endif
    }

    void unmount() {
        if (FServer.state() == QProcess::NotRunning)
            return;
        release();
        if (QProcess::execute("fusermount3", {"-u", path()}) != 0)
            QProcess::execute("fusermount3", {"-u", "-z", path()});
        if (!FServer.waitForFinished(30000)) {
            FServer.kill();
            FServer.waitForFinished(30000);
        }
        FMounted = false;
    }

    QTemporaryDir FDir;
    Faults FFaults;
    QProcess FServer;
    QString FSkip;
    bool FMounted = false;
};

} // namespace quillo::test
