/*
 * Adapts the main window to the calls the full view makes on its host, and opens that view. Each
 * host method reads or changes state held by TfmMain, its FileListBox or the store, so the host
 * keeps nothing but a reference to the form. An action that can move the selection runs on the
 * form first, and the row then selected is read back for the view to show. The TfmMain methods at
 * the end make the view, its picture source and the host together on the first opening, and reuse
 * them afterwards. FFullViewHost is therefore set only once OpenFullView has run.
 */
#include "app/main_fullview.h"

#include "anigif/Anigif.h"
#include "app/main.h"
#include "fullview/compareview.h"
#include "fullview/fullview.h"
#include "fullview/pipelinesource.h"
#include "marks/filter.h"
#include "marks/marks.h"
#include "platform/filelist.h"
#include "platform/pictureview.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "store/storeerror.h"

#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>

namespace quillo {

// The form is the QObject parent as well as the reference, so Qt deletes the host along with it.
MainFullViewHost::MainFullViewHost(TfmMain& form) : QObject(&form), FForm(form) {}

int MainFullViewHost::fileCount() const {
    return FForm.FileListBox->count();
}

// An index outside the list gives an empty path, not an error. The slash is added only where the
// folder lacks one: "/" and "a.jpg" give "/a.jpg", and "/p" gives "/p/a.jpg".
QString MainFullViewHost::filePath(int index) const {
    const QStringList& names = FForm.FileListBox->Items();
    if (index < 0 || index >= names.size())
        return {};
    const QString& folder = FForm.FileListBox->Directory();
    return folder.endsWith(QLatin1Char('/')) ? folder + names.at(index) : folder + '/' + names.at(index);
}

int MainFullViewHost::currentIndex() const {
    return FForm.FileListBox->ItemIndex();
}

void MainFullViewHost::setCurrentIndex(int index) {
    // Selecting does not preview: the main window's preview catches up when the view closes.
    FForm.FileListBox->setItemIndex(index);
}

// Only Copied and Moved set an outcome; otherwise the one a new SendFeedback starts with stands. A
// message is passed on only when the destination is undefined or nothing is selected, so a
// declined send returns without one.
fullview::SendFeedback MainFullViewHost::send(int index, int destination) {
    const SendReport report = FForm.sendFileTo(index, destination);
    fullview::SendFeedback feedback;
    feedback.target = report.target;
    feedback.companions = report.companions;
    switch (report.result) {
    case SendReport::Result::Undefined:
    case SendReport::Result::NothingSelected:
        feedback.message = report.message;
        break;
    case SendReport::Result::Declined:
        break;
    case SendReport::Result::Copied:
        feedback.outcome = fullview::SendFeedback::Outcome::Copied;
        break;
    case SendReport::Result::Moved:
        feedback.outcome = fullview::SendFeedback::Outcome::Moved;
        break;
    }
    return feedback;
}

namespace {

// An undo's, a redo's or a trash's outcome for the view's band, and the file the main list then
// has selected (a restored file, or the next one).
fullview::Feedback feedbackOf(const ActionOutcome& outcome, const TfmMain& form) {
    fullview::Feedback feedback;
    feedback.message = outcome.message;
    switch (outcome.result) {
    case ActionOutcome::Result::Nothing:
    case ActionOutcome::Result::Done:
        // "Nothing to undo." is said too, but not as a failure.
        feedback.outcome = fullview::Feedback::Outcome::Done;
        break;
    case ActionOutcome::Result::Refused:
        feedback.outcome = fullview::Feedback::Outcome::Failed;
        break;
    }
    // Read here, after the action: callers pass the action's result as an argument, so it has
    // already run and any change of selection is in the list.
    feedback.showIndex = form.FileListBox->ItemIndex();
    return feedback;
}

} // namespace

fullview::Feedback MainFullViewHost::undo() {
    return feedbackOf(FForm.undoLast(), FForm);
}

fullview::Feedback MainFullViewHost::redo() {
    return feedbackOf(FForm.redoLast(), FForm);
}

// trashSelected takes no index and works on the list's selection, so the row has to be selected
// first.
fullview::Feedback MainFullViewHost::trash(int index) {
    FForm.FileListBox->setItemIndex(index);
    return feedbackOf(FForm.trashSelected(), FForm);
}

fullview::Feedback MainFullViewHost::markFile(int index, const fullview::MarkRequest& request) {
    using Kind = fullview::MarkRequest::Kind;
    // Any kind other than Reject or Label is taken as stars, so a new kind needs its own branch
    // here.
    const marks::MarkChange change = request.kind == Kind::Reject ? marks::MarkChange::toggleReject()
                                     : request.kind == Kind::Label
                                         ? marks::MarkChange::toggleLabel(request.label)
                                         : marks::MarkChange::stars(request.stars);
    return feedbackOf(FForm.markFile(index, change), FForm);
}

// Turns a key into the matching request and leaves the change to markFile. The colour keys become
// digits from 6 up by their distance from Red, and the rest count from Stars0, so both runs must
// stay consecutive in MarkKey. A key added elsewhere in the enum would fall into the default
// branch and be read as stars.
fullview::Feedback MainFullViewHost::mark(int index, fullview::MarkKey key) {
    using fullview::MarkKey;
    switch (key) {
    case MarkKey::Reject:
        return markFile(index, fullview::MarkRequest::reject());
    case MarkKey::Red:
    case MarkKey::Yellow:
    case MarkKey::Green:
    case MarkKey::Blue:
        return markFile(index, fullview::MarkRequest::ofDigit(6 + int(key) - int(MarkKey::Red)));
    default:
        return markFile(index, fullview::MarkRequest::ofDigit(int(key) - int(MarkKey::Stars0)));
    }
}

fullview::Feedback MainFullViewHost::rejectOthers(const QList<int>& rejectIndices, int keepIndex) {
    return feedbackOf(FForm.rejectOthers(keepIndex, rejectIndices), FForm);
}

// A negative index leaves the selection alone, and atLeast of 0 or less puts back the default
// filter. The row is selected before the filter changes, and the index reported is read
// afterwards, since the rows may then differ.
fullview::Feedback MainFullViewHost::filterStars(int atLeast, int index) {
    if (index >= 0)
        FForm.FileListBox->setItemIndex(index);
    FForm.setMarksFilter(atLeast > 0 ? marks::Filter::atLeast(atLeast) : marks::Filter());
    fullview::Feedback feedback;
    feedback.outcome = fullview::Feedback::Outcome::Done;
    feedback.message = FForm.filterCountText();
    feedback.showIndex = FForm.FileListBox->ItemIndex();
    return feedback;
}

// Empty both for an index without a path and for a file with neither rating nor label.
QString MainFullViewHost::marksText(int index) const {
    const QString path = FForm.FileListBox->FilePath(index);
    if (path.isEmpty())
        return {};
    const marks::Marks marks = FForm.marksOfName(QFileInfo(path).fileName());
    return marks.rating == 0 && marks.label.isEmpty() ? QString() : marks::marksText(marks);
}

QString MainFullViewHost::filterText() const {
    return FForm.marksFilter().kind() == marks::Filter::Kind::All ? QString() : FForm.filterCountText();
}

// The store is read at each call, so captions changed there show the next time the view asks.
// Value names count from 1 to 10 while the slots count from 0, and any action other than 0 means
// copy.
fullview::DestinationPage MainFullViewHost::page() const {
    fullview::DestinationPage page;
    page.name = FForm.cbFolder->currentText();
    const store::RegIniFile ini;
    for (int n = 1; n <= 10; ++n) {
        fullview::DestinationSlot& slot = page.destinations[std::size_t(n - 1)];
        slot.caption = ini.ReadString(FForm.PageKey, store::ValueName(store::kButtom, n), QString());
        slot.copy = ini.ReadInteger(FForm.PageKey, store::ValueName(store::kAction, n),
                                    store::kSortDefaultAction) != 0;
    }
    return page;
}

void MainFullViewHost::nextPage(int delta) {
    QComboBox& pages = *FForm.cbFolder;
    const int count = pages.count();
    if (count == 0)
        return;
    // A name being typed is no item: the next page is then the first.
    const int current = pages.findText(pages.currentText(), Qt::MatchFixedString);
    // C++ keeps the sign of a remainder, hence the second step: with 5 pages, going back from 0
    // gives -1 % 5 = -1, then (-1 + 5) % 5 = 4. Going on from 4 gives 0.
    const int next = current < 0 ? 0 : ((current + delta) % count + count) % count;
    pages.setCurrentIndex(next);
    // An index already current changes no text; the captions follow the selector either way.
    FForm.cbFolderChange();
}

// Values never written read as 0, so a missing width or height gives a null rectangle, meaning no
// window is kept. Left and top are not checked.
QRect MainFullViewHost::windowedGeometry() const {
    const store::RegIniFile ini;
    const QString key = store::BaseKey();
    const QRect kept(ini.ReadInteger(key, QLatin1String(kFullViewLeft), 0),
                     ini.ReadInteger(key, QLatin1String(kFullViewTop), 0),
                     ini.ReadInteger(key, QLatin1String(kFullViewWidth), 0),
                     ini.ReadInteger(key, QLatin1String(kFullViewHeight), 0));
    return kept.width() > 0 && kept.height() > 0 ? kept : QRect();
}

void MainFullViewHost::setWindowedGeometry(const QRect& geometry) {
    if (geometry == windowedGeometry())
        return;
    store::RegIniFile ini;
    const QString key = store::BaseKey();
    ini.WriteInteger(key, QLatin1String(kFullViewLeft), geometry.left());
    ini.WriteInteger(key, QLatin1String(kFullViewTop), geometry.top());
    ini.WriteInteger(key, QLatin1String(kFullViewWidth), geometry.width());
    ini.WriteInteger(key, QLatin1String(kFullViewHeight), geometry.height());
}

fullview::OverlayToggles MainFullViewHost::overlayToggles() const {
    const store::RegIniFile ini;
    const QString key = store::BaseKey();
    fullview::OverlayToggles toggles;
    toggles.peaking = ini.ReadInteger(key, QLatin1String(kFullViewPeaking), 0) != 0;
    toggles.clipping = ini.ReadInteger(key, QLatin1String(kFullViewClipping), 0) != 0;
    toggles.histogram = ini.ReadInteger(key, QLatin1String(kFullViewHistogram), 0) != 0;
    return toggles;
}

// Writes only the switches that differ from the store: turning peaking on with the others
// unchanged writes one value. The stored state is read before the first write.
void MainFullViewHost::setOverlayToggles(const fullview::OverlayToggles& toggles) {
    const fullview::OverlayToggles stored = overlayToggles();
    store::RegIniFile ini;
    const QString key = store::BaseKey();
    const auto write = [&](const char* name, bool now, bool before) {
        if (now != before)
            ini.WriteInteger(key, QLatin1String(name), now ? 1 : 0);
    };
    write(kFullViewPeaking, toggles.peaking, stored.peaking);
    write(kFullViewClipping, toggles.clipping, stored.clipping);
    write(kFullViewHistogram, toggles.histogram, stored.histogram);
}

QString MainFullViewHost::peakingColor() const {
    try {
        return store::RegIniFile().ReadString(store::BaseKey(), QLatin1String(kPeakingColor), QString());
    } catch (const store::StoreError&) {
        return {}; // not a string: the view takes its own colour
    }
}

// The timer has the form as its context and the lambda holds the form, not the host, so the call
// is dropped if the form goes first.
void MainFullViewHost::fullViewClosed() {
    FForm.activateWindow();
    FForm.FileListBox->setFocus();
    FForm.FileListBox->scrollTo(FForm.FileListBox->currentIndex());
    // The view is still on screen while it closes: the preview catches up once it is gone.
    QTimer::singleShot(0, &FForm, [form = &FForm] { form->FileListBoxClick(); });
}

// Image1, AniGif and ScrollBox1 must exist by now. The filter sits on the scroll area's viewport
// because that is the widget mouse events reach.
void TfmMain::SetUpFullView() {
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F11), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] { OpenFullView(); });
    for (QObject* watched : std::initializer_list<QObject*>{Image1, AniGif, ScrollBox1->viewport()})
        watched->installEventFilter(this);
}

// Returns true when the event opened the view and is used up, false to let it go on as usual.
bool TfmMain::FullViewTrigger(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && watched == FileListBox) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Must come before openCompare, which dereferences the view and host made here. The
            // keypad's Enter carries KeypadModifier, so that bit is masked out before the test;
            // Ctrl+Shift+Enter does not match and opens the full view alone.
            OpenFullView();
            // Ctrl+Enter: straight on to the compare view, on the burst of the file selected.
            if ((keyEvent->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier)
                fullview::openCompare(*FFullView, *static_cast<MainFullViewHost*>(FFullViewHost),
                                      FileListBox->ItemIndex());
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == Image1 || watched == AniGif || watched == ScrollBox1->viewport())) {
        OpenFullView();
        return true;
    }
    return false;
}

// The view is kept after it closes, so a pointer that is set does not mean it is on screen.
bool TfmMain::FullViewOpen() const {
    return FFullView && FFullView->isVisible();
}

void TfmMain::OpenFullView() {
    if (!FFullView) {
        // Source and host come first because the view's constructor takes references to both. The
        // connections below are inside this branch too: made at every opening, they would pile up
        // and run several times per signal.
        FFullViewSource = new fullview::PipelineSource(this);
        auto* host = new MainFullViewHost(*this);
        FFullViewHost = host;
        FFullView = new fullview::FullView(*host, *FFullViewSource, this);
        // The list read again in the background, or another folder: the view keeps to its file.
        connect(FileListBox, &platform::FileListBox::Updated, FFullView, [this] {
            if (FullViewOpen())
                FFullView->listChanged();
        });
        connect(FileListBox, &platform::FileListBox::DirectoryChanged, FFullView, [this] {
            // Cleared even while the view is hidden, so that pictures of the old folder do not
            // wait for the next opening.
            FFullViewSource->clear();
            if (FullViewOpen())
                FFullView->folderChanged();
        });
    }
    FFullView->open(screen());
}

} // namespace quillo
