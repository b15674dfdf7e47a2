#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace quillo::platform {
class Messages;
class RadioGroup;
class SpinEdit;
} // namespace quillo::platform

namespace quillo {

// The destination dialog: defines one destination button of the current page (caption, move or
// copy, folder, name prefix, counter width and start). Made once at start, hidden between uses.
class TfmAction : public QDialog {
    Q_OBJECT
public:
    explicit TfmAction(QWidget* parent = nullptr);
    ~TfmAction() override;

    // Controls, named as in the dialog's layout (each also carries its name as objectName).
    QGroupBox* gbButtomName = nullptr;
    QLineEdit* eButtom = nullptr;
    platform::RadioGroup* rgAction = nullptr;
    QGroupBox* gbCopyMove = nullptr;
    QLineEdit* eDest = nullptr;
    QPushButton* bBrowse = nullptr;
    QGroupBox* gbWithName = nullptr;
    QLineEdit* eName = nullptr;
    QGroupBox* gbDigit = nullptr;
    platform::SpinEdit* seDigit = nullptr;
    QGroupBox* gbStart = nullptr;
    platform::SpinEdit* seStart = nullptr;
    QWidget* Bevel1 = nullptr;
    QPushButton* bOk = nullptr;
    QPushButton* bCancel = nullptr;

    // The destination number being edited (1 to 10); set by DefineButton, read by bOkClick.
    int ButtonNumber = 0;
    // The key path of the page whose destination is edited (the main window's page, given by
    // whoever opens the dialog).
    QString PageKey;

    // The message boxes of the dialog (not owned; a test gives its own); nullptr brings back
    // the real ones.
    void setMessages(platform::Messages* boxes);

    // Seams, replaced by tests. RunModal shows the dialog and returns when it closes (exec()).
    std::function<int()> RunModal;
    // The folder chooser (the OD dialog): a chosen folder, or empty when cancelled.
    std::function<QString(const QString& title, const QString& startFolder)> OD;
    // Refreshes the main window's captions after the dialog closes (AfficheBouton).
    std::function<void()> OnCaptionsChanged;

    // Loads destination N of the page PageKey, runs the dialog, then refreshes the captions.
    void DefineButton(int N);
    // Stores the six values of destination ButtonNumber under PageKey.
    void bOkClick();
    // Makes a non-empty folder text end with "/".
    void eDestExit();
    // Lets the user choose the folder.
    void bBrowseClick();

    // The folder shown for a destination that has none stored: the user's home folder + "/".
    static QString DefaultDest();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bOkPressed();

    platform::Messages* FMessages;
};

} // namespace quillo
