#pragma once

#include "app/sorting.h"
#include "platform/pictureview.h"

#include <QChar>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QFont;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace quillo::platform {
class DriveComboBox;
class DirectoryListBox;
class FileListBox;
class LinkOpener;
} // namespace quillo::platform
namespace quillo::anigif {
class TAniGif;
}
namespace quillo::fullview {
class FullView;
class PipelineSource;
} // namespace quillo::fullview
namespace quillo::pipeline {
class Pipeline;
struct Delivery;
} // namespace quillo::pipeline

namespace quillo {

// The preview's decode pipeline, with decode-ahead and the embedded preview on (the benchmarks'
// rivals switch them off with QUILLO_NO_DECODE_AHEAD, QUILLO_NO_EMBEDDED_PREVIEW).
pipeline::Pipeline* makePreviewPipeline(QObject* parent);

// The message for names the file list leaves out (not valid UTF-8), written readably.
QString LeftOutText(const QString& folder, const QStringList& names);

// The font of the main window and the application: Liberation Sans, 10 pixels.
QFont mainFont();

// How the preview's Image1 loads its files: the picture loader, told the display's depth
// (main_preview.cpp).
platform::PictureSource previewPictureSource();

// The main window: the source lists, the preview, the ten destination buttons and the page
// selector. A thin adapter: the sorting itself is app/sorting, the store is store/.
// Its handlers keep their given names; the event filter routes keys, focus and mouse to them.
class TfmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // Controls, named as in the window's layout (each also carries its name as objectName).
    QLabel* Label7 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    platform::DriveComboBox* DriveComboBox1 = nullptr;
    platform::DirectoryListBox* DirectoryListBox1 = nullptr;
    platform::FileListBox* FileListBox = nullptr;
    QLineEdit* eFiltre = nullptr;
    QCheckBox* cbSame = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* cbPreview = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    platform::PictureView* Image1 = nullptr;
    anigif::TAniGif* AniGif = nullptr;
    QCheckBox* StretchCheck = nullptr;
    QGroupBox* gbBouton = nullptr;
    std::array<QPushButton*, 10> Buttons{}; // Button1 ... Button10; Buttons[N-1] has tag N
    QComboBox* cbFolder = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QPushButton* Button11 = nullptr;
    platform::LinkOpener* Web = nullptr;

    // Opens the destination dialog for a destination number (wired by the entry to fmAction).
    std::function<void(int)> OnDefineButton;

    // True while a batch runs: the preview is not updated file by file, only once at the end.
    bool FBatchRunning = false;

    // Start-up and captions (main.cpp).
    void FormActivate();
    void AfficheBouton();
    void eFiltreExit();
    void eFiltreKeyPress(QChar Key);
    void Button11Click();
    void Label3Click();
    void Label6Click();

    // Sorting (main_sort.cpp).
    void Action(int N);
    void ButtonMouseUp(QPushButton* Sender, Qt::MouseButton Button);
    void Touche(QObject* Sender, QChar Key);
    void cbSameClick();

    // Opening from outside the window: the command line (main_open.cpp).
    // Shows the folder in the lists; FileError when it cannot be read, and the lists stay.
    void OpenFolder(const QString& folder);
    // Shows the file's folder, selects the file and previews it as a click would. False when
    // the list does not hold it (the mask or a hidden name leaves it out): nothing is selected.
    bool SelectFile(const QString& path);

    // Pages (main_pages.cpp).
    void cbFolderChange();
    void cbFolderExit();
    void cbFolderKeyPress(QChar Key);

    // Preview (main_preview.cpp).
    void FileListBoxClick();
    void StretchCheckClick();
    // Shows the selection now; FileListBoxClick leaves it to the next turn of the event loop,
    // so that a run of selections (key repeats) decodes only the last one. Bitmaps and JPEGs
    // come through the decode pipeline: the picture on show stays until the next one arrives.
    void ShowPreview();
    // The preview's decode pipeline (decodes on worker threads, the neighbours ahead).
    pipeline::Pipeline& previewPipeline() const { return *FPipeline; }
    // True while the preview waits for its deferred turn or for a decode.
    bool previewPending() const;

    // Says which names of the folder the list leaves out, and why.
    void NamesLeftOutMessage(const QStringList& names);

    // Full view (main_fullview.cpp): opened with F11, Enter on the file list or a double click on
    // the preview, on the file selected.
    void OpenFullView();
    bool FullViewOpen() const;
    fullview::FullView* fullView() const { return FFullView; }
    fullview::PipelineSource* fullViewSource() const { return FFullViewSource; }
    // What the last Action did, and where the file went.
    SendResult FLastSendResult = SendResult::NotSent;
    QString FLastSendTarget;

    // The button of destination number tag (1 to 10).
    QPushButton* destinationButton(int tag) const { return Buttons.at(tag - 1); }
    // The file path of the selection: folder + "/" + name, empty with no selection.
    QString selectedFilePath() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void SetUpFullView();
    bool FullViewTrigger(QObject* watched, QEvent* event);
    void previewDelivered(const pipeline::Delivery& delivery);
    void showNoPicture(const QString& path, const QString& why);
    void applyPreviewBudget();

    bool FActivated = false;
    QTimer* FPreviewTimer = nullptr;
    pipeline::Pipeline* FPipeline = nullptr;
    fullview::PipelineSource* FFullViewSource = nullptr;
    QObject* FFullViewHost = nullptr;
    fullview::FullView* FFullView = nullptr;
};

} // namespace quillo
