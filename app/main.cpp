#include "app/main.h"

#include "anigif/Anigif.h"
#include "anigif/frametimer.h"
#include "app/keys.h"
#include "fullview/fullview.h"
#include "journal/journal.h"
#include "marks/filter.h"
#include "marks/marks.h"
#include "pipeline/pipeline.h"
#include "platform/application.h"
#include "platform/digitkeys.h"
#include "platform/drivecombo.h"
#include "platform/errors.h"
#include "platform/filelist.h"
#include "platform/folderlist.h"
#include "platform/linkopener.h"
#include "platform/messages.h"
#include "platform/pictureview.h"
#include "platform/scrollcontent.h"
#include "store/layout.h"
#include "store/reginifile.h"
#include "store/storeerror.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>

namespace quillo {

namespace {

const QString kWebAddress = QStringLiteral("https://www.brevmont.example/quillo");
const QString kWebShown = QStringLiteral("www.brevmont.example");
const QString kEmailAddress = QStringLiteral("quillo@brevmont.example");

template <typename W> W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* link(QLabel* label) {
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// The start-up read of the page list waits this long for another program holding the store; the
// window must not wait for the store's full busy timeout.
constexpr int kStartupStoreWaitMs = 150;

// Leaving a field for another control counts; a popup or a switch to another program does not.
bool leavesForAnotherControl(const QEvent* event) {
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

} // namespace

// The layout was drawn for a bitmap face narrower than any outline font Debian ships; Liberation
// Sans at 10 pixels keeps every text inside its control and stays crisp.
QFont mainFont() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(10);
    return font;
}

TfmMain::TfmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      PageKey(store::BaseKey()), FMessages(&platform::realMessages()) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Quillo V1.0"));
    setFont(mainFont());
    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);
    setPalette(black);
    // The layout's 593 x 360, and the status line below it.
    setFixedSize(593, 360 + kStatusLineHeight);

    Label7 =
        place(new QLabel(QStringLiteral("Select source file and click a destination button to move/copy file "
                                        "with auto increment. Use right mouse to define destination."),
                         this),
              "Label7", 4, 5, 586, 13);

    // Source lists.
    GroupBox1 = place(new QGroupBox(QStringLiteral("Source"), this), "GroupBox1", 8, 24, 161, 297);
    DriveComboBox1 = place(new platform::DriveComboBox(GroupBox1), "DriveComboBox1", 8, 16, 144, 19);
    DirectoryListBox1 = place(new platform::DirectoryListBox(GroupBox1), "DirectoryListBox1", 8, 37, 145, 84);
    FileListBox = place(new platform::FileListBox(GroupBox1), "FileListBox", 8, 123, 145, 128);
    FileListBox->setMask(QString::fromLatin1(platform::kDefaultPictureMask));
    eFiltre = place(new QLineEdit(QString::fromLatin1(platform::kDefaultPictureMask), GroupBox1), "eFiltre",
                    8, 253, 145, 21);
    eFiltre->setCursorPosition(0); // the mask is longer than the field: show its start
    cbSame = place(new QCheckBox(QStringLiteral("All in the same destination"), GroupBox1), "cbSame", 8, 276,
                   145, 17);
    DriveComboBox1->setDirList(DirectoryListBox1);
    DirectoryListBox1->setFileList(FileListBox);
    FPipeline = makePreviewPipeline(this);
    connect(FPipeline, &pipeline::Pipeline::delivered, this,
            [this](const pipeline::Delivery& delivery) { previewDelivered(delivery); });
    // Leaving the folder drops its pictures.
    connect(FileListBox, &platform::FileListBox::DirectoryChanged, FPipeline, &pipeline::Pipeline::clear);
    connect(FileListBox, &platform::FileListBox::NamesLeftOut, this, [this](const QStringList& names) {
        // After the handler that read the folder: a box in the middle of it, or before the
        // window is up, would interrupt it.
        QTimer::singleShot(0, this, [this, names] { NamesLeftOutMessage(names); });
    });

    // Preview.
    GroupBox2 = place(new QGroupBox(this), "GroupBox2", 167, 24, 267, 297);
    ScrollBox1 = place(new QScrollArea(GroupBox2), "ScrollBox1", 8, 16, 249, 257);
    ScrollBox1->setFocusPolicy(Qt::StrongFocus);
    auto* content = new platform::ScrollContent;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    Image1 = place(new platform::PictureView(content), "Image1", 0, 0, 245, 253);
    Image1->setPictureSource(previewPictureSource());
    AniGif = place(new anigif::TAniGif(content), "AniGif", -3, -4, 245, 253);
    AniGif->hide();
    ScrollBox1->setWidget(content);
    StretchCheck =
        place(new QCheckBox(QStringLiteral("Stretch"), GroupBox2), "StretchCheck", 16, 276, 64, 17);
    StretchCheck->setChecked(true);
    // Sits on the group's top edge, in place of a caption: its background hides the frame line.
    cbPreview = place(new QCheckBox(QStringLiteral("Preview"), GroupBox2), "cbPreview", 16, 0, 57, 17);
    cbPreview->setChecked(true);
    cbPreview->setAutoFillBackground(true);

    // Destinations and pages.
    gbBouton = place(new QGroupBox(QStringLiteral("Destination (Keys 1 to 10)"), this), "gbBouton", 432, 24,
                     153, 297);
    for (int n = 1; n <= 10; ++n) {
        const QByteArray name = "Button" + QByteArray::number(n);
        QPushButton* button =
            place(new QPushButton(gbBouton), name.constData(), 8, 16 + 24 * (n - 1), 137, 25);
        button->setProperty("tag", n);
        button->setAutoDefault(false);
        Buttons[n - 1] = button;
    }
    cbFolder = place(new QComboBox(gbBouton), "cbFolder", 8, 264, 137, 21);
    cbFolder->setEditable(true);
    cbFolder->setInsertPolicy(QComboBox::NoInsert);
    cbFolder->setDuplicatesEnabled(true);
    // The typed text is the page name as it stands; nothing may complete it.
    cbFolder->setCompleter(nullptr);

    // Footer.
    Label1 = place(new QLabel(QStringLiteral("BREVMONT"), this), "Label1", 8, 328, 139, 29);
    {
        QFont brand = font();
        brand.setPixelSize(24);
        brand.setBold(true);
        Label1->setFont(brand);
        QPalette red = Label1->palette();
        red.setColor(QPalette::WindowText, Qt::red);
        Label1->setPalette(red);
    }
    Label5 =
        place(new QLabel(QStringLiteral("Made by Brevmont Software"), this), "Label5", 160, 328, 131, 13);
    Label2 = place(new QLabel(QStringLiteral("Visit"), this), "Label2", 160, 344, 22, 13);
    Label2->resize(Label2->sizeHint().width(), 13);
    Label3 = link(place(new QLabel(kWebShown, this), "Label3", 184, 344, 131, 13));
    Label4 = place(new QLabel(QStringLiteral("for updates."), this), "Label4", 320, 344, 60, 13);
    Label4->resize(Label4->sizeHint().width(), 13);
    // As wide as the address, which the narrow space of the layout cannot hold.
    Label6 = link(place(new QLabel(kEmailAddress, this), "Label6", 304, 328, 74, 13));
    Label6->resize(std::max(74, Label6->sizeHint().width()), 13);
    Button11 = place(new QPushButton(QStringLiteral("&Close"), this), "Button11", 496, 328, 75, 25);
    Button11->setAutoDefault(false);
    Web = new platform::LinkOpener(this);
    Web->setObjectName(QStringLiteral("Web"));
    Web->Url = kWebAddress;
    Web->Email = kEmailAddress;
    Web->Subject = QStringLiteral("Quillo");

    // Status line.
    lbStatus = place(new QLabel(this), "lbStatus", 4, 361, 386, 15);
    lbStatus->setTextFormat(Qt::PlainText);
    lbPosition = place(new QLabel(this), "lbPosition", 500, 361, 89, 15);
    lbPosition->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lbPosition->setTextFormat(Qt::PlainText);
    platform::Application::setErrorListener([this](const QString& message) { setStatusText(message, true); });
    SetUpMarks();

    // Keyboard order.
    QList<QWidget*> order(Buttons.begin(), Buttons.end());
    order << cbFolder << DriveComboBox1 << DirectoryListBox1 << FileListBox << cbSame << eFiltre
          << StretchCheck << cbPreview << ScrollBox1 << Button11;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Events.
    for (QPushButton* button : Buttons)
        button->installEventFilter(this);
    // Keys and focus of the page selector arrive at the combo box, which hands them to its line edit
    // directly, past any filter.
    // Digits, arrows and the command keys work wherever the focus is, outside the two text fields.
    for (QObject* watched : std::initializer_list<QObject*>{
             DriveComboBox1, DirectoryListBox1, FileListBox, cbPreview, StretchCheck, eFiltre, cbFolder,
             cbFolder->lineEdit(), Label3, Label6, cbSame, ScrollBox1, Button11})
        watched->installEventFilter(this);
    connect(cbFolder, &QComboBox::currentTextChanged, this, [this] { cbFolderChange(); });
    connect(FileListBox, &platform::FileListBox::Click, this, [this] { FileListBoxClick(); });
    connect(StretchCheck, &QCheckBox::clicked, this, [this] { StretchCheckClick(); });
    connect(cbSame, &QCheckBox::clicked, this, [this] { cbSameClick(); });
    connect(Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
    connect(FileListBox->model(), &QAbstractItemModel::modelReset, this, [this] { refreshPosition(); });
    connect(FileListBox->model(), &QAbstractItemModel::rowsRemoved, this, [this] { refreshPosition(); });
    connect(FileListBox->model(), &QAbstractItemModel::rowsInserted, this, [this] { refreshPosition(); });
    connect(FileListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        refreshPosition();
        selectionMoved();
    });
    setFailureTimer(std::make_unique<anigif::QtFrameTimer>());
    // Another folder: what was said and shown of the last one goes; its first file comes up.
    connect(FileListBox, &platform::FileListBox::DirectoryChanged, this, [this] {
        clearFailure();
        clearPreview();
    });
    connect(FileListBox, &platform::FileListBox::Opened, this, [this] { FileListBoxClick(); });

    // At start the lists show the process's current folder; the file list is read on a worker,
    // so the window paints before a large folder is listed. The event loop is not running yet,
    // so a folder that cannot be read is reported as soon as it runs.
    QString start = QDir::currentPath();
    if (start.isEmpty())
        start = QDir::homePath(); // the folder we were started in has been removed
    try {
        DirectoryListBox1->setDirectory(start, true);
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        QTimer::singleShot(0, this, [message] { throw platform::FileError(message); });
    }

    SetUpFullView();
    SetUpBursts();

    Buttons[0]->setFocus();
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfmMain::setMessages(platform::Messages* boxes) {
    FMessages = boxes ? boxes : &platform::realMessages();
}

TfmMain::~TfmMain() {
    // The full view goes before the picture source it listens to.
    delete FFullView;
    platform::Application::setErrorListener({});
}

void TfmMain::FormActivate() {
    FActivated = true;
    PageKey = store::BaseKey();
    readPageList();
    StretchCheckClick();
    // Moves cut off by a kill are settled once the window is up, and the user is told.
    QTimer::singleShot(0, this, [this] { reconcileJournal(); });
}

bool TfmMain::readPageList() {
    QStringList pages;
    try {
        const store::RegIniFile ini(store::defaultStoreFileName(), kStartupStoreWaitMs);
        pages = store::PageNames(ini);
        {
            // Filling and selecting the page list is not a change of page by the user.
            const QSignalBlocker quiet(cbFolder);
            cbFolder->clear();
            cbFolder->addItems(pages);
            if (cbFolder->count() == 0)
                cbFolder->addItem(QStringLiteral("Default"));
            cbFolder->setCurrentIndex(0);
        }
        PageKey = store::PageKeyOf(cbFolder->itemText(0));
        for (int n = 1; n <= 10; ++n)
            destinationButton(n)->setText(
                ini.ReadString(PageKey, store::ValueName(store::kButtom, n), QString()));
    } catch (const store::StoreBusyError&) {
        // Held by another program: the window comes up now, with a page to type into, and the
        // list is read again at the next activation or send.
        const bool first = !FPagesPending;
        FPagesPending = true;
        if (cbFolder->count() == 0) {
            const QSignalBlocker quiet(cbFolder);
            cbFolder->addItem(QStringLiteral("Default"));
            cbFolder->setCurrentIndex(0);
            PageKey = store::PageKeyOf(cbFolder->itemText(0));
        }
        if (first)
            setStatusText(
                QStringLiteral("The settings store is in use by another program: the pages are read "
                               "again once it is free."),
                true);
        return false;
    }
    if (FPagesPending) {
        FPagesPending = false;
        setStatusText(QStringLiteral("The pages are read from the settings store."));
    }
    return true;
}

void TfmMain::retryPagesIfPending() {
    if (FPagesPending)
        readPageList();
}

void TfmMain::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        retryPagesIfPending();
}

void TfmMain::AfficheBouton() {
    const store::RegIniFile ini;
    for (int n = 1; n <= 10; ++n)
        destinationButton(n)->setText(
            ini.ReadString(PageKey, store::ValueName(store::kButtom, n), QString()));
}

void TfmMain::eFiltreExit() {
    const QString before = FileListBox->Mask();
    FileListBox->setMask(eFiltre->text());
    if (FileListBox->Mask() != before)
        scanFolderMarks();
}

void TfmMain::eFiltreKeyPress(QChar Key) {
    if (Key == QChar(13)) {
        eFiltreExit();
        // The mask is set: the next keys are for sorting, not more letters of the mask.
        focusFileList();
    }
}

void TfmMain::Button11Click() {
    close();
}

void TfmMain::Label3Click() {
    Web->GoToWeb();
}

void TfmMain::Label6Click() {
    Web->SendMail();
}

void TfmMain::NamesLeftOutMessage(const QStringList& names) {
    messages().ShowMessage(LeftOutText(FileListBox->Directory(), names));
}

QString LeftOutText(const QString& folder, const QStringList& names) {
    return QStringLiteral("Not listed in %1: %2 (%3). These names are not valid UTF-8, so Quillo cannot show "
                          "or send the very file they name. Rename them to sort them.")
        .arg(folder,
             names.size() == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(names.size()),
             names.join(QStringLiteral(", ")));
}

QString TfmMain::selectedFilePath() const {
    return FileListBox->FileName();
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event) {
    if (FullViewTrigger(watched, event))
        return true;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const QString text = keyEvent->text();
        if (watched == eFiltre) {
            if (!text.isEmpty())
                eFiltreKeyPress(text.at(0));
        } else if (watched == cbFolder || watched == cbFolder->lineEdit()) {
            if (!text.isEmpty())
                cbFolderKeyPress(text.at(0));
        } else if (watched != Label3 && watched != Label6 && mainWindowKey(watched, keyEvent)) {
            return true;
        }
        break;
    }
    case QEvent::FocusOut:
        if (!leavesForAnotherControl(event))
            break;
        if (watched == eFiltre)
            eFiltreExit();
        else if (watched == cbFolder || watched == cbFolder->lineEdit())
            cbFolderExit();
        break;
    case QEvent::MouseButtonRelease: {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        if (watched == Label3 && button == Qt::LeftButton)
            Label3Click();
        else if (watched == Label6 && button == Qt::LeftButton)
            Label6Click();
        else if (auto* pushButton = qobject_cast<QPushButton*>(watched); pushButton && pushButton != Button11)
            ButtonMouseUp(pushButton, button);
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

bool TfmMain::mainWindowKey(QObject* watched, QKeyEvent* event) {
    // Each moves files: one step per press, however long the key is held.
    const bool once = !event->isAutoRepeat();
    if (const std::optional<marks::MarkChange> change = MarkOfKey(*event)) {
        if (once)
            markFile(FileListBox->ItemIndex(), *change);
        return true;
    }
    if (const std::optional<marks::Filter> filter = FilterOfKey(*event)) {
        if (once)
            setMarksFilter(*filter);
        return true;
    }
    switch (CommandOfKey(*event)) {
    case CommandKey::Undo:
        if (once)
            undoLast();
        return true;
    case CommandKey::Redo:
        if (once)
            redoLast();
        return true;
    case CommandKey::History:
        if (once)
            showHistory();
        return true;
    case CommandKey::Trash:
        if (once)
            trashSelected();
        return true;
    case CommandKey::FullView:
        // The window's F11 shortcut takes the key while the window is active; this is for the
        // times it is not (after a box closed, the window manager may leave it inactive).
        if (once)
            OpenFullView();
        return true;
    case CommandKey::None:
        break;
    }
    if (const int destination = digitDestination(keyPressOf(*event)); destination > 0) {
        // One send per press: a held key repeats, and the repeats send nothing. The key is used up,
        // so that the character it types (a digit, or "&" or "é" on AZERTY) does not go on to a
        // list's own search and move its selection after the send.
        // Digits belong to the controls the sort keys were given to; the others keep them.
        if (watched == cbSame || watched == Button11 || watched == ScrollBox1)
            return false;
        if (!event->isAutoRepeat())
            Touche(watched, QLatin1Char(char('0' + destination % 10)));
        return true;
    }
    if (const Qt::Key key = FileListKey(*event); key != Qt::Key_unknown) {
        if (watched == FileListBox && key == event->key())
            return false; // the list moves itself
        QKeyEvent moved(QEvent::KeyPress, key, Qt::NoModifier, QString(), event->isAutoRepeat());
        QCoreApplication::sendEvent(FileListBox, &moved);
        return true;
    }
    return false;
}

void TfmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!FActivated)
        FormActivate();
}

} // namespace quillo
