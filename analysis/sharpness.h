#pragma once

#include <QImage>

namespace quillo::analysis {

// How sharp the sharpest part of a picture is: larger is sharper. Made to rank the frames of one
// burst, not to compare unrelated pictures. The frame is cut into tiles; each tile's fine detail
// (the energy of its one-pixel gradients, less the frame's noise floor taken from its flattest
// tiles) is measured against the tile's brightness, and the score is the mean of the best tiles,
// so a portrait with sharp eyes and a blurred background scores as sharp. A change of exposure
// between frames, sensor noise, a turn by quarter turns and the picture's size (pictures larger
// than a half-size decode of a 24 MP camera are averaged down first) move it little.
// Any format; a null or tiny picture scores 0. Pure and thread-safe.
double sharpnessScore(const QImage& image);

// Two scores closer than this fraction of the larger cannot be told apart: noise or a slight
// shift of the frame moves a score by about as much.
inline constexpr double kSharpnessMargin = 0.03;

} // namespace quillo::analysis
