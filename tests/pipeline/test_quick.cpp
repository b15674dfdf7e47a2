// Quick requests: what a held arrow key asks for, 30 times a second.
#include "pipeline/pipeline.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace quillo::pipeline {
namespace {

using namespace std::chrono_literals;

// A decoder that holds back the names it is told to until released or cancelled, and records the
// thread each decode ran on and, for quick decodes, their calls, size and cancels. A file whose
// content starts with "damaged" fails.
struct HeldDecoder {
    std::mutex mutex;
    std::set<QString> held;
    std::map<QString, int> calls;
    std::map<QString, QSize> askedFor;
    std::set<QThread*> threads;
    int cancels = 0; // of quick decodes (a quarter of the size asked for each way)
    int running = 0;
    int mostRunning = 0;
    static bool isQuick(const DecodeJob& job) { return job.atLeast == QSize(25, 20); }

    void hold(const QStringList& names) {
        std::lock_guard lock(mutex);
        held.insert(names.begin(), names.end());
    }
    void release(const QString& name) {
        std::lock_guard lock(mutex);
        held.erase(name);
    }
    template <class T> T read(const T& value) {
        std::lock_guard lock(mutex);
        return value;
    }

    DecodedPicture decode(const DecodeJob& job) {
        const QString name = QFileInfo(job.path).fileName();
        {
            std::unique_lock lock(mutex);
            const bool quick = isQuick(job);
            if (quick) {
                ++calls[name];
                askedFor[name] = job.atLeast;
                mostRunning = std::max(mostRunning, ++running);
            }
            threads.insert(QThread::currentThread());
            while (held.count(name) && !job.cancel->load()) {
                lock.unlock();
                std::this_thread::sleep_for(1ms);
                lock.lock();
            }
            if (quick)
                --running;
            if (job.cancel->load()) {
                cancels += quick;
                throw std::runtime_error("cancelled");
            }
        }
        QFile file(job.path);
        if (!file.open(QIODevice::ReadOnly) || file.readAll().startsWith("damaged"))
            throw std::runtime_error(QStringLiteral("Cannot read \"%1\"").arg(job.path).toStdString());
        QImage image(job.atLeast.isEmpty() ? QSize(64, 32) : job.atLeast, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return {image, QSize(6000, 4800)};
    }
};

class QuickTest : public testing::Test {
protected:
    QuickTest() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
            files.file(name, "picture");
    }
    std::unique_ptr<Pipeline> make(int threads) {
        Options options;
        options.threads = threads;
        options.decoder = [fake = fake](const DecodeJob& job) { return fake->decode(job); };
        options.embeddedPreview = [](const DecodeJob&) { return DecodedPicture{}; }; // none carried
        auto pipeline = std::make_unique<Pipeline>(std::move(options));
        QObject::connect(pipeline.get(), &Pipeline::delivered,
                         [this](const Delivery& delivery) { deliveries.push_back(delivery); });
        return pipeline;
    }
    Request quick(const QString& name) const {
        return Request{files.at(name), QSize(100, 80), Fit::Stretch, false, true};
    }
    Request full(const QString& name) const {
        return Request{files.at(name), QSize(100, 80), Fit::Stretch, false, false};
    }
    QStringList delivered(bool quickOnly = false) const {
        QStringList names;
        for (const Delivery& delivery : deliveries)
            if (!quickOnly || delivery.kind == Delivery::Kind::Quick)
                names << QFileInfo(delivery.request.path).fileName();
        return names;
    }
    bool waitFor(const QString& name) {
        return QTest::qWaitFor([&] { return delivered().contains(name); }, 5000);
    }
    static bool settle(Pipeline& pipeline) {
        return QTest::qWaitFor([&] { return !pipeline.busy(); }, 5000);
    }

    test::Sandbox files;
    std::shared_ptr<HeldDecoder> fake = std::make_shared<HeldDecoder>();
    std::vector<Delivery> deliveries;
};

// Today's fault: each newer request cancelled the decode before it, so a held key showed nothing.
TEST_F(QuickTest, EachFilePassedIsDeliveredThoughNewerQuickRequestsCameWhileItDecoded) {
    const QStringList names{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"};
    auto pipeline = make(3);
    fake->hold(names);
    for (int i = 0; i < names.size(); ++i) {
        pipeline->request(quick(names[i]));
        if (i > 0) {
            fake->release(names[i - 1]);
            ASSERT_TRUE(waitFor(names[i - 1])) << names[i - 1].toStdString();
        }
    }
    fake->release(names.last());
    ASSERT_TRUE(waitFor(names.last()));
    ASSERT_TRUE(settle(*pipeline));

    // Each quick; the last may also come in full, decoded behind the quick decodes.
    EXPECT_EQ(delivered(true).mid(0, 4), names.mid(0, 4));
    EXPECT_TRUE(delivered().endsWith(names.last()));
    EXPECT_EQ(fake->read(fake->cancels), 0);
    for (const Delivery& delivery : deliveries) {
        EXPECT_NE(delivery.kind, Delivery::Kind::Error);
        EXPECT_TRUE(delivery.request.quick);
        EXPECT_EQ(delivery.image.size(), QSize(100, 80)); // shaped to the request, as the real one
        EXPECT_EQ(delivery.naturalSize, QSize(6000, 4800));
    }
    // Read reduced, and never on the GUI thread.
    EXPECT_EQ(fake->read(fake->askedFor)["c.jpg"], QSize(25, 20));
    EXPECT_FALSE(fake->read(fake->threads).count(QThread::currentThread()));
}

TEST_F(QuickTest, AtMostOneQuickDecodePerWorkerRunsTheNewestWaitsAndNothingOlderReplacesThePictureOnShow) {
    auto pipeline = make(2);
    fake->hold({"a.jpg", "b.jpg", "d.jpg"});
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        pipeline->request(quick(name));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->read(fake->running) == 2; }, 5000));
    fake->release("b.jpg");
    ASSERT_TRUE(waitFor("b.jpg"));
    fake->release("a.jpg"); // finishes after b: b stays on show
    fake->release("d.jpg");
    ASSERT_TRUE(waitFor("d.jpg"));
    ASSERT_TRUE(settle(*pipeline));
    // d, where the key is, comes quick or in full (decoded behind the quick decodes), or both.
    const QStringList names = delivered();
    EXPECT_EQ(names.first(), "b.jpg");
    EXPECT_TRUE(names.contains("d.jpg"));
    EXPECT_FALSE(names.contains("a.jpg")) << "older than the picture on show";
    EXPECT_FALSE(names.contains("c.jpg"));
    EXPECT_LE(fake->read(fake->mostRunning), 2);
    EXPECT_EQ(fake->read(fake->calls)["c.jpg"], 0) << "replaced while it waited: skipped";
    EXPECT_EQ(fake->read(fake->calls)["a.jpg"], 1);
}

TEST_F(QuickTest, TheRequestInFullAtTheReleaseCancelsTheQuickDecodesOfOtherFiles) {
    auto pipeline = make(3);
    fake->hold({"a.jpg", "b.jpg"});
    pipeline->request(quick("a.jpg"));
    pipeline->request(quick("b.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->read(fake->running) == 2; }, 5000));
    pipeline->request(full("b.jpg"));
    EXPECT_FALSE(pipeline->current().quick);
    fake->release("b.jpg");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !deliveries.empty() && deliveries.back().kind == Delivery::Kind::Picture; }, 5000));
    fake->release("a.jpg");
    ASSERT_TRUE(settle(*pipeline));
    EXPECT_EQ(fake->read(fake->cancels), 1); // a's
    // Only b: its quick picture as a stand-in if it came first, then the real one at full size.
    EXPECT_EQ(delivered().count("b.jpg"), qsizetype(deliveries.size()));
    EXPECT_EQ(deliveries.back().image.size(), QSize(100, 80));
    for (const Delivery& delivery : deliveries)
        EXPECT_NE(delivery.kind, Delivery::Kind::Quick);
}

TEST_F(QuickTest, ACachedPictureComesAtOnceAndAnUnreadableFileSaysNothingWhilePassedBy) {
    files.file("c.jpg", "damaged");
    auto pipeline = make(2);
    pipeline->request(full("a.jpg"));
    ASSERT_TRUE(waitFor("a.jpg"));
    ASSERT_TRUE(settle(*pipeline));
    deliveries.clear();

    pipeline->request(quick("a.jpg"));
    ASSERT_EQ(deliveries.size(), 1u) << "the cached picture comes within the request";
    EXPECT_EQ(deliveries[0].kind, Delivery::Kind::Picture);

    pipeline->request(quick("c.jpg"));
    ASSERT_TRUE(settle(*pipeline));
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries.size(), 1u);
    // Shown in full, it says why.
    pipeline->request(full("c.jpg"));
    ASSERT_TRUE(waitFor("c.jpg"));
    EXPECT_EQ(deliveries.back().kind, Delivery::Kind::Error);
}

} // namespace
} // namespace quillo::pipeline
