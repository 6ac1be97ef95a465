// The promotion pop-up: a small web page that fades in at the bottom right
// of the screen, above the desktop's panel, with a close button.
#pragma once

#include "online/webview.h"

#include <QSize>
#include <QTimer>
#include <QUrl>
#include <QWidget>

class QPushButton;

namespace orvalo {

// What ShowPromotion hands to the window: the page and its size.
struct PromotionRequest {
    QUrl address;
    QSize size;
};

class PromoWindow : public QWidget {
    Q_OBJECT
public:
    // Opacity steps of the fade-in, every 100 ms, from 0 to full (26 steps).
    static constexpr int kFadeStep = 10;
    static constexpr int kFadePeriodMs = 100;

    // A window without owner, deleted when closed. Only made when
    // webEngineCanStart() holds (the web view's plugin is loaded then). UI
    // thread.
    explicit PromoWindow(const PromotionRequest& request);

    // Sizes the window and the page, loads the page, puts the window in the
    // bottom-right corner of the screen's free area, shows it transparent and
    // starts the fade-in.
    void present();

    int fadeLevel() const { return m_fadeLevel; }
    bool fading() const { return m_fade.isActive(); }
    WebView* view() const { return m_web; }

signals:
    // The page's process could not run; the window closes itself and the
    // page should be shown elsewhere.
    void pageFailed(const QUrl& address);

private:
    void fadeTick();

    PromotionRequest m_request;
    WebView* m_web = nullptr;       // Web1
    QPushButton* m_close = nullptr; // 图形按钮1
    QTimer m_fade;                  // 透明时钟
    int m_fadeLevel = 0;
};

// Where a window of `size` goes: the bottom-right corner of `freeArea`, the
// screen without the desktop's panels.
QPoint promotionPosition(const QRect& freeArea, const QSize& size);

} // namespace orvalo
