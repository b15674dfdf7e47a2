#include "app/main.h"

#include <QEvent>

namespace quillo {

TfmMain::TfmMain(QWidget* parent) : QWidget(parent) {}
TfmMain::~TfmMain() = default;
void TfmMain::FormActivate() {}
void TfmMain::AfficheBouton() {}
void TfmMain::eFiltreExit() {}
void TfmMain::eFiltreKeyPress(QChar) {}
void TfmMain::Button11Click() {}
void TfmMain::Label3Click() {}
void TfmMain::Label6Click() {}
QString TfmMain::selectedFilePath() const { return {}; }
bool TfmMain::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }
void TfmMain::showEvent(QShowEvent* event) { QWidget::showEvent(event); }

} // namespace quillo
