// A slider that jumps where it is clicked: a press of the left button on the
// groove puts the handle under the mouse (and a drag goes on from there),
// instead of moving it by a page. The position bar of the playback window.
// UI thread.
#pragma once

#include <QSlider>

namespace orvalo {

class JumpSlider : public QSlider {
    Q_OBJECT
public:
    explicit JumpSlider(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The value a press at `at` (in the slider's coordinates) stands for,
    // along the groove the current style draws.
    int valueAt(const QPoint& at) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace orvalo
