#pragma once

#include "fullview/fullviewhost.h"

#include <QObject>

namespace quillo {

class TfmMain;

// The main window as the full view sees it: its file list, its send, its page selector and the
// store values that keep the view's window.
class MainFullViewHost : public QObject, public fullview::FullViewHost {
    Q_OBJECT
public:
    explicit MainFullViewHost(TfmMain& form);

    int fileCount() const override;
    QString filePath(int index) const override;
    int currentIndex() const override;
    void setCurrentIndex(int index) override;
    fullview::SendFeedback send(int index, int destination) override;
    fullview::Feedback undo() override;
    fullview::Feedback redo() override;
    fullview::Feedback trash(int index) override;
    fullview::DestinationPage page() const override;
    void nextPage(int delta) override;
    QRect windowedGeometry() const override;
    void setWindowedGeometry(const QRect& geometry) override;
    void fullViewClosed() override;
    fullview::Feedback markFile(int index, const fullview::MarkRequest& request) override;
    fullview::Feedback mark(int index, fullview::MarkKey key) override;
    fullview::Feedback rejectOthers(const QList<int>& rejectIndices, int keepIndex) override;
    fullview::Feedback filterStars(int atLeast, int index) override;
    QString marksText(int index) const override;
    QString filterText() const override;
    fullview::OverlayToggles overlayToggles() const override;
    void setOverlayToggles(const fullview::OverlayToggles& toggles) override;
    QString peakingColor() const override;
    // From the main window's bursts (main_bursts.cpp).
    fullview::CompareSet compareSet(int index) const override;
    QString burstText(int index) const override;

private:
    TfmMain& FForm;
};

// The store values (in the base key) that keep the full view's ordinary window.
inline constexpr const char* kFullViewLeft = "FullViewLeft";
inline constexpr const char* kFullViewTop = "FullViewTop";
inline constexpr const char* kFullViewWidth = "FullViewWidth";
inline constexpr const char* kFullViewHeight = "FullViewHeight";
// The full view's overlays that are on (1) or off (0), and the colour of focus peaking (#RRGGBB).
inline constexpr const char* kFullViewPeaking = "FullViewPeaking";
inline constexpr const char* kFullViewClipping = "FullViewClipping";
inline constexpr const char* kFullViewHistogram = "FullViewHistogram";
inline constexpr const char* kPeakingColor = "PeakingColor";

} // namespace quillo
