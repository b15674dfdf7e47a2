/*
 * Lays out the dialog at fixed coordinates and carries the six values of one destination between
 * the store and the controls. DefineButton remembers the number, fills the controls, waits in
 * RunModal and then reports through OnCaptionsChanged. While it waits, Ok leads through bOkPressed
 * to bOkClick, which writes the values back under the same number and PageKey. PageKey must
 * therefore name the right page before DefineButton is called and stay unchanged until the dialog
 * closes. RunModal, OD and the message boxes can be swapped without touching this flow.
 */
#include "dialogs/action.h"

#include "platform/messages.h"
#include "platform/radiogroup.h"
#include "platform/spinedit.h"
#include "store/layout.h"
#include "store/reginifile.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>

namespace quillo {

namespace {

// A separating line along the top edge of its area, drawn sunken.
class TopLine : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // A dark row with a light row right below it gives the sunken look. Both end points belong to
    // a line, hence width() - 1 for the last column.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawLine(0, 0, width() - 1, 0);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(0, 1, width() - 1, 1);
    }
};

// The extra arguments go before the parent, so T needs a constructor that takes its parent last.
// The parent owns the widget and the place is relative to it: eButtom at 8,16 inside a group at
// 8,8 sits at 16,24 in the dialog.
template <typename T, typename... Args>
T* make(QWidget* parent, const char* name, QRect place, Args&&... args) {
    auto* widget = new T(std::forward<Args>(args)..., parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(place);
    return widget;
}

// A popup, such as the field's own context menu, also takes the focus while the user is still
// editing, so it is left out as well.
bool leavesForAnotherControl(const QFocusEvent* event) {
    // Leaving the field for another control counts; the window losing the focus does not.
    return event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason;
}

} // namespace

TfmAction::TfmAction(QWidget* parent)
    : QDialog(parent), PageKey(store::BaseKey()), FMessages(&platform::realMessages()) {
    setObjectName(QStringLiteral("fmAction"));
    setWindowTitle(QStringLiteral("Action"));
    setFixedSize(369, 225);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    gbButtomName = make<QGroupBox>(this, "gbButtomName", {8, 8, 161, 49}, QStringLiteral("Buttom name"));
    eButtom = make<QLineEdit>(gbButtomName, "eButtom", {8, 16, 145, 21});

    rgAction = make<platform::RadioGroup>(this, "rgAction", {176, 8, 185, 49},
                                          QStringLiteral("When I click the button"));
    rgAction->setColumns(2);
    rgAction->setItems({QStringLiteral("Move the file"), QStringLiteral("Copy the file")});

    gbCopyMove = make<QGroupBox>(this, "gbCopyMove", {8, 64, 353, 49}, QStringLiteral("Copy/move to..."));
    eDest = make<QLineEdit>(gbCopyMove, "eDest", {8, 16, 265, 21});
    eDest->setText(DefaultDest());
    // Lets eventFilter see the field lose the focus without a QLineEdit subclass.
    eDest->installEventFilter(this);
    bBrowse = make<QPushButton>(gbCopyMove, "bBrowse", {280, 16, 59, 21}, QStringLiteral("Browse"));

    gbWithName = make<QGroupBox>(this, "gbWithName", {8, 120, 145, 49}, QStringLiteral("with the name of"));
    eName = make<QLineEdit>(gbWithName, "eName", {8, 16, 121, 21});

    gbDigit = make<QGroupBox>(this, "gbDigit", {160, 120, 97, 49}, QStringLiteral("Number of digit"));
    seDigit = make<platform::SpinEdit>(gbDigit, "seDigit", {8, 16, 81, 22});
    seDigit->setRange(0, 10);
    seDigit->setValue(2);

    gbStart = make<QGroupBox>(this, "gbStart", {264, 120, 97, 49}, QStringLiteral("Start at"));
    seStart = make<platform::SpinEdit>(gbStart, "seStart", {8, 16, 81, 22});
    seStart->setRange(0, 9999999);
    seStart->setValue(1);

    Bevel1 = make<TopLine>(this, "Bevel1", {0, 176, 361, 9});

    bOk = make<QPushButton>(this, "bOk", {184, 192, 75, 25}, QStringLiteral("&Ok"));
    bOk->setDefault(true);
    bCancel = make<QPushButton>(this, "bCancel", {272, 192, 75, 25}, QStringLiteral("&Cancel"));

    // The controls in the order Tab visits them. setTabOrder links two neighbours at a time, so
    // the loop starts at the second entry.
    QWidget* order[] = {
        eButtom, rgAction->button(0), rgAction->button(1), eDest, bBrowse, eName, seDigit, seStart, bOk,
        bCancel};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Goes to bOkPressed because bOkClick only stores and does not close the dialog. Cancel
    // rejects directly, so nothing is written.
    connect(bOk, &QPushButton::clicked, this, &TfmAction::bOkPressed);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bBrowse, &QPushButton::clicked, this, &TfmAction::bBrowseClick);

    RunModal = [this] { return exec(); };
    OD = [this](const QString& title, const QString& startFolder) {
        return QFileDialog::getExistingDirectory(this, title, startFolder);
    };
}

TfmAction::~TfmAction() = default;

void TfmAction::setMessages(platform::Messages* boxes) {
    FMessages = boxes ? boxes : &platform::realMessages();
}

QString TfmAction::DefaultDest() {
    return QDir::homePath() + QLatin1Char('/');
}

void TfmAction::DefineButton(int N) {
    // A number outside 1 to 10 is reported before anything changes: no field is filled, no dialog
    // runs and the captions are not refreshed.
    if (N < 1 || N > 10) {
        FMessages->ShowMessage(QStringLiteral("Error num = ") + QString::number(N));
        return;
    }
    // Must be set before the dialog runs, because bOkClick takes the number from here.
    ButtonNumber = N;
    {
        // The block ends this reader's life before the dialog runs, so it is gone by the time
        // bOkClick makes its own.
        const store::RegIniFile ini;
        eButtom->setText(ini.ReadString(PageKey, store::ValueName(store::kButtom, N), QString()));
        rgAction->setItemIndex(
            ini.ReadInteger(PageKey, store::ValueName(store::kAction, N), store::kDialogDefaultAction));
        eDest->setText(ini.ReadString(PageKey, store::ValueName(store::kDest, N), DefaultDest()));
        eName->setText(ini.ReadString(PageKey, store::ValueName(store::kName, N), QString()));
        seDigit->setValue(
            ini.ReadInteger(PageKey, store::ValueName(store::kDigit, N), store::kDialogDefaultDigit));
        seStart->setValue(
            ini.ReadInteger(PageKey, store::ValueName(store::kStart, N), store::kDialogDefaultStart));
    }
    // The dialog is reused, so without this the focus could stay on the control used last time.
    eButtom->setFocus(Qt::OtherFocusReason);
    // Centres the dialog in the screen area left free by panels. With 1920 x 1080 available from
    // 0,0, the centre 959,539 minus the dialog's own 184,112 puts it at 775,427.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The result is not looked at, so the captions are refreshed after Cancel too.
    RunModal();
    if (OnCaptionsChanged)
        OnCaptionsChanged();
}

void TfmAction::bOkClick() {
    const int N = ButtonNumber;
    // ButtonNumber starts at 0, so storing before any DefineButton call shows "Error num = 0" and
    // writes nothing.
    if (N <= 0 || N > 10) {
        FMessages->ShowMessage(QStringLiteral("Error num = ") + QString::number(N));
        return;
    }
    store::RegIniFile ini;
    ini.WriteString(PageKey, store::ValueName(store::kButtom, N), eButtom->text());
    ini.WriteInteger(PageKey, store::ValueName(store::kAction, N), rgAction->ItemIndex());
    ini.WriteString(PageKey, store::ValueName(store::kDest, N), eDest->text());
    ini.WriteString(PageKey, store::ValueName(store::kName, N), eName->text());
    ini.WriteInteger(PageKey, store::ValueName(store::kDigit, N), seDigit->Value());
    ini.WriteInteger(PageKey, store::ValueName(store::kStart, N), seStart->Value());
}

void TfmAction::bOkPressed() {
    // Ok closes the dialog even when storing fails; the store error then goes on to the error box.
    const auto close = qScopeGuard([this] { accept(); });
    // The values are stored before the guard accepts, so they are in place when RunModal returns
    // and the captions are refreshed.
    bOkClick();
}

void TfmAction::eDestExit() {
    const QString text = eDest->text();
    // "/a" becomes "/a/", "/a/" stays as it is, and an empty text stays empty rather than turning
    // into the root folder.
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('/')))
        eDest->setText(text + QLatin1Char('/'));
}

void TfmAction::bBrowseClick() {
    const QString folder = OD(QStringLiteral("Select folder"), eDest->text());
    // Cancelling the chooser leaves the typed folder untouched.
    if (folder.isEmpty())
        return;
    // The check keeps a chosen root folder "/" from becoming "//".
    eDest->setText(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool TfmAction::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, which is valid only for focus events.
    if (watched == eDest && event->type() == QEvent::FocusOut &&
        leavesForAnotherControl(static_cast<QFocusEvent*>(event)))
        eDestExit();
    // The event is passed on rather than swallowed, so the field still handles its own loss of
    // focus.
    return QDialog::eventFilter(watched, event);
}

} // namespace quillo
