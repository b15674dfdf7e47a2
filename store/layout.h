#pragma once

#include <QString>
#include <QStringList>

namespace quillo {

namespace store {

class RegIniFile;

// "software\brevmont\quillo"
QString BaseKey();
// base key + "\" + page name, the name unchanged (a "\" inside it makes a nested key).
QString PageKeyOf(const QString& pageName);
// A stem with a number appended in plain decimal: ValueName(kDest, 10) == "Dest10".
QString ValueName(const char* stem, int number);

// Stored value name stems. "Buttom" is the stored spelling.
inline constexpr const char* kFolder = "Folder";
inline constexpr const char* kButtom = "Buttom";
inline constexpr const char* kAction = "Action";
inline constexpr const char* kDest = "Dest";
inline constexpr const char* kName = "Name";
inline constexpr const char* kDigit = "Digit";
inline constexpr const char* kStart = "Start";
// Under the base key: "0" sends each file alone, anything else (and no value) lets its RAW
// pair and sidecar files travel with it.
inline constexpr const char* kCompanions = "Companions";
inline constexpr int kDefaultCompanions = 1;

// The page names Folder1, Folder2 ... in order, up to the first missing or empty one.
QStringList PageNames(const RegIniFile& ini);

// What the readers take when a value or its key is missing: the sort action and the
// destination dialog differ.
inline constexpr int kSortDefaultAction = 0; // move
inline constexpr int kSortDefaultDigit = 4;
inline constexpr int kSortDefaultStart = 1;
inline constexpr int kDialogDefaultAction = 0;
inline constexpr int kDialogDefaultDigit = 2;
inline constexpr int kDialogDefaultStart = 1;

} // namespace store
} // namespace quillo
