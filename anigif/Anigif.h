#pragma once

#include <QString>
#include <QWidget>

namespace quillo::anigif {

// The animated GIF view (being built: for now only a place holder the main window can lay out).
class TAniGif : public QWidget {
    Q_OBJECT
public:
    explicit TAniGif(QWidget* parent = nullptr);
    ~TAniGif() override;
    void LoadFromFile(const QString& name);
};

} // namespace quillo::anigif
