#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <stdexcept>

namespace quillo::test {

// Points XDG_DATA_HOME (where the desktop's trash lives) at a fresh temporary folder for the life
// of the object, so that no test puts anything into the user's own trash. HOME goes there too:
// the home trash takes the files on the home folder's volume, and the test's files are on the
// temporary folder's. (GLib reads both once per process: one sandbox per test program run.)
class DataHomeSandbox {
public:
    DataHomeSandbox() : FDir(QDir::tempPath() + "/quillo-data-XXXXXX") {
        if (!FDir.isValid())
            throw std::runtime_error("cannot make a temporary data folder");
        FHadSaved = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        FSaved = qgetenv("XDG_DATA_HOME");
        FSavedHome = qgetenv("HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(FDir.path()));
        qputenv("HOME", QFile::encodeName(FDir.path()));
    }
    ~DataHomeSandbox() {
        if (FHadSaved)
            qputenv("XDG_DATA_HOME", FSaved);
        else
            qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", FSavedHome);
    }
    DataHomeSandbox(const DataHomeSandbox&) = delete;
    DataHomeSandbox& operator=(const DataHomeSandbox&) = delete;

    // <temp>/Trash, the trash of files on the same volume as the temporary folder.
    QString trash() const { return FDir.path() + "/Trash"; }

private:
    QTemporaryDir FDir;
    QByteArray FSaved;
    QByteArray FSavedHome;
    bool FHadSaved = false;
};

} // namespace quillo::test
