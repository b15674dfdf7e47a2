/*
 * Builds the settings' key paths and numbered value names, and lists the stored pages by probing
 * numbers upward from 1.
 */
#include "store/layout.h"

#include "store/reginifile.h"

namespace quillo {

namespace store {

QString BaseKey() {
    return QStringLiteral("software\\brevmont\\quillo");
}

QString PageKeyOf(const QString& pageName) {
    return BaseKey() + QLatin1Char('\\') + pageName;
}

QString ValueName(const char* stem, int number) {
    return QLatin1String(stem) + QString::number(number);
}

QStringList PageNames(const RegIniFile& ini) {
    QStringList names;
    for (int n = 1;; ++n) {
        // The empty default makes a missing value end the loop: without Folder2, Folder3 is not
        // read.
        const QString name = ini.ReadString(BaseKey(), ValueName(kFolder, n), QString());
        if (name.isEmpty())
            return names;
        names << name;
    }
}

} // namespace store
} // namespace quillo
