// Marks in the main window: the one entry for every mark, its journal step, the folder's marks
// read on workers, the rows' stars and chips, and the filter.
#include "app/main.h"
#include "fullview/fullview.h"
#include "journal/journal.h"
#include "journal/rewrite.h"
#include "marks/filter.h"
#include "marks/markfiles.h"
#include "marks/scan.h"
#include "marks/sidecars.h"
#include "platform/filelist.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QLabel>
#include <QSignalBlocker>

namespace quillo {

namespace {

QString nameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

// The chip of a colour label; another program's own label gets a grey one.
QColor chipOf(const QString& label) {
    if (label.isEmpty())
        return {};
    if (label == QLatin1String("Red"))
        return QColor(220, 50, 47);
    if (label == QLatin1String("Yellow"))
        return QColor(230, 190, 0);
    if (label == QLatin1String("Green"))
        return QColor(60, 170, 60);
    if (label == QLatin1String("Blue"))
        return QColor(50, 110, 220);
    return QColor(150, 150, 150);
}

// The choices of the filter control, in its order.
QList<marks::Filter> filterChoices() {
    QList<marks::Filter> choices{marks::Filter()};
    for (int stars = 1; stars <= 5; ++stars)
        choices << marks::Filter::atLeast(stars);
    choices << marks::Filter::unrated() << marks::Filter::rejected() << marks::Filter::notRejected();
    for (const char* label : {"Red", "Yellow", "Green", "Blue"})
        choices << marks::Filter::label(QLatin1String(label));
    return choices;
}

QString choiceText(const marks::Filter& filter) {
    return filter.kind() == marks::Filter::Kind::All ? QStringLiteral("All files") : filter.shortName();
}

} // namespace

class TfmMain::MarksState : public QObject {
public:
    using QObject::QObject;
    QHash<QString, marks::Marks> byName; // the listed files' marks, by name
    marks::Filter filter;
    QList<marks::Filter> choices = filterChoices();
    QFutureWatcher<marks::MarksByPath>* scan = nullptr;
    bool scanning = false; // until the last batch of the scan has arrived
};

void TfmMain::SetUpMarks() {
    FMarks = new MarksState(this);
    cbMarks = new QComboBox(this);
    cbMarks->setObjectName(QStringLiteral("cbMarks"));
    cbMarks->setGeometry(392, 360, 104, 17);
    cbMarks->setFocusPolicy(Qt::ClickFocus);
    cbMarks->setToolTip(
        QStringLiteral("Which files the list shows (Ctrl+Shift+1 … 5: at least that many stars, "
                       "Ctrl+Shift+0: all)"));
    for (const marks::Filter& filter : FMarks->choices)
        cbMarks->addItem(choiceText(filter));
    connect(cbMarks, &QComboBox::activated, this, [this](int index) {
        setMarksFilter(FMarks->choices.value(index));
        focusFileList();
    });
    lbPosition->setGeometry(500, 361, 89, 15);

    FileListBox->setRowMarks([this](const QString& name) {
        const auto found = FMarks->byName.constFind(name);
        if (found == FMarks->byName.constEnd())
            return platform::RowMarks{};
        return platform::RowMarks{std::max(0, found->rating), chipOf(found->label), found->rejected()};
    });
    connect(FileListBox, &platform::FileListBox::DirectoryChanged, this, [this] { FMarks->byName.clear(); });
    connect(FileListBox, &platform::FileListBox::Opened, this, [this] { scanFolderMarks(); });
    connect(FileListBox, &platform::FileListBox::Updated, this, [this] { scanFolderMarks(); });
}

const marks::Filter& TfmMain::marksFilter() const {
    return FMarks->filter;
}

marks::Marks TfmMain::marksOfName(const QString& name) const {
    return FMarks->byName.value(name);
}

bool TfmMain::marksScanning() const {
    return FMarks->scanning;
}

QString TfmMain::filterCountText() const {
    return FMarks->filter.countText(FileListBox->count(), FileListBox->AllItems().size());
}

void TfmMain::scanFolderMarks() {
    if (FMarks->scan) {
        // An older folder's (or listing's) marks: not wanted any more.
        FMarks->scan->disconnect(this);
        FMarks->scan->cancel();
        FMarks->scan->deleteLater();
        FMarks->scan = nullptr;
        FMarks->scanning = false;
    }
    const QStringList& names = FileListBox->AllItems();
    if (names.isEmpty())
        return;
    const QString folder = FileListBox->Directory().endsWith(QLatin1Char('/'))
                               ? FileListBox->Directory()
                               : FileListBox->Directory() + QLatin1Char('/');
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths << folder + name;
    auto* watcher = new QFutureWatcher<marks::MarksByPath>(this);
    FMarks->scan = watcher;
    connect(watcher, &QFutureWatcherBase::resultReadyAt, this,
            [this, watcher](int index) { marksArrived(watcher->resultAt(index)); });
    FMarks->scanning = true;
    connect(watcher, &QFutureWatcherBase::finished, this, [this] {
        FMarks->scanning = false;
        if (FMarks->filter.kind() != marks::Filter::Kind::All && !FFailureShown)
            setStatusText(filterCountText());
    });
    watcher->setFuture(marks::scanMarks(paths));
}

void TfmMain::marksArrived(const QHash<QString, marks::Marks>& batch) {
    for (auto it = batch.begin(); it != batch.end(); ++it)
        FMarks->byName.insert(nameOf(it.key()), it.value());
    if (FileListBox->filtering())
        FileListBox->refilter();
    else
        FileListBox->viewport()->update();
    updateViews();
}

void TfmMain::updateViews() {
    // The full view's band and the compare view's captions (a view of the same window) say the marks.
    if (!FFullView)
        return;
    FFullView->update();
    for (QWidget* view : FFullView->findChildren<QWidget*>())
        view->update();
}

void TfmMain::setMarksFilter(const marks::Filter& filter) {
    FMarks->filter = filter;
    {
        const QSignalBlocker quiet(cbMarks);
        cbMarks->setCurrentIndex(int(FMarks->choices.indexOf(filter)));
    }
    if (filter.kind() == marks::Filter::Kind::All)
        FileListBox->setShownFilter({});
    else
        FileListBox->setShownFilter(
            [this](const QString& name) { return FMarks->filter.matches(FMarks->byName.value(name)); });
    refreshPosition();
    setStatusText(filterCountText());
    updateViews();
}

namespace {

// Every mark of a step is one journal operation per file it rewrote.
QList<journal::Operation> operationsOf(const journal::Journal& journal, const marks::MarkOutcome& outcome) {
    QList<journal::Operation> operations;
    for (const marks::RewrittenFile& file : outcome.files)
        operations << journal::rewriteOperation(journal, file.path, file.before, file.after);
    return operations;
}

// A mark's step keeps its picture's folder and what it did ("IMG_0042.JPG: ★★★") where a send
// keeps its destination's naming: the history window says it so.
journal::Naming markNaming(const QString& picture, const QString& said) {
    journal::Naming naming;
    naming.folder = QFileInfo(picture).absolutePath();
    naming.prefix = said;
    return naming;
}

} // namespace

ActionOutcome TfmMain::markFile(int index, const marks::MarkChange& change) {
    const QString path = FileListBox->FilePath(index);
    if (path.isEmpty()) {
        setStatusText(QStringLiteral("No file is selected."));
        return {ActionOutcome::Result::Nothing, QStringLiteral("No file is selected.")};
    }
    clearFailure();
    if (FileListBox->ItemIndex() != index) {
        // Another view's file: the main list and its preview go to it, as a send's would.
        FileListBox->setItemIndex(index);
        FileListBoxClick();
    }
    // No mark unjournalled: the journal is opened first.
    journal::Journal& history = journal();
    const marks::MarkOutcome outcome = marks::writeMarks(path, change);
    QString said = marks::markStatus(nameOf(path), outcome.after);
    if (!outcome.files.isEmpty()) {
        QList<journal::Operation> operations;
        try {
            operations = operationsOf(history, outcome);
            history.record(operations, markNaming(path, said));
        } catch (const std::exception& error) {
            throw journal::JournalError(
                QStringLiteral("%1 is marked, but the mark could not be written to the history, so it cannot "
                               "be undone: %2")
                    .arg(said, QString::fromUtf8(error.what()))
                    .toStdString());
        }
        qCDebug(lcSend).noquote() << said << "in" << outcome.files.first().path;
    }
    // A RAW+JPEG pair is marked as one: both rows say so (found among the listed names, which
    // costs nothing beside a second read of a large folder).
    const QString name = nameOf(path);
    FMarks->byName.insert(name, outcome.after);
    const QString stem = name.section(QLatin1Char('.'), 0, 0).toCaseFolded() + QLatin1Char('.');
    for (const QString& other : FileListBox->AllItems())
        if (other != name && other.toCaseFolded().startsWith(stem) &&
            ((marks::isRawName(name) && marks::isPairName(other)) ||
             (marks::isPairName(name) && marks::isRawName(other))))
            FMarks->byName.insert(other, outcome.after);
    if (FileListBox->filtering()) {
        // The file may leave what is shown: the next shown one is selected, as after a send.
        FileListBox->refilter();
        said += QStringLiteral(" · ") + filterCountText();
    }
    FileListBox->viewport()->update();
    setStatusText(said);
    refreshPosition();
    return {outcome.files.isEmpty() ? ActionOutcome::Result::Nothing : ActionOutcome::Result::Done, said};
}

ActionOutcome TfmMain::rejectOthers(int keep, const QList<int>& others) {
    QStringList paths;
    for (const int index : others)
        if (const QString path = FileListBox->FilePath(index); !path.isEmpty() && index != keep)
            paths << path;
    const QString kept = FileListBox->FilePath(keep);
    journal::Journal& history = journal();
    QList<journal::Operation> operations;
    QString said = QStringLiteral("%1 kept, the %2 others rejected").arg(nameOf(kept)).arg(paths.size());
    const auto record = [&] {
        if (operations.isEmpty())
            return;
        history.record(operations, markNaming(kept, said));
    };
    try {
        // The frame kept is no reject.
        if (!kept.isEmpty() && marks::readMarks(kept).rejected()) {
            const marks::MarkOutcome outcome = marks::writeMarks(kept, marks::MarkChange::toggleReject());
            operations += operationsOf(history, outcome);
            FMarks->byName.insert(nameOf(kept), outcome.after);
        }
        for (const QString& path : paths) {
            // Already rejected stays so (the reject key toggles).
            if (marks::readMarks(path).rejected())
                continue;
            const marks::MarkOutcome outcome = marks::writeMarks(path, marks::MarkChange::toggleReject());
            operations += operationsOf(history, outcome);
            FMarks->byName.insert(nameOf(path), outcome.after);
        }
    } catch (...) {
        // What was marked before the failure is still one step that Ctrl+Z takes back.
        record();
        throw;
    }
    record();
    if (FileListBox->filtering())
        FileListBox->refilter();
    const int at = FileListBox->rowOf(nameOf(kept));
    if (at >= 0)
        FileListBox->setItemIndex(at);
    FileListBox->viewport()->update();
    setStatusText(said);
    return {operations.isEmpty() ? ActionOutcome::Result::Nothing : ActionOutcome::Result::Done, said};
}

} // namespace quillo
