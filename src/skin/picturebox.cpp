#include "skin/picturebox.h"

#include <QPainter>

#include <algorithm>

namespace orvalo {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setPicture(const QImage& picture, const QSize& sourceSize)
{
    m_picture = picture;
    m_sourceSize = sourceSize.isEmpty() ? picture.size() : sourceSize;
    // Nobody sees a minimised window's pictures (some platforms paint it
    // all the same, several times a second per camera); a grab still draws
    // the newest, and the window is painted whole when it comes back.
    if (!window()->isMinimized())
        update();
}

void PictureBox::clearPicture()
{
    m_picture = QImage();
    m_sourceSize = QSize();
    update();
}

QRect PictureBox::pictureRect(const QSize& box, const QSize& picture)
{
    if (picture.isEmpty() || box.isEmpty())
        return QRect(QPoint(0, 0), box);
    const QSize fitted = picture.scaled(box, Qt::KeepAspectRatio);
    return QRect(QPoint((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2),
                 fitted);
}

void PictureBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture.isNull()) {
        const QRect target = pictureRect(size(), m_sourceSize);
        // A camera's preview comes at the size it is drawn at: a plain copy.
        // Only right after a resize, until the next one, is it scaled here.
        if (m_picture.size() == target.size())
            painter.drawImage(target.topLeft(), m_picture);
        else
            painter.drawImage(target, m_picture);
    }
    paintStatus(painter);
}

void PictureBox::paintStatus(QPainter& painter)
{
    const QString text = m_statusSource ? m_statusSource() : QString();
    if (text.isEmpty())
        return;
    QFont font = painter.font();
    font.setPixelSize(std::clamp(height() / 16, 10, 16));
    painter.setFont(font);
    const QRect area = rect().adjusted(6, 6, -6, -6);
    const QRect needed =
        painter.fontMetrics().boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.fillRect(needed.adjusted(-6, -4, 6, 4), QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

} // namespace orvalo
