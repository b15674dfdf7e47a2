/*
 * Runs SQLite statements and transactions on a connection owned elsewhere and turns failed calls
 * into the owner's exception through Database::fail. A statement is prepared, bound from parameter
 * 1 upward, stepped, and read by column while it stands on a row. A transaction begins in its
 * constructor and ends in commit() or, failing that, in a rollback by the destructor.
 */
#include "platform/sqlite.h"

#include <sqlite3.h>

#include <stdexcept>

namespace quillo::sqlite {

QString failureText(const char* noun, const QString& fileName, const char* what, sqlite3* db) {
    const QString reason = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    // One arg() call fills all four places, so a "%1" inside a file name is not replaced in turn.
    return QStringLiteral("%1 \"%2\" cannot be %3: %4.")
        .arg(QLatin1String(noun), fileName, QLatin1String(what), reason);
}

int lastError(sqlite3* db) {
    // The low byte is the primary code: 517 (SQLITE_BUSY_SNAPSHOT) gives 5 (SQLITE_BUSY).
    return db ? sqlite3_errcode(db) & 0xff : SQLITE_NOMEM;
}

void Database::fail(const char* what) const {
    raise(handle, *fileName, what);
    // A raise that returned is a fault of its owner; the failure still must not go unnoticed.
    throw std::runtime_error(failureText("The database", *fileName, what, handle).toStdString());
}

void Database::exec(const char* sql, const char* what) const {
    if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(what);
}

Statement::Statement(const Database& db, const char* sql, const char* what, Use use, const char* prepareWhat)
    : FDb(db), FWhat(what) {
    const unsigned flags = use == Use::Kept ? SQLITE_PREPARE_PERSISTENT : 0;
    // A failed prepare leaves FStmt null, so nothing leaks although the destructor does not run
    // after a throw here.
    if (sqlite3_prepare_v3(db.handle, sql, -1, flags, &FStmt, nullptr) != SQLITE_OK)
        FDb.fail(prepareWhat ? prepareWhat : what);
}

Statement::~Statement() {
    sqlite3_finalize(FStmt);
}

Statement& Statement::reset() {
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    FNext = 1;
    return *this;
}

Statement& Statement::bind(std::int64_t value) {
    check(sqlite3_bind_int64(FStmt, FNext++, value));
    return *this;
}

Statement& Statement::bind(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // A null pointer would bind NULL, hence the "". SQLITE_TRANSIENT makes SQLite copy the bytes,
    // as utf8 is gone on return.
    check(sqlite3_bind_text(FStmt, FNext++, utf8.constData() ? utf8.constData() : "", int(utf8.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bind(const QByteArray& bytes) {
    check(sqlite3_bind_blob(FStmt, FNext++, bytes.constData() ? bytes.constData() : "", int(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
}

Statement& Statement::bindNull() {
    check(sqlite3_bind_null(FStmt, FNext++));
    return *this;
}

bool Statement::step(const char* what) {
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    // Reset either way, so that the statement holds no read lock between uses; after an error
    // the connection keeps the step's message for the failure's text.
    sqlite3_reset(FStmt);
    if (rc == SQLITE_DONE)
        return false;
    FDb.fail(what);
}

std::int64_t Statement::integer(int column) const {
    return sqlite3_column_int64(FStmt, column);
}

bool Statement::isNull(int column) const {
    return sqlite3_column_type(FStmt, column) == SQLITE_NULL;
}

QString Statement::text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
    // The length is asked for after the text, since fetching the text may convert the value and
    // change its byte count.
    return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, column));
}

QByteArray Statement::blob(int column) const {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(FStmt, column));
    return QByteArray(data, sqlite3_column_bytes(FStmt, column));
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK)
        FDb.fail(FWhat);
}

Transaction::Transaction(const Database& db, const char* what) : FDb(db), FWhat(what) {
    FDb.exec("BEGIN IMMEDIATE", FWhat);
}

// Keeps a pointer to the commit statement, which must therefore outlive this object.
Transaction::Transaction(const Database& db, Statement& begin, Statement& commit)
    : FDb(db), FCommit(&commit) {
    begin.reset().run();
}

Transaction::~Transaction() {
    // Leaves the file as it was before the transaction.
    if (!FDone)
        sqlite3_exec(FDb.handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit() {
    if (FCommit)
        FCommit->reset().run();
    else
        FDb.exec("COMMIT", FWhat);
    // Set only after COMMIT succeeded: if it throws, the destructor still rolls back.
    FDone = true;
}

} // namespace quillo::sqlite
