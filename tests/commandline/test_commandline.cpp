/*
 * Checks how a command line becomes a StartRequest and how the main window carries that request
 * out. The fixture lays out pictures, a text file and empty folders in a sandbox and makes one of
 * them the current folder, so that relative arguments have a known meaning. parseCommandLine is
 * first called on its own, then the built program runs as a child process, and the last tests hand
 * requests or paths to a TfmMain and read its lists and preview back. The current folder belongs
 * to the whole process, so the fixture restores it after each of its tests, and a test that needs
 * another start folder must set it before it builds the window.
 */
#include "app/commandline.h"
#include "app/main.h"
#include "platform/errors.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "platform/pictureview.h"
#include "store/layout.h"
#include "tests/pictures/picturefiles.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

namespace quillo {
namespace {

using Kind = StartRequest::Kind;

// A sandbox with a picture folder, run from another folder of it.
class CommandLine : public testing::Test {
protected:
    // The old folder is read in the initializer list, before the body changes it. b.jpg is written
    // before a.jpg, so a.jpg coming first in the window's list does not just repeat the order of
    // creation.
    CommandLine() : FSavedCurrent(QDir::currentPath()) {
        files.folder(QStringLiteral("here"));
        files.folder(QStringLiteral("pics"));
        test::writePicture(files.at(QStringLiteral("pics/b.jpg")), test::quadrants(64, 48), "jpg");
        test::writePicture(files.at(QStringLiteral("pics/a.jpg")), test::quadrants(64, 48), "jpg");
        files.file(QStringLiteral("pics/notes.txt"), "not a picture");
        files.folder(QStringLiteral("pics/sub"));
        QDir::setCurrent(files.at(QStringLiteral("here")));
    }
    // The body runs before the members are destroyed, so the process has left the sandbox by the
    // time files goes away.
    ~CommandLine() override { QDir::setCurrent(FSavedCurrent); }

    // Resolves symbolic links, which a temporary folder's path may contain. canonicalFilePath()
    // gives an empty string for a path that does not exist, so the rows about missing things use
    // files.at() instead.
    QString real(const QString& relative) const { return QFileInfo(files.at(relative)).canonicalFilePath(); }

    test::Sandbox files;
    test::StoreSandbox storeBox;
    test::ScriptedMessages boxes;

private:
    QString FSavedCurrent;
};

// A folder argument fills only folder; a file argument fills file and puts its parent in folder. A
// missing path leaves both empty and sets a text, but the kind is still Start: the program opens
// and warns instead of refusing to run.
TEST_F(CommandLine, PathsGiveTheFolderTheFileAndAWarning) {
    struct Case {
        const char* what;
        QStringList arguments;
        QString folder;
        QString file;
        bool warns;
    };
    const QString pics = real(QStringLiteral("pics"));
    // Relative rows start from the folder "here": "../pics/sub" climbs to the sandbox and comes
    // back as the absolute pics/sub. The expected paths have no trailing slash and no "..",
    // whatever the argument looked like.
    const Case cases[] = {
        {"nothing", {}, {}, {}, false},
        {"absolute folder", {pics}, pics, {}, false},
        {"folder with a trailing slash", {pics + "/"}, pics, {}, false},
        {"relative folder", {"../pics/sub"}, pics + "/sub", {}, false},
        {"a picture", {pics + "/a.jpg"}, pics, pics + "/a.jpg", false},
        {"a relative picture", {"../pics/b.jpg"}, pics, pics + "/b.jpg", false},
        {"any file", {"../pics/notes.txt"}, pics, pics + "/notes.txt", false},
        {"a path after --", {"--", "../pics/a.jpg"}, pics, pics + "/a.jpg", false},
        {"a missing folder", {files.at("gone")}, {}, {}, true},
        {"a missing file in a folder that is there", {"../pics/c.jpg"}, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The list starts with the program name, as argv does, so the parser's first real argument
        // is the second entry.
        const StartRequest request = parseCommandLine(QStringList{"quillo"} + c.arguments);
        EXPECT_EQ(request.kind, Kind::Start);
        EXPECT_EQ(request.folder, c.folder);
        EXPECT_EQ(request.file, c.file);
        EXPECT_EQ(!request.text.isEmpty(), c.warns) << request.text.toStdString();
    }
    // The warning names the path as the user meant it.
    EXPECT_TRUE(parseCommandLine({"quillo", "../pics/c.jpg"}).text.contains(files.path() + "/pics/c.jpg"));
}

// Needs no sandbox: "some/folder", "one" and "two" do not have to exist for these answers.
TEST(CommandLineText, HelpVersionAndMistakes) {
    struct Case {
        QStringList arguments;
        Kind kind;
        const char* says;
        bool textOnly;
    };
    // kind and textOnly are separate answers. For "--frob --help" the parse reports the unknown
    // option, yet asksForTextOnly is still true because a help option is among the arguments;
    // "--frob" alone gives the same kind with textOnly false.
    const Case cases[] = {
        {{"--help"}, Kind::Help, "Usage: quillo [options] [FOLDER | FILE]", true},
        {{"-h"}, Kind::Help, "--version", true},
        {{"some/folder", "--help"}, Kind::Help, "FOLDER", true},
        {{"--version"}, Kind::Version, "Quillo " QUILLO_VERSION, true},
        {{"-v"}, Kind::Version, "Quillo " QUILLO_VERSION, true},
        {{"--frob"}, Kind::Error, "Unknown option 'frob'", false},
        {{"--frob", "--help"}, Kind::Error, "quillo --help", true},
        {{"one", "two"}, Kind::Error, "Give one folder or one picture, not 2.", false},
        // After "--" everything is a path, even a name that looks like an option.
        {{"--", "--help"}, Kind::Start, "", false},
    };
    for (const Case& c : cases) {
        const QStringList arguments = QStringList{"quillo"} + c.arguments;
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const StartRequest request = parseCommandLine(arguments);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_TRUE(request.text.contains(QString::fromUtf8(c.says))) << request.text.toStdString();
        EXPECT_EQ(asksForTextOnly(arguments), c.textOnly);
    }
    EXPECT_TRUE(parseCommandLine({"quillo", "--help"}).text.startsWith("Usage: quillo "));
}

// The program answers help and version without a display: with no X server to reach, making the
// GUI application would abort the run.
TEST(CommandLineProcess, HelpAndVersionNeedNoDisplay) {
    struct Case {
        const char* argument;
        const char* starts;
    };
    const Case cases[] = {
        {"--help", "Usage: quillo [options] [FOLDER | FILE]\n"},
        {"-h", "Usage: quillo "},
        {"--version", "Quillo " QUILLO_VERSION "\n"},
        {"-v", "Quillo " QUILLO_VERSION "\n"},
    };
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    // Forces the X11 plugin even when the test run itself was started with another platform, such
    // as offscreen, under which a GUI application could start without a display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Nothing here may reach the store: point it where nothing can be written.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/nonexistent/quillo-tests"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        QProcess quillo;
        quillo.setProcessEnvironment(environment);
        quillo.start(QStringLiteral(QUILLO_BINARY), {QString::fromLatin1(c.argument)});
        // False after 20 seconds or when the program could not be started; the checks below would
        // then have no finished run to look at.
        ASSERT_TRUE(quillo.waitForFinished(20000));
        // Tells a crash from a normal end, which the exit code alone does not.
        EXPECT_EQ(quillo.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(quillo.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(quillo.readAllStandardOutput());
        EXPECT_TRUE(out.startsWith(QString::fromLatin1(c.starts))) << out.toStdString();
        // A warning printed on the way, by Qt for instance, fails the test too: the answer has to
        // be the only output.
        EXPECT_EQ(quillo.readAllStandardError(), QByteArray());
    }
    // A wrong option beats --version beside it: the complaint goes to standard error and the exit
    // code is 2, not 0.
    QProcess wrong;
    wrong.setProcessEnvironment(environment);
    wrong.start(QStringLiteral(QUILLO_BINARY), {"--frob", "--version"});
    ASSERT_TRUE(wrong.waitForFinished(20000));
    EXPECT_EQ(wrong.exitCode(), 2);
    EXPECT_TRUE(wrong.readAllStandardError().contains("Unknown option 'frob'"));
}

// The request as the window takes it: where the lists stand, what is selected and shown.
TEST_F(CommandLine, TheWindowOpensOnTheRequest) {
    struct Case {
        const char* what;
        QString argument;
        QString folder;   // the lists' folder afterwards
        QString selected; // the file list's selection afterwards
        bool shown;       // a picture in the preview
        bool message;     // a box for the user
    };
    const QString pics = real(QStringLiteral("pics"));
    const QString here = real(QStringLiteral("here"));
    // A file outside the mask still moves the lists to its folder, but selects nothing and raises
    // no box. A missing folder leaves the lists in the current folder and raises one.
    const Case cases[] = {
        {"nothing", {}, here, {}, false, false},
        {"a folder", pics, pics, pics + "/a.jpg", true, false},
        {"a picture", pics + "/b.jpg", pics, pics + "/b.jpg", true, false},
        {"a file the mask leaves out", pics + "/notes.txt", pics, {}, false, false},
        {"a missing folder", files.at("gone"), here, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // boxes is shared by all rows, so it is emptied to make the count below belong to this row
        // alone.
        boxes.messages.clear();
        QDir::setCurrent(here); // the lists carry the process's current folder along
        const StartRequest request = parseCommandLine(
            c.argument.isEmpty() ? QStringList{"quillo"} : QStringList{"quillo", c.argument});
        TfmMain window;
        // Set before the request is opened, so that its warning is recorded in boxes.
        window.setMessages(&boxes);
        window.show();
        openStartRequest(window, request);
        // The picture may arrive after openStartRequest has returned, so this keeps running the
        // event loop until the preview matches, for 2 seconds at most.
        QTRY_COMPARE_WITH_TIMEOUT(window.Image1->picture().isNull(), !c.shown, 2000);
        EXPECT_EQ(window.DirectoryListBox1->Directory(), c.folder);
        EXPECT_EQ(window.FileListBox->Directory(), c.folder);
        EXPECT_EQ(window.selectedFilePath(), c.selected);
        // pics holds a.jpg, b.jpg, notes.txt and sub; the mask leaves the two pictures. The folder
        // "here" is empty.
        EXPECT_EQ(window.FileListBox->count(), c.folder == pics ? 2 : 0);
        EXPECT_EQ(boxes.messages.size(), c.message ? 1 : 0);
        if (c.message) {
            // value(0) gives an empty string when no box came, so a missing message fails the
            // check instead of reading past the list.
            EXPECT_TRUE(boxes.messages.value(0).contains(files.at("gone")))
                << boxes.messages.value(0).toStdString();
        }
    }
}

TEST_F(CommandLine, SelectFileFollowsThePreviewSwitch) {
    const QString pics = real(QStringLiteral("pics"));
    TfmMain window;
    window.setMessages(&boxes);
    window.show();
    // Switched off before the first selection, so that selecting a.jpg has no reason to load it.
    window.cbPreview->setChecked(false);
    EXPECT_TRUE(window.SelectFile(pics + "/a.jpg"));
    // Gives a load that was queued by mistake the chance to run before the preview is found empty.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.selectedFilePath(), pics + "/a.jpg");
    EXPECT_TRUE(window.Image1->picture().isNull());
    // Another file of the same folder: no new read, only the selection moves.
    EXPECT_TRUE(window.SelectFile(pics + "/b.jpg"));
    EXPECT_EQ(window.FileListBox->ItemIndex(), 1);
    // A name that is not in the folder returns false and clears the selection; it does not stay on
    // b.jpg.
    EXPECT_FALSE(window.SelectFile(pics + "/c.jpg"));
    EXPECT_EQ(window.FileListBox->ItemIndex(), -1);
}

TEST_F(CommandLine, AFileInTheStartFolderIsSelectedBeforeItsListArrivesFromTheWorker) {
    const QString pics = real(QStringLiteral("pics"));
    // Must come before the window is built, which takes the current folder as its start.
    QDir::setCurrent(pics);
    TfmMain window; // starts reading its folder, pics, on a worker
    window.setMessages(&boxes);
    window.cbPreview->setChecked(false);
    // The test runs no events between building the window and this call, so the worker's list
    // cannot be counted on: SelectFile has to work without it.
    EXPECT_TRUE(window.SelectFile(pics + "/b.jpg"));
    EXPECT_EQ(window.selectedFilePath(), pics + "/b.jpg");
    // Runs the event loop so that the worker's result can be delivered; it must not drop the
    // selection made meanwhile.
    QTest::qWait(20);
    EXPECT_EQ(window.selectedFilePath(), pics + "/b.jpg") << "the late read replaced the list";
}

TEST_F(CommandLine, AFolderThatCannotBeReadLeavesTheListsWhereTheyWere) {
    // A path that names a file where a folder is expected cannot be listed by anyone, root included.
    const QString here = real(QStringLiteral("here"));
    TfmMain window;
    window.setMessages(&boxes);
    EXPECT_THROW(window.OpenFolder(files.at("pics/notes.txt")), platform::FileError);
    // Both lists are checked, since a failed opening that moved only one of them would leave them
    // on different folders.
    EXPECT_EQ(window.DirectoryListBox1->Directory(), here);
    EXPECT_EQ(window.FileListBox->Directory(), here);
}

} // namespace
} // namespace quillo
