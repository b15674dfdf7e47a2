/*
 * Puts a send into words from its operations alone, without touching the disk.
 */
#include "journal/describe.h"

#include <QFileInfo>
#include <QStringList>

namespace quillo::journal {

QString howSent(OpKind kind) {
    switch (kind) {
    case OpKind::Move:
        return QStringLiteral("moved");
    case OpKind::Copy:
        return QStringLiteral("copied");
    case OpKind::Trash:
        return QStringLiteral("trashed");
    case OpKind::Rewrite:
        return QStringLiteral("marked");
    }
    // Reached by a kind outside the enum, as a journal row's number is cast to OpKind unchecked.
    return {};
}

QString sentFiles(const QList<Operation>& operations) {
    if (operations.isEmpty())
        return {};
    QString files = QFileInfo(operations.first().source).fileName();
    if (operations.size() > 1) {
        QStringList companions;
        // suffix() takes what follows the last dot, so "a.tar.gz" adds "GZ".
        for (qsizetype i = 1; i < operations.size(); ++i)
            companions << QFileInfo(operations.at(i).source).suffix().toUpper();
        files += QStringLiteral(" + ") + companions.join(QStringLiteral(", "));
    }
    return files;
}

QString sentTo(const Operation& operation) {
    // A trashed file's target is a path inside the trash, so it is not shown.
    return operation.kind == OpKind::Trash ? QStringLiteral("the trash") : operation.target;
}

} // namespace quillo::journal
