/*
 * Turns the program's arguments into a StartRequest and applies that request to the main window.
 * parseCommandLine returns its outcome as a value, errors included, and neither prints nor exits,
 * so the caller acts on the kind. asksForTextOnly and runsWithoutWindow scan the raw arguments
 * without a parser, for a caller that must know first whether it needs a display. They share the
 * option-name constants with the parser, so a renamed option stays in step.
 */
#include "app/commandline.h"

#include "app/main.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "platform/messages.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#ifndef QUILLO_VERSION
#error "QUILLO_VERSION must name the program's version"
#endif

namespace quillo {

namespace {

const QStringList kHelpNames = {QStringLiteral("h"), QStringLiteral("help")};
const QStringList kVersionNames = {QStringLiteral("v"), QStringLiteral("version")};
const QString kBurstsName = QStringLiteral("bursts");

StartRequest textRequest(StartRequest::Kind kind, const QString& text) {
    StartRequest request;
    request.kind = kind;
    request.text = text;
    return request;
}

} // namespace

StartRequest parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Sort pictures by hand: look at each one and send it with a digit key or a click\n"
                       "to one of ten destination folders under a numbered name."));
    const QCommandLineOption help(kHelpNames, QStringLiteral("Print this help and exit."));
    const QCommandLineOption version(kVersionNames, QStringLiteral("Print the version and exit."));
    const QCommandLineOption bursts(
        kBurstsName,
        QStringLiteral("Print each picture of FOLDER with its burst, its sharpness and "
                       "the burst's sharpest frame, and exit."),
        QStringLiteral("FOLDER"));
    parser.addOption(help);
    parser.addOption(version);
    parser.addOption(bursts);
    parser.addPositionalArgument(
        QStringLiteral("FOLDER|FILE"),
        QStringLiteral("A folder to open, or a picture to open in its folder, selected and shown.\n"
                       "Without one, Quillo opens in the current folder."),
        QStringLiteral("[FOLDER | FILE]"));

    const QString usage = QStringLiteral("Try 'quillo --help' for more.");
    // parse(), unlike process(), neither prints nor exits, so the error can go back to the caller.
    // It comes before the option tests: an unknown option beside --help gives the error, not the
    // help.
    if (!parser.parse(arguments))
        return textRequest(StartRequest::Kind::Error, parser.errorText() + QLatin1Char('\n') + usage);
    if (parser.isSet(help)) {
        // The parser names the program after the path it was started by; the help names it
        // after the command a user types.
        QString text = parser.helpText();
        const qsizetype end = text.indexOf(QLatin1Char('\n'));
        text.replace(0, end, QStringLiteral("Usage: quillo [options] [FOLDER | FILE]"));
        return textRequest(StartRequest::Kind::Help, text);
    }
    // QUILLO_VERSION has to expand to a string literal, since it is joined to its neighbours at
    // compile time.
    if (parser.isSet(version))
        return textRequest(StartRequest::Kind::Version, QStringLiteral("Quillo " QUILLO_VERSION "\n"));

    const QStringList paths = parser.positionalArguments();
    if (parser.isSet(bursts)) {
        if (!paths.isEmpty())
            return textRequest(StartRequest::Kind::Error,
                               QStringLiteral("--bursts takes one folder and nothing else.\n") + usage);
        // A relative path is joined to the current folder, and ".." is removed by text, before
        // links are followed: in /photos, "a/../b" gives /photos/b even where a is a link.
        const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(parser.value(bursts))));
        if (!info.isDir())
            return textRequest(StartRequest::Kind::Error,
                               QStringLiteral("There is no folder %1.").arg(info.absoluteFilePath()));
        StartRequest request;
        request.kind = StartRequest::Kind::Bursts;
        // canonicalFilePath returns an empty string for a path that does not exist, so it comes
        // after the isDir test.
        request.folder = info.canonicalFilePath();
        return request;
    }
    if (paths.size() > 1)
        return textRequest(StartRequest::Kind::Error,
                           QStringLiteral("Give one folder or one picture, not %1.\n").arg(paths.size()) +
                               usage);

    StartRequest request;
    if (paths.isEmpty())
        return request;
    const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(paths.first())));
    // Folders by their real path, as the process's current folder reports them; a file keeps
    // its own name, which may be a link, inside its folder's real path.
    if (info.isDir()) {
        request.folder = info.canonicalFilePath();
    } else if (info.exists()) {
        // With /photos/cur a link to /photos/trip, the argument /photos/cur/a.jpg gives the folder
        // /photos/trip and the file /photos/trip/a.jpg.
        request.folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        request.file = request.folder + QLatin1Char('/') + info.fileName();
    } else {
        // The kind stays Start and the folder empty, so this is a warning and not an error.
        // exists() follows links, so a link whose target is gone ends up here too.
        request.text =
            QStringLiteral("There is no folder or file %1.\nQuillo opens in the current folder instead.")
                .arg(info.absoluteFilePath());
    }
    return request;
}

bool asksForTextOnly(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            return false;
        // One-letter names take one dash and longer ones two: "h" is compared as "-h", "help" as
        // "--help".
        for (const QStringList* names : {&kHelpNames, &kVersionNames})
            for (const QString& name : *names)
                if (argument == (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name)
                    return true;
    }
    return false;
}

bool runsWithoutWindow(const QStringList& arguments) {
    if (asksForTextOnly(arguments))
        return true;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            return false;
        // Matches "--bursts FOLDER" and "--bursts=FOLDER"; the "=" keeps a longer option name with
        // the same start from matching.
        if (argument == QLatin1String("--") + kBurstsName ||
            argument.startsWith(QLatin1String("--") + kBurstsName + '='))
            return true;
    }
    return false;
}

void openStartRequest(TfmMain& fmMain, const StartRequest& request) {
    if (!request.text.isEmpty())
        fmMain.messages().ShowMessage(request.text);
    // A file takes precedence, and its folder is then not opened separately. The folder comparison
    // is plain text, so it depends on parseCommandLine storing the folder by its real path.
    if (!request.file.isEmpty())
        fmMain.SelectFile(request.file);
    else if (!request.folder.isEmpty() && request.folder != fmMain.DirectoryListBox1->Directory())
        fmMain.OpenFolder(request.folder);
}

} // namespace quillo
