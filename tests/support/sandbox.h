#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace quillo::test {

// A fresh temporary folder for one test, removed with the object. Paths given to its helpers
// are relative to it; folders on the way are made.
class Sandbox {
public:
    Sandbox();
    const QString& path() const { return FPath; }
    QString at(const QString& relative) const;
    // Writes a file with the given bytes (default: a few bytes naming the file).
    QString file(const QString& relative, const QByteArray& content = {});
    QString folder(const QString& relative);
    bool exists(const QString& relative) const;
    QByteArray read(const QString& relative) const;
    // The names in a folder of the sandbox, sorted, hidden ones included.
    QStringList entries(const QString& relative = {}) const;

private:
    QTemporaryDir FDir;
    QString FPath;
};

} // namespace quillo::test
