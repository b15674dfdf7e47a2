#pragma once

#include <QString>

namespace quillo {

// The key path of the page whose buttons are shown. Before start-up it is the base key itself.
extern QString PageKey;

namespace store {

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

} // namespace store
} // namespace quillo
