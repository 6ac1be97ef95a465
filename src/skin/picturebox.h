// PictureBox: a black box that draws one picture as large as fits with its
// aspect ratio, centred, and over it a short status text (a source that
// fails, "connecting", ...) on a dark band. The camera views and the frame
// store view of playback are picture boxes with a source of pictures behind
// them. UI thread.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

namespace orvalo {

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Shows `picture`, which stands for a picture of `sourceSize` (the
    // source's own size; the picture itself may already be scaled to the
    // size it is drawn at). An empty size means the picture's own.
    void setPicture(const QImage& picture, const QSize& sourceSize = {});
    void clearPicture();
    bool hasPicture() const { return !m_picture.isNull(); }
    // The source's size of the picture shown (empty when none).
    QSize pictureSize() const { return m_sourceSize; }

    // What gives the text drawn over the picture (empty for none), asked at
    // each paint so that it is never older than the picture.
    void setStatusSource(std::function<QString()> source) { m_statusSource = std::move(source); }

    // Where a picture of `picture` size lies inside a box of `box` size: as
    // large as fits with its aspect ratio, centred.
    static QRect pictureRect(const QSize& box, const QSize& picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintStatus(QPainter& painter);

    QImage m_picture;
    QSize m_sourceSize;
    std::function<QString()> m_statusSource;
};

} // namespace orvalo
