#include "platform/pictureloader.h"

#include "tests/pictures/picturefiles.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

namespace quillo::platform {
namespace {

using test::quadrants;
using test::Sandbox;
using test::writePicture;

TEST(PictureKind, ChosenByExtensionWithoutRegardToCase) {
    const struct {
        const char* name;
        PictureKind kind;
    } rows[] = {
        {"/p/a.bmp", PictureKind::Bitmap}, {"/p/A.BMP", PictureKind::Bitmap},
        {"/p/x.Jpg", PictureKind::Jpeg},   {"/p/x.JPEG", PictureKind::Jpeg},
        {"/p/x.jpe", PictureKind::None},   {"/p/x.gif", PictureKind::None},
        {"/p/x.txt", PictureKind::None},   {"/p/x.jpg.txt", PictureKind::None},
        {"/p/jpg", PictureKind::None},     {"", PictureKind::None},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(pictureKindOf(row.name), row.kind);
    }
}

class Loader : public testing::Test {
protected:
    Sandbox sandbox;
};

TEST_F(Loader, LoadsBitmapsAndJpegs) {
    writePicture(sandbox.at("a.BMP"), quadrants(300, 280), "bmp");
    writePicture(sandbox.at("b.JPEG"), quadrants(2000, 1600), "jpg");
    {
        SCOPED_TRACE("bitmap, full size even when a box is given");
        const LoadedPicture picture = loadPicture(sandbox.at("a.BMP"), QSize(100, 100));
        EXPECT_EQ(picture.image.size(), QSize(300, 280));
        EXPECT_EQ(picture.naturalSize, QSize(300, 280));
        EXPECT_EQ(picture.image.pixel(10, 10), qRgb(255, 0, 0));
    }
    {
        SCOPED_TRACE("JPEG for a box: reduced, natural size kept");
        const LoadedPicture picture = loadPicture(sandbox.at("b.JPEG"), QSize(245, 253));
        EXPECT_EQ(picture.image.size(), QSize(500, 400));
        EXPECT_EQ(picture.naturalSize, QSize(2000, 1600));
    }
    {
        SCOPED_TRACE("JPEG at natural size");
        EXPECT_EQ(loadPicture(sandbox.at("b.JPEG")).image.size(), QSize(2000, 1600));
    }
}

TEST_F(Loader, BadFilesRaiseAClearErrorNamingTheFile) {
    writePicture(sandbox.at("p.png"), quadrants(32, 32), "png");
    writePicture(sandbox.at("j.jpg"), quadrants(32, 32), "jpg");
    sandbox.file("empty.bmp", QByteArray(""));
    sandbox.file("png.bmp", test::readAll(sandbox.at("p.png")));
    sandbox.file("jpeg.bmp", test::readAll(sandbox.at("j.jpg")));
    sandbox.file("text.txt", "hello");
    const char* rows[] = {"empty.bmp", "png.bmp", "jpeg.bmp", "missing.bmp", "text.txt"};
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        const QString name = sandbox.at(row);
        try {
            loadPicture(name);
            ADD_FAILURE() << "no error";
        } catch (const PictureError& error) {
            EXPECT_TRUE(QString(error.what()).contains(name)) << error.what();
        }
    }
}

} // namespace
} // namespace quillo::platform
