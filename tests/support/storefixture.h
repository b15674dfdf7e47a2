#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace quillo::test {

// Points the settings store at a fresh temporary folder for the life of the object
// (XDG_CONFIG_HOME), so that no test can reach the user's own store file.
// The store path is checked to lie inside the temporary folder before anything uses it.
class StoreSandbox {
public:
    StoreSandbox();
    ~StoreSandbox();
    StoreSandbox(const StoreSandbox&) = delete;
    StoreSandbox& operator=(const StoreSandbox&) = delete;

    // The file the store uses now: <temp>/brevmont/quillo/registry.sqlite3.
    QString fileName() const;
    bool fileExists() const;
    QString configHome() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    QByteArray FSaved;
    bool FHadSaved = false;
};

} // namespace quillo::test
