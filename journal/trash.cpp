/*
 * Moves files to the trash through Qt and works out, from a trashed file's path, where its
 * description lies.
 */
#include "journal/trash.h"

#include "platform/errors.h"

#include <QFile>
#include <QFileInfo>

namespace quillo::journal {

QString MoveToTrash(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw platform::FileError(
            QStringLiteral("%1 cannot be moved to the trash: it is not there.").arg(path));
    QString inTrash;
    // An empty path counts as failure too: redo keeps the returned path as the operation's target,
    // and undo finds the file by it.
    if (!QFile::moveToTrash(path, &inTrash) || inTrash.isEmpty())
        throw platform::FileError(QStringLiteral("%1 cannot be moved to the trash: %2.")
                                      .arg(path, file.errorString().isEmpty()
                                                     ? QStringLiteral("no trash can take it")
                                                     : file.errorString()));
    return inTrash;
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

} // namespace quillo::journal
