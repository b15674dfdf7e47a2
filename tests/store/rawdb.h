#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace quillo::test {

// Direct SQLite access to a store file, to look at its rows or plant what the program never writes.
class RawDb {
public:
    explicit RawDb(const QString& fileName);
    ~RawDb();
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(const char* sql);
    // Each row as its columns joined by "|", in the order the query gives.
    QStringList rows(const char* sql);

private:
    sqlite3* FDb = nullptr;
};

QByteArray fileBytes(const QString& fileName);
void writeBytes(const QString& fileName, const QByteArray& bytes);

} // namespace quillo::test
