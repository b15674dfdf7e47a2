/*
 * Keeps one folder's names grouped by bucket key, under a mutex, and rescans when another folder
 * is asked for or its stamp differs.
 */
#include "app/sourceindex.h"

#include "app/companions.h"

#include <QFile>

namespace quillo {

SourceIndex& SourceIndex::shared() {
    static SourceIndex index;
    return index;
}

QStringList SourceIndex::bucket(const QString& folder, const QByteArray& key) {
    // Taken before the scan, so a change during it can show as a differing stamp next time.
    const NameMemory::Stamp now = NameMemory::stampOf(folder);
    std::lock_guard lock(FMutex);
    if (!now.valid)
        return {};
    if (folder != FFolder || now != FStamp) {
        FFolder = folder;
        FStamp = now;
        FNames = companions::scanFolder(folder);
    }
    return FNames.value(key);
}

void SourceIndex::moved(const QString& folder, const QStringList& names, const NameMemory::Stamp& now,
                        bool filesAdded) {
    std::lock_guard lock(FMutex);
    if (folder != FFolder)
        return;
    if (filesAdded || !now.valid) {
        // With no folder remembered, the next lookup rescans.
        FFolder.clear();
        FNames.clear();
        return;
    }
    for (const QString& name : names) {
        auto found = FNames.find(companions::bucketOf(QFile::encodeName(name).constData()));
        if (found != FNames.end())
            found->removeAll(name);
    }
    // Adopting the caller's stamp lets the trimmed listing stay in use; the old one would force a
    // rescan.
    FStamp = now;
}

} // namespace quillo
