// Promotions, from the 1000th start on and only while online: one pop-up per
// run when MainWindow's promotion timer fires, and a question at exit.
#pragma once

#include "online/onlinesettings.h"
#include "online/promowindow.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;

namespace orvalo {

// The ad page from the update file when it is a web address longer than 10
// bytes (shown at 324 x 355), else the default promotion page (420 x 460).
// Either only over https, unless the user chose the server (for the ad page)
// or the promotion page; an empty address when neither may be shown.
PromotionRequest choosePromotion(const QString& adPageAddress, const OnlineSettings& settings);

// True when this start counts for promotions (RunCount >= PromotionRunThreshold).
bool promotionsDue();

class Promotions : public QObject {
    Q_OBJECT
public:
    // Handles the ticks of `promotionTimer` (MainWindow's 广告时钟, armed at
    // start-up); `owner` owns the exit question. UI thread.
    Promotions(QTimer* promotionTimer, QWidget* owner);
    // Closes the pop-up and gives up a connectivity test under way.
    ~Promotions() override;

    // Loads the pop-up for the page, or opens the page in the user's browser
    // where no web view can start.
    void ShowPromotion(const PromotionRequest& request);
    // The exit question: when due and online, asks whether to visit the
    // promotion page and opens it on Yes. Returns at once; the probe and the
    // question run from the event loop, and `done` follows when the offer
    // has ended (at once when there is nothing to offer). Neither comes when
    // the promotions go first.
    void offerAtExit(std::function<void()> done = {});

    PromoWindow* window() const { return m_window; }

signals:
    // A tick of 广告时钟 has ended (its connectivity test included).
    void tickDone();
    // The exit offer has ended.
    void exitOfferDone();

private:
    void tick();

    QTimer* m_timer;
    QWidget* m_owner;
    QPointer<PromoWindow> m_window;
    bool m_probing = false; // a tick's connectivity test is under way
};

} // namespace orvalo
