// Entry of the test programs that need no running application.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

int main(int argc, char** argv) {
    // Keep every test away from the user's own settings store.
    qputenv("XDG_CONFIG_HOME", QByteArray("/nonexistent/quillo-tests-must-use-a-sandbox"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
