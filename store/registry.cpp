#include "store/registry.h"

#include "platform/sqlite.h"
#include "store/storeerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QtEndian>

#include <sqlite3.h>

#include <memory>
#include <mutex>

#include <sys/stat.h>

namespace quillo::store {

namespace {

constexpr const char* kRoot = "HKEY_LOCAL_MACHINE";

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS reg_key (
  path_folded TEXT PRIMARY KEY,   -- full path, case-folded
  path        TEXT NOT NULL       -- the same path as first written
);
CREATE TABLE IF NOT EXISTS reg_value (
  key_folded  TEXT NOT NULL REFERENCES reg_key(path_folded),
  name_folded TEXT NOT NULL,      -- value name, case-folded
  name        TEXT NOT NULL,
  type        INTEGER NOT NULL,   -- 1 = string (REG_SZ); 3 = binary; 4 = 32-bit number
  data        BLOB,               -- for type 1: the text in UTF-8
  PRIMARY KEY (key_folded, name_folded)
);
)sql";

constexpr int kTypeString = 1;

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

[[noreturn]] void fail(const QString& message) {
    throw StoreError(utf8(message));
}

[[noreturn]] void failFile(sqlite3* db, const QString& fileName, const char* what) {
    const QString message = sqlite::failureText("The settings store", fileName, what, db);
    const int code = sqlite::lastError(db);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        throw StoreBusyError(
            utf8(message + QStringLiteral(" Another program is using it; try again later.")));
    fail(message);
}

// The connection as the statements see it: its failures are the store's errors.
sqlite::Database database(sqlite3* db, const QString& fileName) {
    return {db, &fileName, &failFile};
}

void exec(sqlite3* db, const QString& fileName, const char* sql, const char* what) {
    database(db, fileName).exec(sql, what);
}

QString joinFolded(const QStringList& components) {
    return components.join(QLatin1Char('\\')).toCaseFolded();
}

// Whether the tables are there yet; a database without them is an empty store.
bool tablesIn(sqlite3* db, const QString& fileName, const char* what = "read") {
    sqlite::Statement query(database(db, fileName),
                            "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'reg_value'",
                            what);
    query.step();
    return query.integer(0) > 0;
}

} // namespace

QStringList Registry::keyComponents(const QString& keyPath) {
    QStringList components{QLatin1String(kRoot)};
    components += keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    return components;
}

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection openConnection(const QString& fileName, int flags, const char* what, int busyTimeoutMs) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &raw, flags, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK)
        failFile(db.get(), fileName, what);
    sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    return db;
}

// SQLite reads a file shorter than its header as an empty database, and the zeros past a cut
// inside the last page as data; either way its first write would overwrite what is there.
// So a file that is not empty must at least have a database header and whole pages.
void checkFileShape(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("The settings store \"%1\" cannot be read: %2.")
                 .arg(fileName, file.errorString()));
    const qint64 size = file.size();
    if (size == 0)
        return;
    const QByteArray header = file.read(100);
    static const QByteArray magic("SQLite format 3\0", 16);
    if (header.size() < 100 || !header.startsWith(magic))
        fail(QStringLiteral("The settings store \"%1\" cannot be opened: file is not a database.")
                 .arg(fileName));
    qint64 pageSize = qFromBigEndian<quint16>(header.constData() + 16);
    if (pageSize == 1)
        pageSize = 65536;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0 || size % pageSize != 0)
        fail(QStringLiteral("The settings store \"%1\" cannot be opened: the file is damaged or cut short.")
                 .arg(fileName));
}

// The file as it was when it last passed the integrity check in this process: every handler
// opens the store, so it is checked once per change of the file, not on every open.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec mtime {};
    struct timespec ctime {};
    bool operator==(const Stamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<Stamp> stampOf(const QString& fileName) {
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return std::nullopt;
    return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

std::mutex gCheckedMutex;
QHash<QString, Stamp>& checkedFiles() {
    static QHash<QString, Stamp> checked;
    return checked;
}

// Damaged pages (a torn write, a disk fault, another program's stray bytes) could read as missing
// keys, and so quietly as defaults. The file is small: SQLite's full check costs little.
void checkIntegrity(sqlite3* db, const QString& fileName, const char* what) {
    sqlite::Statement check(database(db, fileName), "PRAGMA integrity_check(1)", what);
    if (!check.step())
        return;
    const QString verdict = check.text(0);
    if (verdict != QLatin1String("ok"))
        fail(QStringLiteral("The settings store \"%1\" cannot be read: it is damaged (%2).")
                 .arg(fileName, verdict));
}

} // namespace

Registry::Registry(const QString& fileName, int busyTimeoutMs)
    : FFileName(fileName), FBusyTimeoutMs(busyTimeoutMs) {
    // A file held by another program is tried again by the first read or write, whose message
    // then says which of the two could not be done.
    // It does not wait here, so a later operation waits the busy timeout once, not twice.
    try {
        openExisting("read", 0);
    } catch (const StoreBusyError&) {
    }
}

Registry::~Registry() {
    sqlite3_close(FDb);
}

// Opens the file if it is there, without creating anything. A file that is there but cannot be
// read as a database is an error, never an empty store.
bool Registry::openExisting(const char* what, std::optional<int> waitMs) const {
    if (FDb)
        return true;
    if (!QFileInfo::exists(FFileName))
        return false;
    // Without write permission SQLite falls back to read-only by itself; writes then fail cleanly.
    Connection db =
        openConnection(FFileName, SQLITE_OPEN_READWRITE, "opened", waitMs.value_or(FBusyTimeoutMs));
    // Inside a read transaction: SQLite has rolled back any interrupted write of a crashed copy,
    // and no other copy can change the file while it is checked.
    exec(db.get(), FFileName, "BEGIN", what);
    FTablesSeen = tablesIn(db.get(), FFileName, what);
    checkFileShape(FFileName);
    if (FTablesSeen) {
        const std::optional<Stamp> stamp = stampOf(FFileName);
        bool checked = false;
        if (stamp) {
            const std::lock_guard lock(gCheckedMutex);
            const auto found = checkedFiles().constFind(FFileName);
            checked = found != checkedFiles().constEnd() && *found == *stamp;
        }
        if (!checked) {
            checkIntegrity(db.get(), FFileName, what);
            if (stamp) {
                const std::lock_guard lock(gCheckedMutex);
                checkedFiles().insert(FFileName, *stamp);
            }
        }
    }
    exec(db.get(), FFileName, "COMMIT", what);
    sqlite3_busy_timeout(db.get(), FBusyTimeoutMs);
    FDb = db.release();
    return true;
}

bool Registry::hasTables() const {
    if (!FTablesSeen)
        FTablesSeen = tablesIn(FDb, FFileName);
    return FTablesSeen;
}

void Registry::openForWriting() {
    if (openExisting("written"))
        return;
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("The settings store \"%1\" cannot be written: its folder \"%2\" cannot be made.")
                 .arg(FFileName, folder));
    FDb = openConnection(FFileName, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "written", FBusyTimeoutMs)
              .release();
}

std::optional<QString> Registry::readString(const QString& keyPath, const QString& name) const {
    if (!openExisting("read") || !hasTables())
        return std::nullopt;
    const QStringList components = keyComponents(keyPath);
    sqlite::Statement query(
        database(FDb, FFileName),
        "SELECT type, data, name FROM reg_value WHERE key_folded = ?1 AND name_folded = ?2", "read");
    query.bind(joinFolded(components)).bind(name.toCaseFolded());
    if (!query.step())
        return std::nullopt;
    const int type = int(query.integer(0));
    if (type != kTypeString)
        fail(QStringLiteral("Invalid data type for \"%1\" in key \"%2\" of the settings store \"%3\": "
                            "type %4, expected a string.")
                 .arg(query.text(2), components.join(QLatin1Char('\\')), FFileName)
                 .arg(type));
    return QString::fromUtf8(query.blob(1));
}

void Registry::writeString(const QString& keyPath, const QString& name, const QString& value) {
    openForWriting();
    const sqlite::Database db = database(FDb, FFileName);
    sqlite::Transaction transaction(db);
    db.exec(kSchema, "written");

    // Each key row spells its path as its parent was first written, plus its own name
    // as first written.
    const QStringList components = keyComponents(keyPath);
    QString parentPath;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString folded = joinFolded(components.mid(0, i + 1));
        const QString path = i == 0 ? components[0] : parentPath + QLatin1Char('\\') + components[i];
        sqlite::Statement insertKey(db, "INSERT OR IGNORE INTO reg_key (path_folded, path) VALUES (?1, ?2)",
                                    "written");
        insertKey.bind(folded).bind(path).run();
        sqlite::Statement stored(db, "SELECT path FROM reg_key WHERE path_folded = ?1", "written");
        stored.bind(folded);
        parentPath = stored.step() ? stored.text(0) : path;
    }

    sqlite::Statement upsert(
        db,
        "INSERT INTO reg_value (key_folded, name_folded, name, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (key_folded, name_folded) DO UPDATE SET type = excluded.type, data = excluded.data",
        "written");
    upsert.bind(joinFolded(components))
        .bind(name.toCaseFolded())
        .bind(name)
        .bind(std::int64_t(kTypeString))
        .bind(value.toUtf8())
        .run();

    transaction.commit();
    FTablesSeen = true;
}

} // namespace quillo::store
