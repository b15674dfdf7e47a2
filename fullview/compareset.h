#pragma once

#include <QList>

namespace quillo::fullview {

// The pictures the compare view opens on: indices of the host's list, in list order, each with
// its sharpness rank within the set (1 = sharpest; 0 where none is known) and whether it is one of
// the top two that the score cannot tell apart, and which of them opens active (the burst's pick).
// A burst is decoded ahead at the panes' size while one of its frames is on show in the full view;
// the set around a file in no burst is not.
struct CompareSet {
    QList<int> indices;
    QList<int> ranks; // parallel to indices; may be empty
    int active = 0;   // a position in indices
    bool burst = false;
    QList<bool> candidates; // parallel to indices; may be empty

    friend bool operator==(const CompareSet&, const CompareSet&) = default;
};

// The set for a file in no burst: it and the next three pictures of a list of count files.
inline CompareSet compareSetFrom(int index, int count) {
    CompareSet set;
    for (int i = index; i >= 0 && i < count && i < index + 4; ++i)
        set.indices << i;
    return set;
}

// The marks a key puts on a frame: no stars to five stars, rejected (again: not), a colour
// label (again: none).
enum class MarkKey { Stars0, Stars1, Stars2, Stars3, Stars4, Stars5, Reject, Red, Yellow, Green, Blue };

} // namespace quillo::fullview
