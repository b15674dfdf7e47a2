/*
 * Tests names against ";"-separated wildcard masks without regard to case. The WildcardMask
 * constructor splits and folds the mask once and picks the cheapest test for each pattern, so
 * matching only has to fold the name. matches() works on UTF-16 units; matchesEncoded() works on
 * raw bytes and hands over to matches() when the name or a pattern is not ASCII. Patterns that fit
 * no shortcut go through globMatch, which wildcardMatch also uses.
 */
#include "platform/wildcard.h"

#include "platform/casefold.h"

#include <QFile>

namespace quillo::platform {

namespace {

inline char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// Iterative match with a single back-track point: linear on the usual patterns and never
// exponential, whatever the number of stars. The pattern is already folded.
template <typename Unit, typename Fold>
bool globMatch(const Unit* p, qsizetype pn, const Unit* s, qsizetype sn, Fold fold) {
    qsizetype pi = 0, si = 0, starP = -1, starS = 0;
    while (si < sn) {
        // Tested before the literal case, or a "*" in the name would use up the pattern's star as
        // a plain character.
        if (pi < pn && p[pi] == Unit('*')) {
            starP = pi++;
            starS = si;
        } else if (pi < pn && (p[pi] == Unit('?') || p[pi] == fold(s[si]))) {
            ++pi;
            ++si;
        } else if (starP >= 0) {
            // Lets the last star take one more unit and retries from there. With "*ab" on "aab"
            // the first try fails at index 1, starS becomes 1, and "ab" then matches the rest.
            pi = starP + 1;
            si = ++starS;
        } else {
            return false;
        }
    }
    // The name is used up, and leftover stars may match nothing, so "a*" accepts "a".
    while (pi < pn && p[pi] == Unit('*'))
        ++pi;
    return pi == pn;
}

QString foldText(QStringView text) {
    QString out(text.size(), Qt::Uninitialized);
    // Folding unit by unit keeps the length, which the size comparisons in matches() rely on.
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(foldUnit(text[i].unicode()));
    return out;
}

bool isAscii(QStringView text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QStringList splitMask(const QString& mask) {
    QStringList patterns;
    for (const QString& part : mask.split(QLatin1Char(';'))) {
        const QString pattern = part.trimmed();
        if (!pattern.isEmpty())
            patterns << pattern;
    }
    return patterns;
}

bool wildcardMatch(QStringView pattern, QStringView name) {
    const QString folded = foldText(pattern);
    return globMatch(reinterpret_cast<const char16_t*>(folded.utf16()), folded.size(),
                     reinterpret_cast<const char16_t*>(name.utf16()), name.size(), foldUnit);
}

WildcardMask::WildcardMask(const QString& mask) : FText(mask), FPatterns(splitMask(mask)) {
    for (const QString& pattern : FPatterns) {
        Compiled c;
        c.folded = foldText(pattern);
        const qsizetype stars = c.folded.count(QLatin1Char('*'));
        const bool anyQuestion = c.folded.contains(QLatin1Char('?'));
        // Only stars, such as "*" or "**". "*.*" has two stars in three characters, so it stays
        // General and still requires a dot in the name.
        if (!anyQuestion && stars > 0 && stars == c.folded.size())
            c.kind = Kind::Any;
        else if (!anyQuestion && stars == 0)
            c.kind = Kind::Exact;
        else if (!anyQuestion && stars == 1 && c.folded.startsWith(QLatin1Char('*')))
            c.kind = Kind::Suffix;
        c.asciiOnly = isAscii(c.folded);
        if (c.asciiOnly)
            c.ascii = c.folded.toStdString();
        // One non-ASCII pattern turns off the byte comparison for the whole mask.
        FAllAscii = FAllAscii && c.asciiOnly;
        FCompiled.push_back(std::move(c));
    }
}

bool WildcardMask::matches(QStringView name) const {
    for (const Compiled& c : FCompiled) {
        switch (c.kind) {
        case Kind::Any:
            return true;
        case Kind::Exact:
            if (name.size() == c.folded.size() && foldText(name) == c.folded)
                return true;
            break;
        case Kind::Suffix: {
            // For "*.jpg" n is 4. The length is tested first because right(n) needs that many
            // units.
            const qsizetype n = c.folded.size() - 1;
            if (name.size() >= n && foldText(name.right(n)) == QStringView(c.folded).mid(1))
                return true;
            break;
        }
        case Kind::General:
            if (globMatch(reinterpret_cast<const char16_t*>(c.folded.utf16()), c.folded.size(),
                          reinterpret_cast<const char16_t*>(name.utf16()), name.size(), foldUnit))
                return true;
            break;
        }
    }
    return false;
}

bool WildcardMask::matchesEncoded(std::string_view name) const {
    bool asciiName = true;
    for (char ch : name)
        if (static_cast<unsigned char>(ch) >= 0x80) {
            asciiName = false;
            break;
        }
    // Outside ASCII one character can take several bytes, and "?" would then match a single byte
    // instead of a character.
    if (!asciiName || !FAllAscii)
        return matches(QFile::decodeName(QByteArray(name.data(), qsizetype(name.size()))));

    for (const Compiled& c : FCompiled) {
        const std::string& p = c.ascii;
        switch (c.kind) {
        case Kind::Any:
            return true;
        case Kind::Exact:
        case Kind::Suffix: {
            // For a suffix the pattern's leading "*" is skipped and the name's tail compared.
            const size_t skip = c.kind == Kind::Suffix ? 1 : 0;
            const size_t n = p.size() - skip;
            if (c.kind == Kind::Exact ? name.size() != n : name.size() < n)
                break;
            // For an exact pattern the lengths are equal here, so the tail is the whole name.
            const char* tail = name.data() + (name.size() - n);
            size_t i = 0;
            while (i < n && foldAscii(tail[i]) == p[skip + i])
                ++i;
            if (i == n)
                return true;
            break;
        }
        case Kind::General:
            if (globMatch(p.data(), qsizetype(p.size()), name.data(), qsizetype(name.size()), foldAscii))
                return true;
            break;
        }
    }
    return false;
}

} // namespace quillo::platform
