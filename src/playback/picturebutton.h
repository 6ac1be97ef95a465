// The play/pause button of the playback window: a button drawn only with
// pictures, one for the normal look and one while the mouse is over it, and
// a tag that tells which look it shows. UI thread.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace orvalo {

class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

    void setPictures(const QPixmap& normal, const QPixmap& hot);
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }

    QSize sizeHint() const override { return {38, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap m_normal;
    QPixmap m_hotPicture;
    QString m_tag;
    bool m_hover = false;
};

enum class PlayLook { Play, Pause };

// Our own 36 x 35 pictures (24-bit) of the play and pause looks, plain or
// highlighted.
QPixmap playButtonPicture(PlayLook look, bool highlighted);

} // namespace orvalo
