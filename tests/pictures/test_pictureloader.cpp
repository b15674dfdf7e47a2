#include "pictures/pictureloader.h"

#include "tests/pictures/picturefiles.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

namespace quillo::pictures {
namespace {

using test::quadrants;
using test::Sandbox;
using test::writePicture;

TEST(PictureKind, ByExtensionWithoutRegardToCase) {
    const struct {
        const char* name;
        Kind kind;
    } rows[] = {
        {"/p/a.bmp", Kind::Bmp},     {"/p/A.BMP", Kind::Bmp},         {"/p/x.Jpg", Kind::Jpeg},
        {"/p/x.JPEG", Kind::Jpeg},   {"/p/x.jpe", Kind::Unknown},     {"/p/x.gif", Kind::Gif},
        {"/p/x.txt", Kind::Unknown}, {"/p/x.jpg.txt", Kind::Unknown}, {"/p/jpg", Kind::Unknown},
        {"", Kind::Unknown},         {"/p/x.PNG", Kind::Png},         {"/p/x.webp", Kind::WebP},
        {"/p/x.tif", Kind::Tiff},    {"/p/x.TIFF", Kind::Tiff},       {"/p/x.HEIC", Kind::Heif},
        {"/p/x.heif", Kind::Heif},   {"/p/x.avif", Kind::Avif},       {"/p/x.jxl", Kind::Jxl},
        {"/p/x.CR2", Kind::Raw},     {"/p/x.cr3", Kind::Raw},         {"/p/x.NEF", Kind::Raw},
        {"/p/x.nrw", Kind::Raw},     {"/p/x.arw", Kind::Raw},         {"/p/x.dng", Kind::Raw},
        {"/p/x.raf", Kind::Raw},     {"/p/x.ORF", Kind::Raw},         {"/p/x.rw2", Kind::Raw},
        {"/p/x.pef", Kind::Raw},     {"/p/x.srw", Kind::Raw},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kindFromExtension(row.name), row.kind);
        // With nothing telling in the bytes, the extension decides.
        EXPECT_EQ(detectKind("plain text, no magic", row.name), row.kind);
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
        const LoadedPicture picture = loadPicture(sandbox.at("a.BMP"), {QSize(100, 100)});
        EXPECT_EQ(picture.image.size(), QSize(300, 280));
        EXPECT_EQ(picture.naturalSize, QSize(300, 280));
        EXPECT_EQ(picture.image.pixel(10, 10), qRgb(255, 0, 0));
    }
    {
        SCOPED_TRACE("JPEG for a box: reduced, natural size kept");
        const LoadedPicture picture = loadPicture(sandbox.at("b.JPEG"), {QSize(245, 253)});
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
    sandbox.file("text.txt", "hello");
    const char* rows[] = {"empty.bmp", "png.bmp", "missing.bmp", "text.txt"};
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
} // namespace quillo::pictures
