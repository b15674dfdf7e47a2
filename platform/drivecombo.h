#pragma once

#include <QComboBox>
#include <QHash>
#include <QString>

namespace quillo::platform {

class DirectoryListBox;

// The drive box: the mounted volumes, by mount point. Choosing one shows, in the linked folder
// list, the last folder visited on that volume in this run, else the volume's root.
class DriveComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveComboBox(QWidget* parent = nullptr);

    // The folder list it drives and follows (not owned).
    void setDirList(DirectoryListBox* list);
    // The mount point shown.
    QString Drive() const { return currentText(); }
    // The folder a volume shows when chosen.
    QString currentFolderOf(const QString& drive) const;
    // Reads the mounted volumes again.
    void refreshVolumes();

    // Selects the volume holding the folder and remembers the folder as its current one.
    void noteFolder(const QString& folder);
    // What choosing the item does.
    void chooseDrive(int index);

private:
    int indexOfDrive(const QString& root);

    DirectoryListBox* FDirList = nullptr;
    QHash<QString, QString> FLastFolder; // mount point -> last folder visited on it
};

} // namespace quillo::platform
