#pragma once

#include "journal/journal.h"
#include "platform/filesvc.h"
#include "tests/support/printers.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

#include <memory>

namespace quillo::test {

// A sandbox with a journal in its "config" folder and a trash of its own (XDG_DATA_HOME, and HOME,
// since the home trash takes only the files on the home folder's volume), and a send helper that
// places files as the sort action does and journals them.
class JournalTest : public testing::Test {
public:
    JournalTest()
        : FSavedData(qgetenv("XDG_DATA_HOME")), FHadData(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
          FSavedHome(qgetenv("HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(files.folder("data")));
        qputenv("HOME", QFile::encodeName(files.folder("data")));
        reopen();
    }
    ~JournalTest() override {
        journal.reset();
        if (FHadData)
            qputenv("XDG_DATA_HOME", FSavedData);
        else
            qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", FSavedHome);
    }

    // A new instance on the same file, as after a restart.
    void reopen() {
        journal.reset();
        journal = std::make_unique<journal::Journal>(files.at("config"));
    }

    // Moves or copies source to target as a send does, and records it; returns the send's id.
    std::int64_t send(journal::OpKind kind, const QString& source, const QString& target) {
        journal::Operation op;
        op.kind = kind;
        op.source = source;
        op.target = target;
        op.original = *platform::identityOfName(source);
        const platform::FileResult done = kind == journal::OpKind::Move
                                              ? platform::MoveFileNoReplace(source, target)
                                              : platform::CopyFileNoReplace(source, target);
        EXPECT_EQ(done, platform::FileResult::Done) << source.toStdString();
        op.placed = *platform::identityOfName(target);
        return journal->record({op}, naming(target));
    }
    static journal::Naming naming(const QString& target) {
        journal::Naming n;
        n.folder = target.left(target.lastIndexOf('/') + 1);
        n.prefix = QStringLiteral("cat");
        n.width = 3;
        return n;
    }

    Sandbox files;
    std::unique_ptr<journal::Journal> journal;

private:
    QByteArray FSavedData;
    bool FHadData;
    QByteArray FSavedHome;
};

} // namespace quillo::test
