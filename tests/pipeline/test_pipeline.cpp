#include "pipeline/pipeline.h"

#include "pictures/decodememory.h"

#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace quillo::pipeline {
namespace {

using namespace std::chrono_literals;

// A decoder that counts its calls, blocks on the names it is told to hold back until released or
// cancelled, and paints each picture in a grey level read from the file's first byte, so that a
// test sees which version of a file was decoded. A file whose content starts with "damaged" fails.
struct FakeDecoder {
    // Guards every field below: decode() changes them while the test reads them through the small
    // accessors.
    std::mutex mutex;
    std::condition_variable wake;
    // Bare file names without their folder, which is also the key of the call counts.
    std::set<QString> held;
    std::map<QString, int> calls;
    // One entry for each decode that started, repeats and cancelled ones included, because the
    // name is added before any waiting.
    QStringList order;
    int cancelsSeen = 0;
    int running = 0;
    int mostRunning = 0;

    // Call it before the request it is meant for; a decode that has already passed its waiting
    // loop is not held any more.
    void hold(const QString& name) {
        std::lock_guard lock(mutex);
        held.insert(name);
    }
    // The lock is given up before the wake-up, so that a woken decode can take the mutex at once.
    void release(const QString& name) {
        {
            std::lock_guard lock(mutex);
            held.erase(name);
        }
        wake.notify_all();
    }
    // A name that was never decoded gives 0; the lookup adds an entry for it, so the method cannot
    // be const.
    int callsOf(const QString& name) {
        std::lock_guard lock(mutex);
        return calls[name];
    }
    QStringList started() {
        std::lock_guard lock(mutex);
        return order;
    }
    int cancels() {
        std::lock_guard lock(mutex);
        return cancelsSeen;
    }

    // The call is counted before the wait, so a test that sees callsOf() reach 1 knows the decode
    // has begun. The file is opened only after the wait, so one replaced during a hold is read
    // with its new content. Failures leave as exceptions whose text names the path.
    DecodedPicture decode(const DecodeJob& job) {
        const QString name = QFileInfo(job.path).fileName();
        {
            // A unique_lock, since wait_for() must let go of the mutex while it sleeps: otherwise
            // one held decode would block the others and every accessor.
            std::unique_lock lock(mutex);
            ++calls[name];
            order << name;
            mostRunning = std::max(mostRunning, ++running);
            // The decoder's own loop: it looks at the flag between pieces of work.
            while (held.count(name) && !job.cancel->load())
                wake.wait_for(lock, 1ms);
            --running;
            // Looked at for names that are not held too, so a decode whose flag was set before it
            // got here also counts as cancelled.
            if (job.cancel->load()) {
                ++cancelsSeen;
                throw std::runtime_error("cancelled");
            }
        }
        // The lock is gone by now, so reading and painting do not hold up other workers.
        QFile file(job.path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Cannot open \"%1\"").arg(job.path).toStdString());
        const QByteArray content = file.readAll();
        if (content.startsWith("damaged"))
            throw std::runtime_error(
                QStringLiteral("Cannot read \"%1\": damaged").arg(job.path).toStdString());
        // isEmpty() is true as soon as one side is zero or less; such a job gets 64 by 32.
        const QSize size = job.atLeast.isEmpty() ? QSize(64, 32) : job.atLeast;
        QImage image(size, QImage::Format_RGB32);
        // Through quint8 the byte 0x90 becomes 144; where char is signed it would come out as
        // -112.
        const int grey = content.isEmpty() ? 0 : quint8(content.at(0));
        image.fill(qRgb(grey, grey, grey));
        // The natural size is fixed and unrelated to the image, so a test can see that it is
        // passed on and not measured.
        return {image, QSize(6000, 4000)};
    }
};

class PipelineTest : public testing::Test {
protected:
    // Each file is the single byte 0x40, so its picture has grey level 64 until replace() changes
    // it.
    PipelineTest() {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
            files.file(name, QByteArray(1, char(0x40)));
    }

    // Takes the options by value, fills in what the test left open and connects the list before
    // any request can be made, so no delivery is missed.
    std::unique_ptr<Pipeline> make(Options options = {}) {
        // The lambda holds its own shared pointer, so a pipeline keeps the decoder it was made
        // with even when a test puts a new one into the fixture.
        options.decoder = [fake = fake](const DecodeJob& job) { return fake->decode(job); };
        if (!options.embeddedPreview)
            options.embeddedFirst = false; // the fake files carry none
        // The default count is read as "not set": a test that asks for exactly that number gets
        // one worker as well.
        if (options.threads == Options().threads)
            options.threads = 1; // one worker: the order of decodes is the order of the queue
        auto pipeline = std::make_unique<Pipeline>(std::move(options));
        QObject::connect(pipeline.get(), &Pipeline::delivered,
                         [this](const Delivery& delivery) { deliveries.push_back(delivery); });
        return pipeline;
    }
    Request at(const QString& name, QSize size = QSize(100, 80)) const {
        return Request{files.at(name), size, Fit::Stretch, false};
    }
    QString path(const QString& name) const { return files.at(name); }
    static bool settle(Pipeline& pipeline) {
        return QTest::qWaitFor([&] { return !pipeline.busy(); }, 5000);
    }
    // Returns as soon as there are enough, so it does not show that no more will come; tests that
    // need an exact number compare the size afterwards.
    bool waitDeliveries(std::size_t count) {
        return QTest::qWaitFor([&] { return deliveries.size() >= count; }, 5000);
    }
    // Replaces the file as editors do: a new file renamed over the name.
    void replace(const QString& name, char firstByte) {
        // Old and new file are both one byte long, so their size cannot tell them apart. The
        // rename swaps them in one step: the name is never missing and never half written.
        const QString temporary = files.file("." + name + ".new", QByteArray(1, firstByte));
        ASSERT_EQ(
            std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path(name)).constData()),
            0);
    }
    static int greyOf(const Delivery& delivery) { return qRed(delivery.image.pixel(0, 0)); }

    // The pipelines are locals of the tests and so are destroyed before these members, which their
    // callbacks use.
    test::Sandbox files;
    std::shared_ptr<FakeDecoder> fake = std::make_shared<FakeDecoder>();
    std::vector<Delivery> deliveries;
};

TEST_F(PipelineTest, DecodesTheCurrentFileThenTheNextThenThePreviousAndServesThemFromTheCache) {
    auto pipeline = make();
    // The neighbours are given in the order in which they should be decoded: next, then previous.
    pipeline->request(at("b.jpg"), {path("c.jpg"), path("a.jpg")});
    ASSERT_TRUE(waitDeliveries(1));
    ASSERT_TRUE(settle(*pipeline));
    EXPECT_EQ(fake->started(), QStringList({"b.jpg", "c.jpg", "a.jpg"}));
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].kind, Delivery::Kind::Picture);
    EXPECT_EQ(deliveries[0].image.size(), QSize(100, 80)); // Stretch: exactly the size asked for
    EXPECT_EQ(deliveries[0].naturalSize, QSize(6000, 4000));

    // The move brings up c: on show before request() returns, not decoded again.
    pipeline->request(at("c.jpg"), {path("d.jpg"), path("a.jpg")});
    // No waiting before this check: a cached picture must have been delivered inside request().
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].request.path, path("c.jpg"));
    EXPECT_EQ(deliveries[1].kind, Delivery::Kind::Picture);
    ASSERT_TRUE(settle(*pipeline));
    EXPECT_EQ(fake->callsOf("c.jpg"), 1);
    EXPECT_EQ(fake->callsOf("a.jpg"), 1);
    EXPECT_EQ(fake->callsOf("d.jpg"), 1);

    // Another size is another picture.
    pipeline->request(at("c.jpg", QSize(50, 50)));
    ASSERT_TRUE(waitDeliveries(3));
    EXPECT_EQ(deliveries[2].image.size(), QSize(50, 50));
    EXPECT_EQ(fake->callsOf("c.jpg"), 2);
}

TEST_F(PipelineTest, TheLatestRequestWinsAndSupersededDecodesAreCancelledInTheDecoderLoop) {
    Options options;
    options.threads = 2;
    auto pipeline = make(options);
    fake->hold("a.jpg");
    fake->hold("b.jpg");
    pipeline->request(at("a.jpg"), {path("e.jpg")});
    // Makes sure that a is inside the decoder before it is superseded, so at least one cancel has
    // to be seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->callsOf("a.jpg") == 1; }, 5000));
    pipeline->request(at("b.jpg"));
    pipeline->request(at("c.jpg"));
    ASSERT_TRUE(waitDeliveries(1));
    ASSERT_TRUE(settle(*pipeline));
    // Released only after everything has settled, so the cancel flag alone can have ended the held
    // decodes. The short wait gives a late delivery the chance to show up in the count.
    fake->release("a.jpg");
    fake->release("b.jpg");
    QTest::qWait(20);

    // Only the last request is shown; the decodes of a and b (if b started at all) stopped on
    // their flag; e, a neighbour of a superseded request, was never decoded.
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].request.path, path("c.jpg"));
    // The sum fits either timing: 1 when b was superseded before it started, 2 when it had
    // started.
    EXPECT_EQ(fake->cancels(), fake->callsOf("a.jpg") + fake->callsOf("b.jpg"));
    EXPECT_GE(fake->cancels(), 1);
    // The second worker was free while a was held, so this also shows that neighbours wait for the
    // current picture.
    EXPECT_EQ(fake->callsOf("e.jpg"), 0);
    EXPECT_EQ(pipeline->current().path, path("c.jpg"));
}

TEST_F(PipelineTest, AFileReplacedAfterItsDecodeIsDecodedAgainNotShownStale) {
    auto pipeline = make();
    pipeline->request(at("a.jpg"), {path("b.jpg")});
    ASSERT_TRUE(waitDeliveries(1));
    ASSERT_TRUE(settle(*pipeline));
    ASSERT_EQ(fake->callsOf("b.jpg"), 1);

    replace("b.jpg", char(0x90));
    pipeline->request(at("b.jpg"));
    // The cached picture has grey 0x40. Had it passed as current, request() would have delivered
    // it already, as it does for any cached picture.
    EXPECT_EQ(deliveries.size(), 1u) << "the stale picture was shown as current";
    ASSERT_TRUE(waitDeliveries(2));
    EXPECT_EQ(greyOf(deliveries[1]), 0x90);
    EXPECT_EQ(fake->callsOf("b.jpg"), 2);
}

TEST_F(PipelineTest, AFileReplacedWhileItIsDecodedIsDecodedAgain) {
    auto pipeline = make();
    fake->hold("a.jpg");
    pipeline->request(at("a.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->callsOf("a.jpg") == 1; }, 5000));
    // The decoder has opened nothing yet, but the identity was taken at the request: what it
    // reads now is another file.
    replace("a.jpg", char(0x20));
    fake->release("a.jpg");
    ASSERT_TRUE(waitDeliveries(1));
    EXPECT_EQ(greyOf(deliveries[0]), 0x20);
    // The fake opens the file after the hold, so both decodes read 0x20. It is this count, not the
    // grey level, that shows the first result was thrown away.
    EXPECT_EQ(fake->callsOf("a.jpg"), 2);
    ASSERT_TRUE(settle(*pipeline));
    EXPECT_EQ(deliveries.size(), 1u);
}

TEST_F(PipelineTest, ADamagedFileIsReportedOnlyWhenShownOncePerShowingAndNotDecodedAgain) {
    files.file("c.jpg", "damaged inside");
    auto pipeline = make();
    pipeline->request(at("b.jpg"), {path("c.jpg")});
    ASSERT_TRUE(waitDeliveries(1));
    ASSERT_TRUE(settle(*pipeline));
    ASSERT_EQ(fake->callsOf("c.jpg"), 1);
    ASSERT_EQ(deliveries.size(), 1u) << "an error decoded ahead must wait until its file is shown";

    pipeline->request(at("c.jpg"));
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].kind, Delivery::Kind::Error);
    EXPECT_TRUE(deliveries[1].message.contains(path("c.jpg"))) << deliveries[1].message.toStdString();
    EXPECT_TRUE(deliveries[1].image.isNull());
    ASSERT_TRUE(settle(*pipeline));
    // Time for a second report of the same error to arrive, if there were one.
    QTest::qWait(10);
    EXPECT_EQ(deliveries.size(), 2u);

    // Shown again later: reported again, once, from the kept entry.
    pipeline->request(at("b.jpg"));
    // Both b and the error of c are in the cache, so each request delivers before it returns and b
    // is not superseded by c.
    pipeline->request(at("c.jpg"));
    ASSERT_EQ(deliveries.size(), 4u);
    EXPECT_EQ(deliveries[3].kind, Delivery::Kind::Error);
    EXPECT_EQ(fake->callsOf("c.jpg"), 1);
}

TEST_F(PipelineTest, TheCacheStaysWithinItsBudgetAndReadsAheadNoMoreThanItHolds) {
    // 32000 bytes: RGB32 takes four bytes per pixel.
    const std::int64_t picture = 100 * 80 * 4;
    struct Case {
        const char* name;
        std::int64_t budget;
        int neighboursDecoded; // of the two given with each request, after the first
    };
    // The budgets are 96000, 32000 and 31999 bytes. The first holds the current picture and both
    // neighbours, the second is filled by the current one alone, and the third is one byte short
    // of a single picture, which must still be shown.
    for (const Case& c : {Case{"room for three", 3 * picture, 2}, Case{"room for one", picture, 0},
                          Case{"room for none", picture - 1, 0}}) {
        SCOPED_TRACE(c.name);
        deliveries.clear();
        // Fresh counters for each case; this has to come before make(), which copies the pointer.
        fake = std::make_shared<FakeDecoder>();
        Options options;
        options.budgetBytes = c.budget;
        auto pipeline = make(options);
        QStringList names;
        for (int i = 0; i < 30; ++i)
            names << files.file(QStringLiteral("p%1.jpg").arg(i, 3, 10, QLatin1Char('0')), "\x30");
        // Starts at 1 and stops at 28, so each request has a neighbour on both sides; that makes
        // 28 requests and 28 deliveries.
        for (int i = 1; i + 1 < names.size(); ++i) {
            pipeline->request(Request{names[i], QSize(100, 80), Fit::Stretch, false},
                              {names[i + 1], names[i - 1]});
            ASSERT_TRUE(settle(*pipeline));
            EXPECT_LE(pipeline->cachedBytes(), c.budget);
        }
        // The check in the loop sees only the settled state; the peak also covers the moments
        // while pictures were coming in.
        EXPECT_LE(pipeline->peakCachedBytes(), c.budget);
        EXPECT_EQ(deliveries.size(), std::size_t(names.size() - 2)); // every picture shown all the same
        // The first and last files are never requested themselves, so only decoding ahead could
        // have touched them.
        if (c.neighboursDecoded == 0) {
            EXPECT_EQ(fake->callsOf("p000.jpg") + fake->callsOf("p029.jpg"), 0);
        } else {
            // Walking forward, each next picture was already decoded ahead: one decode per file.
            for (int i = 0; i < names.size(); ++i)
                EXPECT_EQ(fake->callsOf(QFileInfo(names[i]).fileName()), 1) << i;
        }
    }
}

// Walking on from a picture that still decodes: when the cache could not keep it (as large as
// the last one), its decode stops and the picture now asked for gets the worker; when the cache
// can keep it, it goes on and is kept for the way back.
TEST_F(PipelineTest, APictureLeftWhileItDecodesStopsWhenTheCacheCouldNotKeepIt) {
    const std::int64_t picture = 64 * 32 * 4; // the fake's picture at its own size
    struct Case {
        const char* name;
        std::int64_t budget;
        bool leftStops;
    };
    for (const Case& c : {Case{"the cache cannot hold one", picture - 1, true},
                          Case{"the cache holds it", 4 * picture, false}}) {
        SCOPED_TRACE(c.name);
        deliveries.clear();
        fake = std::make_shared<FakeDecoder>();
        Options options;
        options.budgetBytes = c.budget;
        auto pipeline = make(options); // one worker
        const auto own = [&](const char* name) { return Request{path(name), QSize(), Fit::AtLeast, false}; };
        pipeline->request(own("a.jpg"));
        ASSERT_TRUE(waitDeliveries(1));
        ASSERT_TRUE(settle(*pipeline));
        fake->hold("b.jpg");
        pipeline->request(own("b.jpg"), {path("c.jpg"), path("a.jpg")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake->callsOf("b.jpg") == 1; }, 5000));
        pipeline->request(own("c.jpg"), {path("d.jpg"), path("b.jpg")});
        if (c.leftStops) {
            ASSERT_TRUE(waitDeliveries(2)) << "c waited for b's pointless decode";
            EXPECT_EQ(deliveries.back().request.path, path("c.jpg"));
            EXPECT_EQ(fake->cancels(), 1);
            fake->release("b.jpg");
        } else {
            fake->release("b.jpg");
            ASSERT_TRUE(waitDeliveries(2));
            ASSERT_TRUE(settle(*pipeline));
            EXPECT_EQ(fake->cancels(), 0);
            pipeline->request(own("b.jpg"));
            ASSERT_EQ(deliveries.size(), 3u) << "b was kept: shown at once";
            EXPECT_EQ(fake->callsOf("b.jpg"), 1);
        }
        ASSERT_TRUE(settle(*pipeline));
    }
}

TEST_F(PipelineTest, ClearDropsTheCacheAndDecodeAheadOffDecodesOnlyTheCurrentFile) {
    Options options;
    options.decodeAhead = false;
    auto pipeline = make(options);
    pipeline->request(at("a.jpg"), {path("b.jpg")});
    ASSERT_TRUE(waitDeliveries(1));
    ASSERT_TRUE(settle(*pipeline));
    EXPECT_EQ(fake->callsOf("b.jpg"), 0);
    EXPECT_GT(pipeline->cachedBytes(), 0);

    pipeline->clear();
    EXPECT_EQ(pipeline->cachedBytes(), 0);
    pipeline->request(at("a.jpg"));
    ASSERT_TRUE(waitDeliveries(2));
    EXPECT_EQ(fake->callsOf("a.jpg"), 2);
}

TEST_F(PipelineTest, TheEmbeddedPreviewComesFirstEnlargedThenTheRealPicture) {
    Options options;
    options.threads = 2;
    // Atomic because the preview function may run on a worker thread. Declared before the
    // pipeline, it is destroyed after it, so the captured reference stays valid.
    std::atomic<int> previews = 0;
    options.embeddedPreview = [&previews](const DecodeJob& job) {
        ++previews;
        if (job.path.endsWith("b.jpg"))
            return DecodedPicture{}; // carries none
        QImage small(16, 12, QImage::Format_RGB32);
        small.fill(Qt::red);
        // A natural size unlike the 6000 by 4000 of the fake decoder shows that the preview's own
        // value is delivered.
        return DecodedPicture{small, QSize(6000, 4500)};
    };
    auto pipeline = make(options);
    // Keeps the real picture back, so the preview has to arrive without it.
    fake->hold("a.jpg");
    pipeline->request(at("a.jpg"));
    ASSERT_TRUE(waitDeliveries(1));
    EXPECT_EQ(deliveries[0].kind, Delivery::Kind::Preview);
    EXPECT_EQ(deliveries[0].image.size(), QSize(100, 80));
    EXPECT_EQ(deliveries[0].image.pixel(50, 40), qRgb(255, 0, 0));
    EXPECT_EQ(deliveries[0].naturalSize, QSize(6000, 4500));
    fake->release("a.jpg");
    ASSERT_TRUE(waitDeliveries(2));
    EXPECT_EQ(deliveries[1].kind, Delivery::Kind::Picture);

    // A cached picture needs no preview; a file without one goes straight to its picture.
    pipeline->request(at("a.jpg"));
    pipeline->request(at("b.jpg"));
    ASSERT_TRUE(waitDeliveries(4));
    ASSERT_TRUE(settle(*pipeline));
    EXPECT_EQ(deliveries[2].kind, Delivery::Kind::Picture);
    EXPECT_EQ(deliveries[3].kind, Delivery::Kind::Picture);
    EXPECT_EQ(deliveries.size(), 4u);
    // One for the first showing of a and one for b, which had none to give; the second showing of
    // a came from the cache.
    EXPECT_EQ(previews.load(), 2);
}

TEST_F(PipelineTest, AMissingFileIsReportedAndAnEmptyPathDeliversNothing) {
    auto pipeline = make();
    pipeline->request(Request{});
    pipeline->request(at("gone.jpg"));
    ASSERT_TRUE(waitDeliveries(1));
    // The first delivery is already the missing file's, so the empty request before it produced
    // none.
    EXPECT_EQ(deliveries[0].kind, Delivery::Kind::Error);
    EXPECT_TRUE(deliveries[0].message.contains("gone.jpg"));
}

TEST_F(PipelineTest, DestroyingThePipelineStopsADecodeThatWouldNeverEnd) {
    auto pipeline = make();
    // Never released, so the cancel flag is the only way out of the decoder's loop; without it
    // reset() would hang.
    fake->hold("a.jpg");
    pipeline->request(at("a.jpg"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->callsOf("a.jpg") == 1; }, 5000));
    pipeline.reset(); // returns only once the worker has seen its flag
    EXPECT_EQ(fake->cancels(), 1);
    EXPECT_TRUE(deliveries.empty());
}

// Every decode of the program shares one memory budget (the views' pipelines together). The
// picture on show waits for its share; a decode ahead that finds the memory taken gives way, keeps
// nothing and is decoded when its picture is shown.
TEST_F(PipelineTest, DecodesAheadGiveWayToTheDecodeMemoryAndThePictureOnShowWaitsForIt) {
    pictures::DecodeMemory memory(100);
    ASSERT_EQ(memory.reserve(50, pictures::DecodeMemory::Wait::NotAtAll, nullptr),
              pictures::DecodeMemory::Outcome::Reserved); // what another view's decode holds
    std::mutex mutex;
    QStringList waited, gaveWay;
    // The fake decoder reserves as a real one does: 40 for a, 60 for b.
    Options reserving;
    reserving.decodeMemory = &memory;
    reserving.threads = 1;
    reserving.embeddedFirst = false;
    reserving.decoder = [fake = fake, &mutex, &waited, &gaveWay](const DecodeJob& job) {
        const QString name = QFileInfo(job.path).fileName();
        pictures::MemoryLease lease(job.memory,
                                    job.waitForMemory ? pictures::DecodeMemory::Wait::UntilFree
                                                      : pictures::DecodeMemory::Wait::NotAtAll,
                                    job.cancel);
        const auto outcome = lease.reserve(name == "a.jpg" ? 40 : 60);
        {
            std::lock_guard lock(mutex);
            (outcome == pictures::DecodeMemory::Outcome::Reserved ? waited : gaveWay) << name;
        }
        if (outcome == pictures::DecodeMemory::Outcome::Busy)
            throw pictures::MemoryBusy{};
        return fake->decode(job);
    };
    auto pipeline = std::make_unique<Pipeline>(reserving);
    QObject::connect(pipeline.get(), &Pipeline::delivered,
                     [this](const Delivery& delivery) { deliveries.push_back(delivery); });

    pipeline->request(at("a.jpg"), {path("b.jpg")});
    ASSERT_TRUE(waitDeliveries(1));
    ASSERT_TRUE(settle(*pipeline));
    EXPECT_EQ(deliveries[0].kind, Delivery::Kind::Picture);
    EXPECT_EQ(waited, QStringList({"a.jpg"}));
    EXPECT_EQ(gaveWay, QStringList({"b.jpg"}));

    // b was not kept: shown, it is decoded, waiting until the other view gives its share back.
    pipeline->request(at("b.jpg"));
    EXPECT_EQ(deliveries.size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->callsOf("b.jpg") == 0 && pipeline->busy(); }, 5000));
    memory.release(50);
    ASSERT_TRUE(waitDeliveries(2));
    EXPECT_EQ(deliveries[1].kind, Delivery::Kind::Picture);
    EXPECT_EQ(deliveries[1].request.path, path("b.jpg"));
    EXPECT_EQ(waited, QStringList({"a.jpg", "b.jpg"}));
    EXPECT_LE(memory.peak(), 100);
    ASSERT_TRUE(settle(*pipeline));
    EXPECT_EQ(memory.inUse(), 0);
}

// A JPEG cut off inside its picture data is delivered as the part that was read, with its warning,
// also when it comes again from the cache.
TEST_F(PipelineTest, APartlyReadPictureComesWithItsWarning) {
    // Grain, so that the picture data is most of the file and the cut falls inside it.
    QImage picture(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x + y * 53) % 256));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "jpg"));
    }
    const QString cut = files.file("cut.jpg", jpeg.left(jpeg.size() / 2));
    Options options;
    options.embeddedFirst = false;
    auto pipeline = std::make_unique<Pipeline>(options);
    QObject::connect(pipeline.get(), &Pipeline::delivered,
                     [this](const Delivery& delivery) { deliveries.push_back(delivery); });
    for (int showing = 0; showing < 2; ++showing) {
        pipeline->request(Request{cut, QSize(100, 75), Fit::Stretch, false});
        ASSERT_TRUE(waitDeliveries(std::size_t(showing) + 1));
        const Delivery& delivery = deliveries.back();
        EXPECT_EQ(delivery.kind, Delivery::Kind::Picture) << delivery.message.toStdString();
        EXPECT_EQ(delivery.image.size(), QSize(100, 75));
        EXPECT_EQ(delivery.warning, QStringLiteral("the file is cut off"));
        ASSERT_TRUE(settle(*pipeline));
    }
}

} // namespace
} // namespace quillo::pipeline
