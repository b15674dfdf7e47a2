#pragma once

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QRadioButton;

namespace quillo::platform {

// A framed set of mutually exclusive choices laid out in columns, read and set by index.
// One tab stop for the whole group: the chosen button (the first when nothing is chosen).
class RadioGroup : public QGroupBox {
    Q_OBJECT
public:
    explicit RadioGroup(const QString& title, QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    QStringList items() const;
    void setColumns(int columns);
    int columns() const { return FColumns; }

    // The chosen index, or -1 when nothing is chosen.
    int ItemIndex() const;
    // Below -1 gives -1 (nothing chosen); beyond the last item gives the last item.
    void setItemIndex(int index);

    QRadioButton* button(int index) const { return FButtons.at(std::size_t(index)); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    void updateTabStop();

    QButtonGroup* FGroup = nullptr;
    std::vector<QRadioButton*> FButtons;
    int FColumns = 1;
};

} // namespace quillo::platform
