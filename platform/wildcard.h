#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <string>
#include <string_view>
#include <vector>

namespace quillo::platform {

// The patterns of a ";"-separated mask, each trimmed; empty ones are dropped.
QStringList splitMask(const QString& mask);

// One pattern against one name: "*" matches any run of characters, "?" exactly one,
// everything else itself without regard to case.
bool wildcardMatch(QStringView pattern, QStringView name);

// A mask compiled once, so that listing a large folder costs one cheap test per name.
// A name matches the mask when it matches any of its patterns; a mask without patterns
// matches nothing.
class WildcardMask {
public:
    WildcardMask() = default;
    explicit WildcardMask(const QString& mask);

    const QString& text() const { return FText; }
    const QStringList& patterns() const { return FPatterns; }
    bool isEmpty() const { return FPatterns.isEmpty(); }

    bool matches(QStringView name) const;
    // The same answer for a name as the file system gives it (UTF-8 bytes); plain ASCII
    // names are tested without decoding them.
    bool matchesEncoded(std::string_view name) const;

private:
    enum class Kind { Any, Exact, Suffix, General };
    struct Compiled {
        Kind kind = Kind::General;
        QString folded;    // the pattern, case-folded
        std::string ascii; // the same in lower-case ASCII, when asciiOnly
        bool asciiOnly = false;
    };

    QString FText;
    QStringList FPatterns;
    std::vector<Compiled> FCompiled;
    bool FAllAscii = true;
};

} // namespace quillo::platform
