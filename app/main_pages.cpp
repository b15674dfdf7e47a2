// The page selector: switching pages as the text changes, and creating a page from a new name.
#include "app/main.h"

#include "store/layout.h"
#include "store/reginifile.h"

#include <QComboBox>

namespace quillo {

void TfmMain::cbFolderChange() {
    // Every change counts, a half-typed name too: the buttons show whatever page the text names.
    PageKey = store::PageKeyOf(cbFolder->currentText());
    AfficheBouton();
}

void TfmMain::cbFolderExit() {
    const QString text = cbFolder->currentText();
    if (text.isEmpty())
        return;
    // Page keys ignore case, so a name that differs only in case is the same page.
    const QString folded = text.toCaseFolded();
    for (int i = 0; i < cbFolder->count(); ++i)
        if (cbFolder->itemText(i).toCaseFolded() == folded)
            return;

    cbFolder->addItem(text);
    cbFolder->setCurrentIndex(cbFolder->count() - 1);
    {
        // The whole list is rewritten; it only ever grows, so no stale FolderN is left behind.
        store::RegIniFile ini;
        for (int i = 0; i < cbFolder->count(); ++i)
            ini.WriteString(store::BaseKey(), store::ValueName(store::kFolder, i + 1), cbFolder->itemText(i));
    }
    PageKey = store::PageKeyOf(text);
    AfficheBouton();
}

void TfmMain::cbFolderKeyPress(QChar Key) {
    if (Key == QChar(13)) {
        cbFolderExit();
        // The page is made or chosen: the next digits sort instead of going into its name.
        focusFileList();
    }
}

} // namespace quillo
