#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace quillo::sqlite {

// `<noun> "<file>" cannot be <what>: <SQLite's message>.`, noun such as "The settings store".
QString failureText(const char* noun, const QString& fileName, const char* what, sqlite3* db);
// SQLite's primary result code of the last call on db; SQLITE_NOMEM when there is no connection.
int lastError(sqlite3* db);

// A connection as its statements and transactions use it (owned elsewhere): the handle, the
// file's name for messages, and how its owner raises a failure. The store and the journal raise
// errors of their own, so each gives its raise.
struct Database {
    // Throws the owner's error for a failed call on db; what is "read", "written", "opened" ...
    using Raise = void (*)(sqlite3* db, const QString& fileName, const char* what);

    sqlite3* handle = nullptr;
    const QString* fileName = nullptr;
    Raise raise = nullptr;

    [[noreturn]] void fail(const char* what) const;
    // Runs SQL without results (several statements allowed).
    void exec(const char* sql, const char* what) const;
};

// One prepared statement, finalised on every path out. Parameters are bound 1, 2, 3 ... in order;
// a statement used again starts with reset().
class Statement {
public:
    // Kept: prepared for many uses over the life of the connection (SQLITE_PREPARE_PERSISTENT).
    enum class Use { Once, Kept };
    // what names the failure of a bind or a step; prepareWhat that of the prepare (default: what).
    Statement(const Database& db, const char* sql, const char* what, Use use = Use::Once,
              const char* prepareWhat = nullptr);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Back to before the first step, the bindings cleared.
    Statement& reset();
    Statement& bind(std::int64_t value);
    Statement& bind(const QString& text);
    // A blob; a zero-length one, not NULL, for no bytes.
    Statement& bind(const QByteArray& bytes);
    Statement& bindNull();

    // True while there is a row; at the end the statement is reset, ready for its next use.
    bool step() { return step(FWhat); }
    bool step(const char* what);
    void run() { step(); }

    std::int64_t integer(int column) const;
    bool isNull(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;

private:
    void check(int rc) const;

    Database FDb;
    const char* FWhat;
    sqlite3_stmt* FStmt = nullptr;
    int FNext = 1;
};

// One write transaction, begun with BEGIN IMMEDIATE (the write lock up front, so a second
// running copy waits on the busy timeout instead of failing half-way); rolled back unless
// committed.
class Transaction {
public:
    explicit Transaction(const Database& db, const char* what = "written");
    // The same on kept statements of BEGIN IMMEDIATE and COMMIT (a connection that writes often).
    Transaction(const Database& db, Statement& begin, Statement& commit);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    Database FDb;
    const char* FWhat = "written";
    Statement* FCommit = nullptr;
    bool FDone = false;
};

} // namespace quillo::sqlite
