#include "app/namememory.h"

#include <QFile>

#include <algorithm>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace quillo {

namespace {

// Numbers from Start on, one bit each: the first free one is at most as far as the folder has
// entries, so the bits stop there.
constexpr qint64 kMaxBits = qint64(1) << 24;

// Whether a file name's base name is prefix and a number as ZeroPad writes it for width (the
// digits followed by the end of the name or a dot), and which.
std::optional<qint64> numberIn(const char* name, size_t length, const QByteArray& prefix, int width) {
    if (length <= size_t(prefix.size()) || std::memcmp(name, prefix.constData(), size_t(prefix.size())) != 0)
        return std::nullopt;
    const char* digits = name + prefix.size();
    const size_t rest = length - size_t(prefix.size());
    size_t count = 0;
    while (count < rest && digits[count] >= '0' && digits[count] <= '9')
        ++count;
    if (count < rest && digits[count] != '.')
        return std::nullopt;
    if (count > 18 || count < size_t(std::max(width, 1)))
        return std::nullopt;
    // Wider than width, ZeroPad adds no zeros: a leading zero there is another name.
    if (count > size_t(std::max(width, 1)) && digits[0] == '0')
        return std::nullopt;
    qint64 number = 0;
    for (size_t i = 0; i < count; ++i)
        number = number * 10 + (digits[i] - '0');
    return number;
}

QByteArray nativeFolder(const QString& folder) {
    return QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
}

} // namespace

bool TakenNumbers::taken(qint64 n) const {
    const qint64 bit = n - FStart;
    return bit >= 0 && bit < qint64(FBits.size()) && FBits[size_t(bit)];
}

void TakenNumbers::take(qint64 n) {
    const qint64 bit = n - FStart;
    if (bit < 0 || bit >= kMaxBits)
        return;
    if (size_t(bit) >= FBits.size())
        FBits.resize(std::max(size_t(bit) + 1, FBits.size() * 2), false);
    FBits[size_t(bit)] = true;
    while (taken(FFirstFree))
        ++FFirstFree;
}

qint64 TakenNumbers::firstFree(qint64 from) const {
    qint64 n = std::max(from, FFirstFree);
    while (taken(n))
        ++n;
    return n;
}

std::optional<TakenNumbers> TakenNumbers::scan(const QString& folder, const QString& prefix, int width,
                                               qint64 start) {
    if (start < 0 || width > 18 || prefix.contains(QLatin1Char('/')))
        return std::nullopt;
    DIR* dir = ::opendir(nativeFolder(folder).constData());
    if (!dir)
        return std::nullopt;
    const QByteArray native = QFile::encodeName(prefix);
    TakenNumbers numbers(start);
    while (const dirent* entry = ::readdir(dir))
        if (const auto number = numberIn(entry->d_name, std::strlen(entry->d_name), native, width))
            numbers.take(*number);
    ::closedir(dir);
    return numbers;
}

bool TakenNumbers::stemTaken(const QString& folder, const QString& stem) {
    DIR* dir = ::opendir(nativeFolder(folder).constData());
    if (!dir)
        return false;
    const QByteArray native = QFile::encodeName(stem);
    bool found = false;
    while (const dirent* entry = ::readdir(dir)) {
        const size_t length = std::strlen(entry->d_name);
        if (length >= size_t(native.size()) &&
            std::memcmp(entry->d_name, native.constData(), size_t(native.size())) == 0 &&
            (length == size_t(native.size()) || entry->d_name[native.size()] == '.')) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

NameMemory& NameMemory::shared() {
    static NameMemory memory;
    return memory;
}

void NameMemory::clear() {
    std::lock_guard lock(FMutex);
    FFolders.clear();
}

NameMemory::Stamp NameMemory::stampOf(const QString& folder) {
    struct stat st;
    Stamp stamp;
    if (::stat(nativeFolder(folder).constData(), &st) != 0)
        return stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.mtimeNs = std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.valid = true;
    return stamp;
}

std::optional<TakenNumbers> NameMemory::numbers(const QString& folder, const QString& pattern) {
    const Stamp now = stampOf(folder);
    std::lock_guard lock(FMutex);
    auto found = FFolders.find(folder);
    if (found == FFolders.end())
        return std::nullopt;
    if (!now.valid || found->stamp != now) {
        FFolders.erase(found);
        return std::nullopt;
    }
    const auto numbers = found->patterns.constFind(pattern);
    if (numbers == found->patterns.constEnd())
        return std::nullopt;
    return *numbers;
}

void NameMemory::forget(const QString& folder) {
    std::lock_guard lock(FMutex);
    FFolders.remove(folder);
}

void NameMemory::record(const QString& folder, const QString& pattern, const TakenNumbers& numbers,
                        const Stamp& now) {
    // Taken just after our own change: whatever another program does from now on moves the
    // folder's modification time on.
    std::lock_guard lock(FMutex);
    if (!now.valid) {
        FFolders.remove(folder);
        return;
    }
    Folder& entry = FFolders[folder];
    entry.stamp = now;
    entry.patterns.insert(pattern, numbers);
}

} // namespace quillo
