// What a handler pays for the store: a fresh object and the ten caption reads of a page, and one
// write. The rival is the same work done with bare SQLite calls on the same file, without the
// key folding, the file checks and the facade.
#include "store/layout.h"
#include "store/reginifile.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdlib>
#include <stdexcept>

namespace {

using namespace quillo::store;

// A store like a user's after some use: ten pages of ten destinations each.
struct StoreFile {
    // dir must stay above fileName: members are initialised in declaration order, and fileName is
    // built from dir.path(). The directory is deleted with its contents when this object is
    // destroyed.
    QTemporaryDir dir;
    QString fileName;
    StoreFile() : fileName(dir.path() + QStringLiteral("/registry.sqlite3")) {
        RegIniFile ini(fileName);
        // Each page takes one folder name and ten triples of values, so the set-up makes 10 x (1 +
        // 30) = 310 separate writes.
        for (int page = 1; page <= 10; ++page) {
            const QString name = QStringLiteral("Page %1").arg(page);
            ini.WriteString(BaseKey(), ValueName(kFolder, page), name);
            for (int n = 1; n <= 10; ++n) {
                ini.WriteString(PageKeyOf(name), ValueName(kButtom, n), QStringLiteral("Button %1").arg(n));
                ini.WriteString(PageKeyOf(name), ValueName(kDest, n),
                                QStringLiteral("/pictures/sorted/%1/").arg(n));
                ini.WriteInteger(PageKeyOf(name), ValueName(kStart, n), 1);
            }
        }
    }
};

StoreFile& store() {
    // Built once, by whichever benchmark calls store() first, then shared by the others. Callers
    // fetch what they need before their timing loop, which keeps the 310 writes out of the
    // measured time.
    static StoreFile file;
    return file;
}

void BM_StoreTenCaptionReads(benchmark::State& state) {
    const QString page = PageKeyOf(QStringLiteral("Page 5"));
    const QString fileName = store().fileName;
    for (auto _ : state) {
        // Made anew on each pass, so the time includes construction and destruction as well as the
        // reads.
        RegIniFile ini(fileName);
        for (int n = 1; n <= 10; ++n)
            benchmark::DoNotOptimize(ini.ReadString(page, ValueName(kButtom, n), QString()));
    }
}
BENCHMARK(BM_StoreTenCaptionReads);

void BM_RawSqliteTenCaptionReads(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(store().fileName);
    // Written already folded to lower case, because it is compared directly with key_folded. It
    // has to match the stored key exactly: a read that finds no row is skipped without an error.
    const QByteArray key = QByteArrayLiteral("hkey_local_machine\\software\\brevmont\\quillo\\page 5");
    for (auto _ : state) {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database.
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("open");
        for (int n = 1; n <= 10; ++n) {
            sqlite3_stmt* stmt = nullptr;
            // Prepared again for each caption, so the cost of compiling the SQL is counted ten
            // times per pass.
            sqlite3_prepare_v2(db,
                               "SELECT type, data FROM reg_value WHERE key_folded = ?1 AND name_folded = ?2",
                               -1, &stmt, nullptr);
            const QByteArray name = "buttom" + QByteArray::number(n);
            // SQLITE_STATIC means SQLite keeps the pointers and makes no copy; key and name both
            // outlive the statement.
            sqlite3_bind_text(stmt, 1, key.constData(), int(key.size()), SQLITE_STATIC);
            sqlite3_bind_text(stmt, 2, name.constData(), int(name.size()), SQLITE_STATIC);
            // fromUtf8 copies the bytes, which must happen before sqlite3_finalize makes the
            // column pointer invalid.
            if (sqlite3_step(stmt) == SQLITE_ROW)
                benchmark::DoNotOptimize(QString::fromUtf8(
                    static_cast<const char*>(sqlite3_column_blob(stmt, 1)), sqlite3_column_bytes(stmt, 1)));
            // Needed before sqlite3_close, which refuses to close a connection that still has open
            // statements.
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
    }
}
BENCHMARK(BM_RawSqliteTenCaptionReads);

void BM_StoreNoFileTenReads(benchmark::State& state) {
    const QString missing = store().dir.path() + QStringLiteral("/missing/registry.sqlite3");
    const QString page = PageKeyOf(QStringLiteral("Page 5"));
    for (auto _ : state) {
        RegIniFile ini(missing);
        for (int n = 1; n <= 10; ++n)
            benchmark::DoNotOptimize(ini.ReadString(page, ValueName(kButtom, n), QString()));
    }
}
BENCHMARK(BM_StoreNoFileTenReads);

// One write is one transaction, so this is mostly the disk's sync time.
void BM_StoreOneWrite(benchmark::State& state) {
    const QString page = PageKeyOf(QStringLiteral("Page 5"));
    const QString fileName = store().fileName;
    // Counts up so that each pass stores a value different from the one before.
    int i = 0;
    for (auto _ : state) {
        RegIniFile ini(fileName);
        ini.WriteInteger(page, ValueName(kStart, 1), ++i);
    }
}
BENCHMARK(BM_StoreOneWrite);

void BM_RawSqliteOneWrite(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(store().fileName);
    int i = 0;
    for (auto _ : state) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("open");
        sqlite3_stmt* stmt = nullptr;
        // An UPDATE changes only an existing row; StoreFile has already written Start1 of Page 5.
        // With no explicit BEGIN, the statement is a transaction of its own.
        sqlite3_prepare_v2(
            db,
            "UPDATE reg_value SET data = ?1 WHERE key_folded = "
            "'hkey_local_machine\\software\\brevmont\\quillo\\page 5' AND name_folded = 'start1'",
            -1, &stmt, nullptr);
        // The number is stored as its decimal digits, so 12 becomes the two bytes "12". text must
        // live until the statement is finalized.
        const QByteArray text = QByteArray::number(++i);
        sqlite3_bind_blob(stmt, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_step(stmt);
        sqlite3_finalize(stmt);
        sqlite3_close(db);
    }
}
BENCHMARK(BM_RawSqliteOneWrite);

} // namespace

BENCHMARK_MAIN();
