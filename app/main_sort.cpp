#include "app/main.h"

namespace quillo {

void TfmMain::Action(int) {}
void TfmMain::ButtonMouseUp(QPushButton*, Qt::MouseButton) {}
void TfmMain::Touche(QObject*, QChar) {}
void TfmMain::cbSameClick() {}

} // namespace quillo
