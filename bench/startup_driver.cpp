// Starts the program and the minimal rival in turns, each as a fresh process, and times each
// from the spawn to its "painted" line. Prints the medians and their ratio.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawn so that each child inherits the variables main sets with qputenv, among
// them XDG_CONFIG_HOME.
extern char** environ;

namespace {

// Milliseconds from spawn to the child's first line, or a negative value when it failed.
double timeOnce(const char* program) {
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output, so the "painted" line arrives at
    // out[0].
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    // Taken just before the spawn, so creating the process and loading its libraries count in the
    // time. The steady clock does not jump when the wall clock is adjusted.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end. Otherwise a child that dies without printing would
    // leave the pipe open, and the read below would wait forever instead of seeing end of file.
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1;
    }
    char line[16] = {};
    // Blocks until the child writes or its end of the pipe closes. "painted" with its newline is 8
    // bytes and fits the 15 offered; the text itself is not compared.
    const ssize_t got = read(out[0], line, sizeof line - 1);
    // Read before the close and the wait, so the child's shutdown is not measured.
    const auto stop = std::chrono::steady_clock::now();
    close(out[0]);
    int status = 0;
    // Reaps the child, which leaves no zombie and keeps two timed processes from overlapping.
    waitpid(pid, &status, 0);
    // 0 means the child ended without output, a negative count that the read failed.
    if (got <= 0)
        return -1;
    return std::chrono::duration<double, std::milli>(stop - start).count();
}

// Sorts its own copy, so the caller's vector keeps its order. The vector must not be empty, which
// main ensures with at least one run. An even count gives the upper of the two middle values: of 4
// sorted times, index 2.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // An argument that is not a number becomes 0 in atoi and is raised to 1 run. The default of 21
    // is odd and so has a true middle value, index 10.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    // Without a chosen platform or a display, the Qt children could not open a window, so they are
    // given the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // An empty store and a small source folder, as on a first start.
    QTemporaryDir config(QDir::tempPath() + "/quillo-bench-config-XXXXXX");
    QTemporaryDir source(QDir::tempPath() + "/quillo-bench-source-XXXXXX");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    for (int i = 0; i < 50; ++i) {
        // The number is padded to four digits, so i = 7 makes IMG_0007.JPG. Opening for writing is
        // enough to create the file, which stays empty.
        QFile file(source.path() + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
    }
    // The children inherit the current folder. This is how the program gets its folder, as
    // timeOnce passes no arguments.
    QDir::setCurrent(source.path());

    std::vector<double> ours, rival;
    timeOnce(QUILLO_STARTUP_PROGRAM); // warm the caches for both
    timeOnce(QUILLO_STARTUP_RIVAL);
    for (int i = 0; i < runs; ++i) {
        // The two alternate within each round, so a slow spell of the machine falls on both rather
        // than on one.
        const double a = timeOnce(QUILLO_STARTUP_PROGRAM);
        const double b = timeOnce(QUILLO_STARTUP_RIVAL);
        // One failed start ends the whole benchmark, so a negative time never gets into a median.
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a start-up program failed\n");
            return 1;
        }
        ours.push_back(a);
        rival.push_back(b);
    }
    const double m = median(ours), r = median(rival);
    std::printf("platform %s, %d runs each\n",
                qgetenv("QT_QPA_PLATFORM").isEmpty() ? "default" : qgetenv("QT_QPA_PLATFORM").constData(),
                runs);
    std::printf("quillo to first paint:        median %.1f ms (min %.1f)\n", m,
                *std::min_element(ours.begin(), ours.end()));
    std::printf("minimal Qt window first paint: median %.1f ms (min %.1f)\n", r,
                *std::min_element(rival.begin(), rival.end()));
    // A program median of 150 ms against 100 ms prints 1.50. The target is only printed; the exit
    // code does not depend on it.
    std::printf("ratio %.2f (target <= 1.5)\n", m / r);

    // The same program started in a folder of 100 files and in one of 100,000: the window paints
    // before the large folder is listed.
    QTemporaryDir small(QDir::tempPath() + "/quillo-bench-100-XXXXXX");
    QTemporaryDir large(QDir::tempPath() + "/quillo-bench-100000-XXXXXX");
    // Stops at the first file it cannot create. Six digits keep the names equally long in both
    // folders, up to IMG_099999.JPG in the large one.
    const auto fill = [](const QString& folder, int count) {
        for (int i = 0; i < count; ++i) {
            QFile file(folder + QStringLiteral("/IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0')));
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        return true;
    };
    if (!fill(small.path(), 100) || !fill(large.path(), 100'000)) {
        std::fprintf(stderr, "cannot make the folders\n");
        return 1;
    }
    std::vector<double> inSmall, inLarge;
    // One round more than asked for, because round 0 is thrown away; the medians still rest on the
    // full number of runs.
    for (int i = 0; i < runs + 1; ++i) {
        QDir::setCurrent(small.path());
        const double a = timeOnce(QUILLO_STARTUP_PROGRAM);
        QDir::setCurrent(large.path());
        const double b = timeOnce(QUILLO_STARTUP_PROGRAM);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a start-up program failed\n");
            return 1;
        }
        if (i == 0)
            continue; // warms the caches of both folders
        inSmall.push_back(a);
        inLarge.push_back(b);
    }
    // The temporary folders are deleted when main returns, so the process first moves to one that
    // stays.
    QDir::setCurrent(QDir::tempPath());
    const double s100 = median(inSmall), s100k = median(inLarge);
    std::printf("quillo in a folder of 100 files:     median %.1f ms\n", s100);
    std::printf("quillo in a folder of 100,000 files: median %.1f ms\n", s100k);
    std::printf("ratio %.2f (target <= 1.2)\n", s100k / s100);

    // 10,000 JPEGs with a sidecar each (stars, as darktable writes them beside the picture) against
    // the same folder without: the marks are read on workers, so the first paint does not wait.
    QTemporaryDir plain(QDir::tempPath() + "/quillo-bench-nosidecars-XXXXXX");
    QTemporaryDir marked(QDir::tempPath() + "/quillo-bench-sidecars-XXXXXX");
    const QByteArray sidecar =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
        "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"3\"/>"
        "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
    // The sidecar name is the full picture name plus the suffix, as in IMG_00042.JPG.xmp. With
    // sidecars false the condition stops before the open, so no such file is created; with it
    // true, a short write counts as a failure too.
    const auto fillMarked = [&](const QString& folder, bool sidecars) {
        for (int i = 0; i < 10'000; ++i) {
            const QString name = folder + QStringLiteral("/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
            QFile file(name);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            QFile xmp(name + QStringLiteral(".xmp"));
            if (sidecars && (!xmp.open(QIODevice::WriteOnly) || xmp.write(sidecar) != sidecar.size()))
                return false;
        }
        return true;
    };
    if (!fillMarked(plain.path(), false) || !fillMarked(marked.path(), true)) {
        std::fprintf(stderr, "cannot make the folders\n");
        return 1;
    }
    std::vector<double> withoutSidecars, withSidecars;
    for (int i = 0; i < runs + 1; ++i) {
        QDir::setCurrent(plain.path());
        const double a = timeOnce(QUILLO_STARTUP_PROGRAM);
        QDir::setCurrent(marked.path());
        const double b = timeOnce(QUILLO_STARTUP_PROGRAM);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a start-up program failed\n");
            return 1;
        }
        if (i == 0)
            continue;
        withoutSidecars.push_back(a);
        withSidecars.push_back(b);
    }
    QDir::setCurrent(QDir::tempPath());
    const double bare = median(withoutSidecars), sidecars = median(withSidecars);
    std::printf("quillo in 10,000 JPEGs without sidecars: median %.1f ms\n", bare);
    std::printf("quillo in 10,000 JPEGs with sidecars:    median %.1f ms\n", sidecars);
    std::printf("ratio %.2f (target <= 1.2)\n", sidecars / bare);
    return 0;
}
