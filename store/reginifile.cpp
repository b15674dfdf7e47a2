/*
 * Reads and writes settings as text through a Registry that each object owns for its whole life.
 * Integers are written as decimal text and turned back by StrToIntDef, which gives the caller's
 * default for text it cannot read to the end. Without a file name from the caller, the path comes
 * from the user's configuration folder.
 */
#include "store/reginifile.h"

#include "store/registry.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

namespace quillo::store {

namespace {

// The value of an ASCII hexadecimal digit, or -1.
int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

RegIniFile::RegIniFile() : RegIniFile(defaultStoreFileName()) {}

RegIniFile::RegIniFile(const QString& fileName) : FRegistry(std::make_unique<Registry>(fileName)) {}

RegIniFile::RegIniFile(const QString& fileName, int busyTimeoutMs)
    : FRegistry(std::make_unique<Registry>(fileName, busyTimeoutMs)) {}

// Defined here because deleting the Registry needs its full type, which the header only declares.
RegIniFile::~RegIniFile() = default;

QString RegIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const {
    // A stored empty string is returned as it is; def replaces only an absent value.
    return FRegistry->readString(section, ident).value_or(def);
}

int RegIniFile::ReadInteger(const QString& section, const QString& ident, int def) const {
    const std::optional<QString> text = FRegistry->readString(section, ident);
    return text ? StrToIntDef(*text, def) : def;
}

void RegIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    FRegistry->writeString(section, ident, value);
}

void RegIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    FRegistry->writeString(section, ident, QString::number(value));
}

const QString& RegIniFile::fileName() const {
    return FRegistry->fileName();
}

QString defaultStoreFileName() {
    // As the XDG base directory rules say: an unset, empty or relative value means ~/.config.
    QString configHome = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    if (configHome.isEmpty() || QDir::isRelativePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/brevmont/quillo/registry.sqlite3");
}

int StrToIntDef(const QString& text, int def) {
    QString s = text;
    // Checked before blanks are skipped, so "0x1F" gives 31 while " 0x1F" stops at the "x" and
    // gives def.
    if (s.size() > 2 && s[0] == QLatin1Char('0') && (s[1] == QLatin1Char('x') || s[1] == QLatin1Char('X')))
        s.replace(0, 2, QLatin1Char('$'));

    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    if (i == s.size())
        return def;

    if (s[i] == QLatin1Char('$')) {
        // Hexadecimal reads as the 32 bits it spells, so "$FFFFFFFF" is -1.
        ++i;
        if (i == s.size())
            return def;
        quint64 value = 0;
        for (; i < s.size(); ++i) {
            const int digit = hexDigit(s[i]);
            if (digit < 0)
                return def;
            value = value * 16 + quint64(digit);
            // Testing after each digit keeps value below 2^36, so even a very long text cannot
            // overflow it.
            if (value > 0xFFFFFFFFu)
                return def;
        }
        return int(quint32(value));
    }

    bool negative = false;
    if (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    if (i == s.size())
        return def;
    // Accumulated as a magnitude; the negative side reaches one further.
    const qint64 limit =
        negative ? -qint64(std::numeric_limits<int>::min()) : std::numeric_limits<int>::max();
    qint64 value = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return def;
        value = value * 10 + (s[i].unicode() - '0');
        // "-2147483648" is accepted because the negative limit is 2147483648, while the same
        // digits without a sign give def.
        if (value > limit)
            return def;
    }
    // Negated while still 64 bits wide, since the magnitude 2147483648 does not fit an int.
    return int(negative ? -value : value);
}

} // namespace quillo::store
