// How a send is put in words for the status line and the history window.
#include "journal/describe.h"

#include <gtest/gtest.h>

namespace quillo::journal {
namespace {

// An omitted target leaves a null QString, so a case can be built without a destination.
Operation op(OpKind kind, const QString& source, const QString& target = {}) {
    Operation operation;
    operation.kind = kind;
    operation.source = source;
    operation.target = target;
    return operation;
}

TEST(Describe, FilesWhereAndHow) {
    struct Case {
        const char* name;
        QList<Operation> operations;
        QString files, to, how;
    };
    // The first operation is the main file and is named in full; companions add only their
    // extension in capitals, so IMG_1.CR2 with IMG_1.jpg and IMG_1.xmp reads "IMG_1.CR2 + JPG,
    // XMP".
    const Case cases[] = {
        {"a move", {op(OpKind::Move, "/in/a.jpg", "/out/cat001.jpg")}, "a.jpg", "/out/cat001.jpg", "moved"},
        {"a copy with its companions",
         {op(OpKind::Copy, "/in/IMG_1.CR2", "/out/c1.CR2"), op(OpKind::Copy, "/in/IMG_1.jpg", "/out/c1.jpg"),
          op(OpKind::Copy, "/in/IMG_1.xmp", "/out/c1.xmp")},
         "IMG_1.CR2 + JPG, XMP",
         "/out/c1.CR2",
         "copied"},
        {"the trash",
         {op(OpKind::Trash, "/in/b.png", "/home/u/.local/share/Trash/files/b.png")},
         "b.png",
         "the trash",
         "trashed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sentFiles(c.operations), c.files);
        // Place and verb come from the first operation alone. For the trash the real path in
        // target is replaced by fixed words.
        EXPECT_EQ(sentTo(c.operations.first()), c.to);
        EXPECT_EQ(howSent(c.operations.first().kind), c.how);
    }
    // An empty list must give an empty text, not fail on a missing first operation.
    EXPECT_EQ(sentFiles({}), QString());
}

} // namespace
} // namespace quillo::journal
