// A held arrow key in the main window: the preview asks quick for each file passed and shows it,
// and asks for the file in full at the key's release.
#include "app/main.h"

#include "pipeline/pipeline.h"
#include "platform/filelist.h"
#include "platform/pictureview.h"
#include "tests/pictures/picturefiles.h"
#include "tests/support/sandbox.h"
#include "tests/support/scriptedmessages.h"
#include "tests/support/storefixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTest>

namespace quillo {
namespace {

class PreviewSkim : public testing::Test {
protected:
    PreviewSkim() {
        for (int i = 0; i < 6; ++i) {
            QImage image(640, 480, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 50, 255, 255));
            test::writePicture(files.at(name(i)), image, "jpg");
        }
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.FileListBox->setMask("*.jpg");
        window.FileListBox->setDirectory(files.path());
        QObject::connect(&window.previewPipeline(), &pipeline::Pipeline::delivered,
                         [this](const pipeline::Delivery& delivery) { deliveries.push_back(delivery); });
        window.FileListBox->setItemIndex(0);
        window.FileListBoxClick();
        settle();
        deliveries.clear();
    }
    ~PreviewSkim() override { QDir::setCurrent(FStartFolder); }

    static QString name(int i) { return QStringLiteral("p%1.jpg").arg(i); }
    void settle() {
        QCoreApplication::processEvents();
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window.previewPending(); }, 5000));
    }
    // A key as the X server sends it to the control with the focus, here the file list.
    void send(QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Down, Qt::NoModifier, QString(), repeat);
        QApplication::sendEvent(window.FileListBox, &event);
    }
    // A picture of the file came: quick, or in full when it was decoded ahead before the skim.
    bool deliveredFor(const QString& file, bool quick) const {
        return std::any_of(deliveries.begin(), deliveries.end(), [&](const pipeline::Delivery& delivery) {
            const bool kind = quick ? delivery.kind != pipeline::Delivery::Kind::Error
                                    : delivery.kind == pipeline::Delivery::Kind::Picture;
            return kind && QFileInfo(delivery.request.path).fileName() == file;
        });
    }

    const QString FStartFolder = QDir::currentPath();
    test::StoreSandbox store;
    test::Sandbox files;
    test::ScriptedMessages boxes;
    TfmMain window;
    std::vector<pipeline::Delivery> deliveries;
};

TEST_F(PreviewSkim, EachFilePassedIsAskedQuickAndShownAndTheLastInFullAtTheRelease) {
    send(QEvent::KeyPress, false);
    settle();
    EXPECT_FALSE(window.previewSkimming());
    for (int i = 2; i <= 5; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
        EXPECT_TRUE(window.previewSkimming());
        ASSERT_TRUE(QTest::qWaitFor([&] { return deliveredFor(name(i), true); }, 5000))
            << name(i).toStdString();
        EXPECT_TRUE(window.previewPipeline().current().quick);
        EXPECT_EQ(window.Image1->naturalSize(), QSize(640, 480));
    }
    settle();
    EXPECT_TRUE(window.previewPipeline().current().quick) << "until the key is let go";

    send(QEvent::KeyRelease, false);
    EXPECT_FALSE(window.previewSkimming());
    EXPECT_FALSE(window.previewPipeline().current().quick);
    EXPECT_EQ(QFileInfo(window.previewPipeline().current().path).fileName(), name(5));
    settle();
    EXPECT_TRUE(deliveredFor(name(5), false));
    EXPECT_TRUE(boxes.errors.isEmpty());
}

} // namespace
} // namespace quillo
