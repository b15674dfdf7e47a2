/*
 * Checks that guarded turns an escaping exception into a shown message and a false result, and
 * that LinkOpener builds its links and hands them to a replaceable opener, so no browser or mail
 * program starts.
 */
#include "platform/application.h"
#include "platform/errors.h"
#include "platform/linkopener.h"
#include "platform/messages.h"
#include "tests/support/scriptedmessages.h"

#include <gtest/gtest.h>

namespace quillo::platform {
namespace {

class ScriptedBoxes : public testing::Test {
protected:
    test::ScriptedMessages boxes;
};

TEST_F(ScriptedBoxes, AnErrorThatEscapesAHandlerIsShownAndTheProgramGoesOn) {
    EXPECT_FALSE(
        Application::guarded([]() -> bool { throw FileError("Cannot read the folder /x: gone"); }, boxes));
    EXPECT_EQ(boxes.errors, QStringList({"Cannot read the folder /x: gone"}));
    EXPECT_TRUE(Application::guarded([] { return true; }, boxes));
    // Still the one message from the first call: a handler that succeeds adds none.
    EXPECT_EQ(boxes.errors.size(), 1);
}

TEST(LinkOpener, OpensTheWebPageAndAMailWithItsSubject) {
    LinkOpener web;
    web.Url = "https://www.brevmont.example/quillo";
    web.Email = "quillo@brevmont.example";
    web.Subject = "Quillo";
    QList<QUrl> opened;
    web.setOpener([&](const QUrl& link) {
        opened << link;
        return true;
    });
    web.GoToWeb();
    web.SendMail();
    // Stops the test here on a short list, since the lines below index it.
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), "https://www.brevmont.example/quillo");
    EXPECT_EQ(opened[1].toString(), "mailto:quillo@brevmont.example?subject=Quillo");

    // This opener replaces the recording one; its false return must surface as a PlatformError.
    web.setOpener([](const QUrl&) { return false; });
    EXPECT_THROW(web.GoToWeb(), PlatformError);
}

} // namespace
} // namespace quillo::platform
