#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace quillo::platform {

// How long a batch runs before its window shows, and how often the shown window is brought up
// to date and lets Cancel through. Tests show it at once and update it at every file (0, 0).
struct BatchTiming {
    int showAfterMs = 500;
    // Files go by faster than anyone can read their names, and painting the window for each
    // would cost more than sorting the file; the window follows forty times a second.
    int updateEveryMs = 25;
};

// The window of a long batch: files done of all, the current name, and Cancel. It shows only
// once the batch has lasted about half a second (or promises to; see BatchTiming), and it is modal to its
// parent, so nothing else there takes input while the batch runs. Events are processed only
// from step(), once the window is up.
class BatchProgress {
public:
    BatchProgress(QWidget* parent, int total, BatchTiming timing = {});
    ~BatchProgress();
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // Before each file. False once Cancel was pressed: the batch stops before this file.
    bool step(int done, const QString& name);
    bool visible() const;

private:
    std::unique_ptr<QProgressDialog> FDialog;
    int FTotal;
    BatchTiming FTiming;
    QElapsedTimer FSinceUpdate;
};

} // namespace quillo::platform
