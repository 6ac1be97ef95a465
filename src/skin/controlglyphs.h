// The small built-in pictures the control painters draw unchanged: the two
// 13 x 13 check-box pictures and the black arrow triangles of scroll bars,
// combo boxes and up-downs (7 x 4 pointing down or up, 4 x 7 pointing left or
// right). Transparent around the shapes; built once, valid for the life of
// the process.
#pragma once

#include <QImage>

namespace orvalo {

enum class ArrowDirection { Down, Up, Left, Right };

const QImage& arrowPicture(ArrowDirection direction);
const QImage& upArrowPicture();
const QImage& downArrowPicture();

// Unchecked: a light box with a dark border. Checked: the same box with a
// blue border and a teal tick, drawn over the unchecked one.
const QImage& checkBoxPicture(bool checked);

} // namespace orvalo
