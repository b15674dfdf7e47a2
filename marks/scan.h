#pragma once

#include "marks/marks.h"

#include <QFuture>
#include <QHash>
#include <QStringList>

class QThreadPool;

namespace quillo::marks {

using MarksByPath = QHash<QString, Marks>;

// Reads the marks of many pictures on the pool's workers (the global pool when none is given),
// each folder listed once. The future's results are batches, reported as they are read
// (QFutureWatcher::resultReadyAt): a window shows the first marks long before the last. Cancel
// the future to stop; the workers stop at the next picture. Nothing is thrown across threads:
// what cannot be read has no marks (see readMarks).
QFuture<MarksByPath> scanMarks(const QStringList& pictures, QThreadPool* pool = nullptr);
// Every batch of a finished scan in one map (waits for the scan).
MarksByPath allMarks(QFuture<MarksByPath> scan);

} // namespace quillo::marks
