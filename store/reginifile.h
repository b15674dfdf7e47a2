#pragma once

#include <QString>

#include <memory>

namespace quillo::store {

class Registry;

// The INI-style facade over the registry tree. A section is a key path below the root
// HKEY_LOCAL_MACHINE ("software\brevmont\quillo\photo"), an ident is a value name in that key.
// One object is one connection to the store file, opened when made, closed when destroyed;
// reading never creates the file, the first write does.
class RegIniFile {
public:
    RegIniFile();                                 // the user's store: defaultStoreFileName()
    explicit RegIniFile(const QString& fileName); // another store file (tests, tools)
    // Waits at most busyTimeoutMs for another program holding the file, then raises StoreBusyError
    // (the start-up read, which must not hold up the window).
    RegIniFile(const QString& fileName, int busyTimeoutMs);
    ~RegIniFile();
    RegIniFile(const RegIniFile&) = delete;
    RegIniFile& operator=(const RegIniFile&) = delete;

    // Missing key or value: def. A value that is not a string raises StoreError naming it.
    QString ReadString(const QString& section, const QString& ident, const QString& def) const;
    // As ReadString, then converted by StrToIntDef.
    int ReadInteger(const QString& section, const QString& ident, int def) const;
    // Creates the key and its missing parents; replaces a value of the same name.
    void WriteString(const QString& section, const QString& ident, const QString& value);
    void WriteInteger(const QString& section, const QString& ident, int value);

    const QString& fileName() const;

private:
    std::unique_ptr<Registry> FRegistry;
};

// $XDG_CONFIG_HOME/brevmont/quillo/registry.sqlite3, or ~/.config/... when the variable is unset.
QString defaultStoreFileName();

// The stored integer text rules: "0x"/"0X" (text longer than two characters) reads as "$";
// leading blanks skipped; "$" + hex digits, or an optional sign + decimal digits, to the end of
// the text; anything else (empty, trailing blanks, other characters, out of range) gives def.
int StrToIntDef(const QString& text, int def);

} // namespace quillo::store
