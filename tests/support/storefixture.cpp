/*
 * Saves XDG_CONFIG_HOME, points it at the temporary folder and puts it back on destruction;
 * fileName() rereads the variable on each call, so it follows the environment, not the object.
 */
#include "tests/support/storefixture.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <stdexcept>

namespace quillo::test {

StoreSandbox::StoreSandbox() : FDir(QDir::tempPath() + "/quillo-store-XXXXXX") {
    if (!FDir.isValid())
        throw std::runtime_error("cannot make a temporary store folder");
    // qgetenv gives an empty array both for an unset and an empty variable, so this flag picks
    // restoring or unsetting.
    FHadSaved = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    FSaved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.path()));
    if (!fileName().startsWith(FDir.path() + "/"))
        throw std::runtime_error("store fixture: the store path escapes the sandbox");
}

StoreSandbox::~StoreSandbox() {
    if (FHadSaved)
        qputenv("XDG_CONFIG_HOME", FSaved);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

QString StoreSandbox::fileName() const {
    return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/brevmont/quillo/registry.sqlite3";
}

bool StoreSandbox::fileExists() const {
    return QFileInfo::exists(fileName());
}

} // namespace quillo::test
