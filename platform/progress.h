#pragma once

#include <QElapsedTimer>
#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace quillo::platform {

// The window of a long batch: files done of all, the current name, and Cancel. It shows only
// once the batch has lasted about half a second (or promises to), and it is modal to its
// parent, so nothing else there takes input while the batch runs. Events are processed only
// from step(), once the window is up.
class BatchProgress {
public:
    BatchProgress(QWidget* parent, int total);
    ~BatchProgress();
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // Before each file. False once Cancel was pressed: the batch stops before this file.
    bool step(int done, const QString& name);
    bool visible() const;

    // How long a batch runs before the window shows (500 ms), and how often the shown window
    // is brought up to date and lets Cancel through (every 25 ms); tests show it at once and
    // update it at every file.
    static void setTimingForTesting(int showAfter, int updateEvery);

private:
    std::unique_ptr<QProgressDialog> FDialog;
    int FTotal;
    QElapsedTimer FSinceUpdate;
};

} // namespace quillo::platform
