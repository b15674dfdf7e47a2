#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct sqlite3;

namespace quillo::store {

// The registry-like tree of keys and string values, kept in one SQLite file.
// Key paths are given relative to the root HKEY_LOCAL_MACHINE ("software\brevmont\quillo");
// they are split on "\" with empty components dropped. Key and value names compare without
// regard to case; a name keeps the spelling it was first written with.
//
// One object is one connection. Reading never creates anything: a missing file reads as an
// empty tree. The first write makes the folder, the file and the tables. Every write is its
// own transaction. Any failure raises StoreError; nothing is deleted or rewritten to repair.
class Registry {
public:
    // How long a read or write waits for another program that holds the file.
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    explicit Registry(const QString& fileName, int busyTimeoutMs = kDefaultBusyTimeoutMs);
    ~Registry();
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;

    const QString& fileName() const { return FFileName; }

    // The text of a string value; nullopt when the key or the value does not exist.
    // A value of another type raises StoreError naming the value and its key.
    std::optional<QString> readString(const QString& keyPath, const QString& name) const;
    // Creates the key and every missing parent, then stores the text, replacing a value of that name.
    void writeString(const QString& keyPath, const QString& name, const QString& value);

    // "HKEY_LOCAL_MACHINE" followed by the non-empty components of keyPath.
    static QStringList keyComponents(const QString& keyPath);

private:
    // what: "read" or "written", for the message when the file cannot be opened.
    // waitMs: how long to wait for another program this time (default: the busy timeout).
    bool openExisting(const char* what, std::optional<int> waitMs = std::nullopt) const;
    void openForWriting();
    bool hasTables() const;

    QString FFileName;
    int FBusyTimeoutMs;
    mutable sqlite3* FDb = nullptr;
    mutable bool FTablesSeen = false;
};

} // namespace quillo::store
