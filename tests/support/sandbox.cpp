/*
 * Backs each test's temporary folder with helpers that resolve relative names through at(), so
 * that setup and later checks look at the same place.
 */
#include "tests/support/sandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace quillo::test {

Sandbox::Sandbox() : FDir(QDir::tempPath() + "/quillo-test-XXXXXX") {
    if (!FDir.isValid())
        throw std::runtime_error("cannot make a sandbox folder");
    // Resolving links here lets paths from at() match canonical ones.
    FPath = QFileInfo(FDir.path()).canonicalFilePath();
}

QString Sandbox::at(const QString& relative) const {
    return relative.isEmpty() ? FPath : FPath + "/" + relative;
}

QString Sandbox::file(const QString& relative, const QByteArray& content) {
    const QString full = at(relative);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile f(full);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + full.toStdString());
    // Null and empty differ: file("a") writes "content of a", while a non-null empty array makes
    // an empty file.
    f.write(content.isNull() ? ("content of " + relative).toUtf8() : content);
    return full;
}

QString Sandbox::folder(const QString& relative) {
    const QString full = at(relative);
    QDir().mkpath(full);
    return full;
}

bool Sandbox::exists(const QString& relative) const {
    // QFileInfo::exists follows links, so a dangling link needs the second test.
    return QFileInfo::exists(at(relative)) || QFileInfo(at(relative)).isSymLink();
}

QByteArray Sandbox::read(const QString& relative) const {
    QFile f(at(relative));
    // A file that cannot be opened reads the same as an empty one.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QStringList Sandbox::entries(const QString& relative) const {
    // QDir::System also lists broken links.
    QStringList names =
        QDir(at(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

} // namespace quillo::test
