#pragma once

#include "app/namememory.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <mutex>

namespace quillo {

// The names of the folder files are sent from, by bucket (companions::bucketOf): read once,
// then kept while the folder is as it was last seen (device, inode, modification time),
// Quillo's own moves out of it taken into account, so that a send from a folder of 100,000
// files does not read it again. One folder at a time.
class SourceIndex {
public:
    static SourceIndex& shared();

    QStringList bucket(const QString& folder, const QByteArray& key);

    // After a send moved these files out of folder, which is now as stamped (taken just after
    // our own change: another program's change from now on is noticed). When the send also put
    // files into that folder, it is read again next time.
    void moved(const QString& folder, const QStringList& names, const NameMemory::Stamp& now,
               bool filesAdded);

private:
    std::mutex FMutex;
    QString FFolder;
    NameMemory::Stamp FStamp;
    QHash<QByteArray, QStringList> FNames;
};

} // namespace quillo
