/*
 * Opens a SQLite file through the C API, runs statements on it and flattens query results into
 * strings a test can compare; two free functions read and write whole files as bytes. A RawDb
 * holds one connection from construction to destruction, and failures to open, prepare, execute,
 * read or write surface as std::runtime_error.
 */
#include "tests/store/rawdb.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace quillo::test {

RawDb::RawDb(const QString& fileName) {
    // Without SQLITE_OPEN_CREATE a missing file is an error, so a test can't inspect an empty
    // database made by accident.
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        throw std::runtime_error("raw open failed: " + fileName.toStdString());
}

RawDb::~RawDb() {
    sqlite3_close(FDb);
}

void RawDb::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // Copied first, because sqlite3_free releases the buffer.
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error("raw exec failed: " + message);
    }
}

QStringList RawDb::rows(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(FDb, sql, -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("raw prepare failed: ") + sqlite3_errmsg(FDb));
    QStringList result;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList columns;
        // Blobs come out as text too, and a NULL gives an empty field: a, NULL, b becomes "a||b".
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                                         sqlite3_column_bytes(stmt, c));
        result << columns.join(QLatin1Char('|'));
    }
    sqlite3_finalize(stmt);
    return result;
}

QByteArray fileBytes(const QString& fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + fileName.toStdString());
    return f.readAll();
}

void writeBytes(const QString& fileName, const QByteArray& bytes) {
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + fileName.toStdString());
}

} // namespace quillo::test
