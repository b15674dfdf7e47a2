#include "app/bursts.h"
#include "app/main.h"
#include "app/main_fullview.h"
#include "fullview/compareview.h"
#include "fullview/fullview.h"
#include "platform/filelist.h"
#include "store/reginifile.h"
#include "store/storeerror.h"

#include <QTimer>

namespace quillo {

void TfmMain::SetUpBursts() {
    FBursts = new BurstScanner(this);
    FBurstScorer = new BurstScorer(*FBursts, this);
    // A change of the rows (a folder opened, a mask, a re-read after sends, files moved away)
    // comes as several model signals in a row: one scan for them all, on the next turn.
    FBurstTimer = new QTimer(this);
    FBurstTimer->setSingleShot(true);
    FBurstTimer->setInterval(0);
    connect(FBurstTimer, &QTimer::timeout, this, [this] { scanBursts(); });
    QAbstractItemModel* rows = FileListBox->model();
    const auto rescan = [this] { FBurstTimer->start(); };
    connect(rows, &QAbstractItemModel::modelReset, FBurstTimer, rescan);
    connect(rows, &QAbstractItemModel::rowsInserted, FBurstTimer, rescan);
    connect(rows, &QAbstractItemModel::rowsRemoved, FBurstTimer, rescan);
    // The old folder's marks go at once: its names may well be the new one's too.
    connect(FileListBox, &platform::FileListBox::DirectoryChanged, this,
            [this] { FileListBox->setRowDecorations({}); });
    connect(FBursts, &BurstScanner::grouped, this, [this] { showBursts(); });
    connect(FBursts, &BurstScanner::ranked, this, [this] { showBursts(); });
}

void TfmMain::scanBursts() {
    if (FileListBox->Directory().isEmpty())
        return;
    try {
        const store::RegIniFile ini;
        FBursts->setGap(storedBurstGap(ini));
    } catch (const store::StoreError&) {
        // A store that cannot be read is said where the pages are read; the last gap stays.
    }
    // Every file listed, shown by the marks' filter or not: a frame hidden is still one of its burst.
    FBursts->scan(FileListBox->Directory(), FileListBox->AllItems());
}

void TfmMain::showBursts() {
    if (FBursts->folder() != FileListBox->Directory())
        return;
    QHash<QString, platform::RowDecoration> marks;
    const QStringList& names = FBursts->names();
    const std::vector<analysis::BurstMember>& members = FBursts->grouping().members;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const analysis::BurstMember& member = members[i];
        if (!member.burst)
            continue;
        platform::RowDecoration decoration;
        decoration.burstEdge = true;
        // Bursts are numbered in list order, so neighbours differ in their number's parity.
        decoration.burstTone = (*member.burst - 1) % 2;
        decoration.pick = member.pick;
        decoration.candidate = member.candidate;
        marks.insert(names[qsizetype(i)], decoration);
    }
    FileListBox->setRowDecorations(std::move(marks));
    // The full view's band says where its picture stands, the compare view each frame's rank.
    if (FullViewOpen()) {
        fullView()->update();
        auto* compare = fullView()->findChild<fullview::CompareView*>(QString(), Qt::FindDirectChildrenOnly);
        if (compare && compare->isVisible() && compare->activeIndex() >= 0)
            compare->setRanks(
                static_cast<MainFullViewHost*>(FFullViewHost)->compareSet(compare->activeIndex()));
    }
}

fullview::CompareSet MainFullViewHost::compareSet(int index) const {
    const platform::FileListBox& list = *FForm.FileListBox;
    const BurstScanner& bursts = FForm.bursts();
    const fullview::CompareSet around = fullview::compareSetFrom(index, list.count());
    if (index < 0 || index >= list.count() || bursts.folder() != list.Directory())
        return around;
    const analysis::BurstMember member = bursts.memberOf(list.Items().at(index));
    if (!member.burst)
        return around;
    fullview::CompareSet set;
    set.burst = true;
    const std::vector<analysis::BurstMember>& members = bursts.grouping().members;
    // The scan's order is the list's; a frame moved away since is left out. It opens on the
    // pick, or on the file itself while no frame is scored yet.
    int pickAt = -1, selfAt = 0;
    for (const qsizetype i : bursts.membersOfBurst(*member.burst)) {
        const int row = list.rowOf(bursts.names().at(i));
        if (row < 0)
            continue;
        const analysis::BurstMember& frame = members[std::size_t(i)];
        if (frame.pick)
            pickAt = int(set.indices.size());
        if (row == index)
            selfAt = int(set.indices.size());
        set.indices << row;
        set.ranks << frame.rank;
        set.candidates << frame.candidate;
    }
    set.active = pickAt >= 0 ? pickAt : selfAt;
    return set.indices.size() >= 2 ? set : around;
}

QString MainFullViewHost::burstText(int index) const {
    const platform::FileListBox& list = *FForm.FileListBox;
    if (index < 0 || index >= list.count() || FForm.bursts().folder() != list.Directory())
        return {};
    return FForm.bursts().bandText(list.Items().at(index));
}

} // namespace quillo
