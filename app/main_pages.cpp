#include "app/main.h"

namespace quillo {

void TfmMain::cbFolderChange() {}
void TfmMain::cbFolderExit() {}
void TfmMain::cbFolderKeyPress(QChar) {}

} // namespace quillo
