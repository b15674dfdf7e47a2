/*
 * Keeps a row of radio buttons and a button group in step, with the position in FButtons doubling
 * as the group id. Changes to the items, the columns or the size lead to arrange(), which places
 * every button again. Changes to the choice lead to updateTabStop(), which leaves a single button
 * reachable by Tab.
 */
#include "platform/radiogroup.h"

#include <QButtonGroup>
#include <QRadioButton>

#include <algorithm>

namespace quillo::platform {

RadioGroup::RadioGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    FGroup = new QButtonGroup(this);
    connect(FGroup, &QButtonGroup::idToggled, this, [this](int, bool) { updateTabStop(); });
}

void RadioGroup::setItems(const QStringList& items) {
    // A deleted button leaves its group and its parent by itself; the new buttons start unchecked,
    // so ItemIndex() is -1 afterwards.
    for (QRadioButton* b : FButtons)
        delete b;
    FButtons.clear();
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        FGroup->addButton(b, i);
        FButtons.push_back(b);
        // A child added to a parent that is already visible stays hidden until shown.
        b->show();
    }
    arrange();
    updateTabStop();
}

QStringList RadioGroup::items() const {
    QStringList result;
    for (const QRadioButton* b : FButtons)
        result << b->text();
    return result;
}

void RadioGroup::setColumns(int columns) {
    FColumns = std::max(1, columns);
    arrange();
}

int RadioGroup::ItemIndex() const {
    return FGroup->checkedId();
}

void RadioGroup::setItemIndex(int index) {
    const int count = int(FButtons.size());
    // With three items 7 becomes 2 and -5 becomes -1; without items both limits are -1, so no
    // button is indexed.
    index = std::clamp(index, -1, count - 1);
    if (index < 0) {
        // An exclusive group never lets its last checked button go; lift that for a moment.
        FGroup->setExclusive(false);
        for (QRadioButton* b : FButtons)
            b->setChecked(false);
        FGroup->setExclusive(true);
    } else {
        FButtons[std::size_t(index)]->setChecked(true);
    }
    updateTabStop();
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    arrange();
}

void RadioGroup::arrange() {
    if (FButtons.empty())
        return;
    // Below the caption, columns of equal width filled column by column, rows of equal height.
    const int count = int(FButtons.size());
    // Rounded up: 7 buttons in 3 columns give (7 + 2) / 3 = 3 rows, and button 4 lands in column 4
    // / 3 = 1, row 4 % 3 = 1.
    const int rows = (count + FColumns - 1) / FColumns;
    const int topMargin = fontMetrics().height() + 1;
    const int columnWidth = std::max(0, width() - 8) / FColumns;
    const int rowHeight = std::max(0, height() - topMargin - 5) / rows;
    for (int i = 0; i < count; ++i)
        FButtons[std::size_t(i)]->setGeometry(4 + i / rows * columnWidth, topMargin + i % rows * rowHeight,
                                              columnWidth, rowHeight);
}

void RadioGroup::updateTabStop() {
    const int chosen = std::max(0, ItemIndex());
    for (int i = 0; i < int(FButtons.size()); ++i)
        FButtons[std::size_t(i)]->setFocusPolicy(i == chosen ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace quillo::platform
