/*
 * Checks that the overlay settings pass through the main window's host into the store and come
 * back. The fixture builds a main form on a sandboxed store; the tests then write through a host
 * or the store itself and read again, partly through a fresh host, so a value kept only in the
 * host object would not pass. Raw SQL changes the type of a stored value where an unreadable one
 * is needed.
 */
#include "app/main.h"
#include "app/main_fullview.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "tests/support/sandbox.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

#include <sqlite3.h>

namespace quillo {
namespace {

// The main window's side of the full view's overlays: the toggles and the peaking colour in the store.
class OverlayStoreTest : public testing::Test {
protected:
    OverlayStoreTest() : FSavedCurrent(QDir::currentPath()) {
        QDir::setCurrent(files.folder("empty"));
        form = std::make_unique<TfmMain>();
    }
    ~OverlayStoreTest() override {
        // The form goes first, while the working directory and the store it was created with are
        // still in place.
        form.reset();
        QDir::setCurrent(FSavedCurrent);
    }
    // Opens a connection of its own beside the store's classes. It returns void because ASSERT_EQ
    // leaves the function with a plain return.
    void rawExec(const char* sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(storeBox.fileName()).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Declared before the form, so it is set up earlier and torn down later.
    test::StoreSandbox storeBox;
    test::Sandbox files;
    QString FSavedCurrent;
    std::unique_ptr<TfmMain> form;
};

TEST_F(OverlayStoreTest, TogglesAreKeptInTheStore) {
    MainFullViewHost host(*form);
    EXPECT_EQ(host.overlayToggles(), fullview::OverlayToggles{});
    host.setOverlayToggles({true, false, true});
    const store::RegIniFile ini;
    EXPECT_EQ(ini.ReadString(store::BaseKey(), QLatin1String(kFullViewPeaking), {}), QStringLiteral("1"));
    EXPECT_EQ(ini.ReadString(store::BaseKey(), QLatin1String(kFullViewHistogram), {}), QStringLiteral("1"));
    EXPECT_EQ(MainFullViewHost(*form).overlayToggles(), (fullview::OverlayToggles{true, false, true}));
    // Turns one toggle off and another on, so a stored "1" must also be undone.
    host.setOverlayToggles({false, true, true});
    EXPECT_EQ(MainFullViewHost(*form).overlayToggles(), (fullview::OverlayToggles{false, true, true}));
}

TEST_F(OverlayStoreTest, PeakingColourAsStoredAndNothingWhenUnreadable) {
    MainFullViewHost host(*form);
    EXPECT_EQ(host.peakingColor(), QString());
    store::RegIniFile().WriteString(store::BaseKey(), QLatin1String(kPeakingColor),
                                    QStringLiteral("#FF8800"));
    EXPECT_EQ(host.peakingColor(), QStringLiteral("#FF8800"));
    // A number instead of a string is unreadable: no colour, and no error box either.
    rawExec("UPDATE reg_value SET type = 4 WHERE name_folded = 'peakingcolor'");
    EXPECT_EQ(host.peakingColor(), QString());
}

} // namespace
} // namespace quillo
