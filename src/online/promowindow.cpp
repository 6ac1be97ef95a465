#include "online/promowindow.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace orvalo {

namespace {

// The close button's picture: a white cross on a dark disc.
QIcon closeIcon()
{
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(5, 5), QPointF(11, 11));
    p.drawLine(QPointF(11, 5), QPointF(5, 11));
    return QIcon(picture);
}

} // namespace

QPoint promotionPosition(const QRect& freeArea, const QSize& size)
{
    return QPoint(freeArea.x() + freeArea.width() - size.width(),
                  freeArea.y() + freeArea.height() - size.height());
}

PromoWindow::PromoWindow(const PromotionRequest& request) : m_request(request)
{
    setObjectName(QStringLiteral("PromoWindow"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(300, 360);

    m_web = WebView::create(this);
    Q_ASSERT(m_web); // webEngineCanStart() has loaded the plugin
    m_web->setObjectName(QStringLiteral("Web1"));
    m_web->setGeometry(0, 0, 300, 360);
    connect(m_web, &WebView::pageFailed, this, [this] {
        emit pageFailed(m_request.address);
        close();
    });

    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("图形按钮1"));
    m_close->setGeometry(9, 6, 16, 16);
    m_close->setFlat(true);
    m_close->setIcon(closeIcon());
    m_close->setIconSize(QSize(16, 16));
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->raise();
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    m_fade.setObjectName(QStringLiteral("透明时钟"));
    connect(&m_fade, &QTimer::timeout, this, &PromoWindow::fadeTick);
}

void PromoWindow::present()
{
    const QSize size = m_request.size;
    resize(size);
    m_web->resize(size);
    m_web->setUrl(m_request.address);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen)
        move(promotionPosition(screen->availableGeometry(), size));
    setWindowOpacity(m_fadeLevel / 255.0);
    show();
    m_close->raise();
    m_fade.start(kFadePeriodMs);
    // No Shift+Ctrl is synthesised after the window appears. On the
    // desktops this program runs on (and on Windows, where the pop-up is
    // known from) that combination switches the user's keyboard layout or
    // input method, so pressing it on the user's behalf would leave them
    // typing in another language without having asked for it; the pop-up
    // takes no keyboard input of its own that would need it.
}

void PromoWindow::fadeTick()
{
    m_fadeLevel += kFadeStep;
    setWindowOpacity(std::min(m_fadeLevel, 255) / 255.0);
    if (m_fadeLevel >= 256)
        m_fade.stop();
}

} // namespace orvalo
