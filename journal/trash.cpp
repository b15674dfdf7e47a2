#include "journal/trash.h"

// GIO's headers use Qt's "signals" keyword as a name.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include "platform/answering.h"
#include "platform/errors.h"
#include "platform/fileidentity.h"
#include "platform/filesvc.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quillo::journal {

namespace {

constexpr int kDefaultWaitMs = 10'000;
std::atomic<int> gWaitMs{kDefaultWaitMs};

QString fromNative(const char* path) {
    return QFile::decodeName(QByteArray(path));
}

// The home trash GIO uses: the one of the user data folder it reads ($XDG_DATA_HOME, else
// ~/.local/share).
QString homeTrash() {
    return QDir::cleanPath(fromNative(g_get_user_data_dir()) + QStringLiteral("/Trash"));
}

// The top folder of the volume that holds path: where its own trash would be.
QString topOfVolume(const QString& folder) {
    struct stat here;
    QString top = QDir::cleanPath(QFileInfo(folder).canonicalFilePath());
    if (top.isEmpty() || ::stat(QFile::encodeName(top).constData(), &here) != 0)
        return {};
    while (top != QLatin1String("/")) {
        const QString parent = QFileInfo(top).path();
        struct stat up;
        if (::stat(QFile::encodeName(parent).constData(), &up) != 0 || up.st_dev != here.st_dev)
            break;
        top = parent;
    }
    return top;
}

// What a .trashinfo file says the trashed file's original path was; relative paths (the
// volume's own trash) are relative to the volume's top.
QString originalPathIn(const QString& infoFile, const QString& volumeTop) {
    QFile info(infoFile);
    if (!info.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (!line.startsWith("Path="))
            continue;
        const QString path = QFile::decodeName(QByteArray::fromPercentEncoding(line.mid(5).trimmed()));
        return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QDir::cleanPath(volumeTop + '/' + path);
    }
    return {};
}

// Finds the file GIO has just put into one of the trashes: it has the name (or the name with a
// number put in), the identity and the original path of the file trashed.
QString findInTrash(const QStringList& trashes, const QString& volumeTop, const QStringList& originals,
                    const QString& name, const platform::FileIdentity& identity) {
    const QString stem = name.section('.', 0, 0);
    QString best;
    QDateTime bestTime;
    for (const QString& trash : trashes) {
        const QDir files(trash + QStringLiteral("/files"));
        // Not a name filter: a name may hold the filter's own wildcards ("a[1].jpg").
        const QStringList entries =
            files.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& entry : entries) {
            if (!entry.startsWith(stem))
                continue;
            const QString inTrash = files.filePath(entry);
            const std::optional<platform::FileIdentity> now = platform::identityOfName(inTrash);
            if (!now || !now->sameContentAs(identity))
                continue;
            const QString info = trash + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo");
            if (!originals.contains(originalPathIn(info, volumeTop)))
                continue;
            const QDateTime written = QFileInfo(info).lastModified();
            if (best.isEmpty() || written > bestTime) {
                best = inTrash;
                bestTime = written;
            }
        }
    }
    return best;
}

struct Outcome {
    QString inTrash; // where the file went
    QString error;   // why it did not (GIO's words)
    bool moved = false;
};

// All of one trashing, on a thread of its own: the file to the trash, then found there.
Outcome trashAndFind(const QString& path, const platform::FileIdentity& identity) {
    Outcome outcome;
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    // The names the trash may keep as its original path: as given, and with links resolved.
    const QStringList originals{
        QDir::cleanPath(file.absoluteFilePath()),
        QDir::cleanPath(QFileInfo(folder).canonicalFilePath() + '/' + file.fileName())};
    const QString top = topOfVolume(folder);
    const QString uid = QString::number(::getuid());
    const QStringList trashes{homeTrash(), top + QStringLiteral("/.Trash/") + uid,
                              top + QStringLiteral("/.Trash-") + uid};

    GFile* gfile = g_file_new_for_path(QFile::encodeName(path).constData());
    GError* error = nullptr;
    outcome.moved = g_file_trash(gfile, nullptr, &error);
    g_object_unref(gfile);
    if (!outcome.moved) {
        outcome.error = error ? QString::fromUtf8(error->message) : QStringLiteral("no trash can take it");
        if (error)
            g_error_free(error);
        return outcome;
    }
    outcome.inTrash = findInTrash(trashes, top, originals, file.fileName(), identity);
    return outcome;
}

} // namespace

QString MoveToTrash(const QString& path) {
    const std::optional<platform::FileIdentity> identity = platform::identityOfName(path);
    if (!identity)
        throw platform::FileError(
            QStringLiteral("%1 cannot be moved to the trash: it is not there.").arg(path));
    // A file of the trash itself would only be moved about inside it.
    const QString folder = QDir::cleanPath(QFileInfo(path).absolutePath());
    const QString home = homeTrash();
    if (folder == home || folder.startsWith(home + '/'))
        throw platform::FileError(
            QStringLiteral("%1 cannot be moved to the trash: it is in the trash already.").arg(path));

    // GIO's call cannot be interrupted: it runs on a thread of its own, which may outlive the
    // wait for it (a share that hangs), and says so when it answers late.
    QPromise<Outcome> promise;
    const QFuture<Outcome> answer = promise.future();
    const auto abandoned = std::make_shared<std::atomic<bool>>(false);
    promise.start();
    std::thread([promise = std::move(promise), abandoned, path, id = *identity]() mutable {
        Outcome outcome = trashAndFind(path, id);
        if (abandoned->load())
            qCWarning(platform::lcFiles).nospace()
                << "trash of " << path << " answered late: "
                << (outcome.moved ? QStringLiteral("in ") + outcome.inTrash : outcome.error);
        promise.addResult(std::move(outcome));
        promise.finish();
    }).detach();

    const int waitMs = gWaitMs.load();
    if (!platform::waitAnswering(QFuture<void>(answer), waitMs)) {
        abandoned->store(true);
        qCWarning(platform::lcFiles) << "trash of" << path << "does not answer";
        throw platform::FileError(
            QStringLiteral(
                "%1 was not moved to the trash: the trash did not answer within %2 s (a disk or share "
                "that hangs?). Should it answer later, the file is found in the trash.")
                .arg(path)
                .arg(waitMs / 1000.0));
    }
    const Outcome outcome = answer.result();
    if (!outcome.moved)
        throw platform::FileError(
            QStringLiteral("%1 cannot be moved to the trash: %2.").arg(path, outcome.error));
    if (outcome.inTrash.isEmpty())
        throw platform::FileError(
            QStringLiteral(
                "%1 was moved to the trash, but Quillo cannot find it there, so Ctrl+Z cannot bring it "
                "back; the file manager's Trash can.")
                .arg(path));
    qCDebug(platform::lcFiles) << "trash" << path << "to" << outcome.inTrash;
    return outcome.inTrash;
}

QString TrashInfoOf(const QString& pathInTrash) {
    const QFileInfo info(pathInTrash);
    // For /t/files/a.jpg the folder is /t/files and the result /t/info/a.jpg.trashinfo. The file
    // itself is not needed, so undo can ask after moving it out.
    const QString filesFolder = info.absolutePath();
    if (QFileInfo(filesFolder).fileName() != QLatin1String("files"))
        return {};
    return QFileInfo(filesFolder).absolutePath() + QStringLiteral("/info/") + info.fileName() +
           QStringLiteral(".trashinfo");
}

namespace detail {
void setTrashWaitForTesting(int milliseconds) {
    gWaitMs.store(milliseconds);
}
} // namespace detail

} // namespace quillo::journal
