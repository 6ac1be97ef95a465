#include "online/promotions.h"

#include "core/appstate.h"
#include "core/gbk.h"
#include "core/messagebox.h"
#include "online/connectivitytest.h"
#include "online/webenginecheck.h"
#include "online/weblinks.h"

#include <QTimer>

namespace orvalo {

namespace {

// The exit question should not hold the exit long when the probe has to ask.
constexpr int kExitProbeSeconds = 5;

} // namespace

PromotionRequest choosePromotion(const QString& adPageAddress, const OnlineSettings& settings)
{
    const QUrl ad = serverAddress(adPageAddress, settings.addressPageGiven);
    if (gbkLength(adPageAddress) > 10 && ad.isValid())
        return {ad, QSize(324, 355)};
    return {serverAddress(settings.promotionPage, settings.promotionPageGiven), QSize(420, 460)};
}

bool promotionsDue()
{
    const AppState& state = appState();
    return state.runCount >= state.promotionRunThreshold;
}

Promotions::Promotions(QTimer* promotionTimer, QWidget* owner)
    : QObject(owner), m_timer(promotionTimer), m_owner(owner)
{
    if (m_timer)
        connect(m_timer, &QTimer::timeout, this, &Promotions::tick);
}

// A probe under way is a child and ends with the promotions.
Promotions::~Promotions()
{
    delete m_window.data();
}

void Promotions::tick()
{
    // Stopped first: the timer goes on only when this tick finds no network.
    m_timer->stop();
    const OnlineSettings settings = onlineSettings();
    if (m_probing)
        return;
    if (!promotionsDue() || !settings.enabled) {
        emit tickDone();
        return;
    }
    m_probing = true;
    testInternetReachable(settings, systemReachability(settings), this, [this](bool online) {
        m_probing = false;
        if (!online) {
            m_timer->start(); // offline: try again after another period
            emit tickDone();
            return;
        }
        ShowPromotion(choosePromotion(appState().adPageAddress(), onlineSettings()));
        emit tickDone();
    });
}

void Promotions::ShowPromotion(const PromotionRequest& request)
{
    if (!request.address.isValid())
        return;
    if (!webEngineCanStart()) {
        openWebPage(request.address.toString());
        return;
    }
    delete m_window.data();
    m_window = new PromoWindow(request);
    connect(m_window, &PromoWindow::pageFailed, this,
            [](const QUrl& address) { openWebPage(address.toString()); });
    m_window->present();
}

void Promotions::offerAtExit(std::function<void()> done)
{
    const auto finish = [this, done] {
        if (done)
            done();
        emit exitOfferDone();
    };
    const OnlineSettings settings = onlineSettings();
    const QUrl page = serverAddress(settings.promotionPage, settings.promotionPageGiven);
    if (!promotionsDue() || !settings.enabled || !page.isValid()) {
        finish();
        return;
    }
    testInternetReachable(
        settings, systemReachability(settings), this,
        [this, settings, page, finish](bool online) {
            if (!online) {
                finish();
                return;
            }
            const QString question =
                QStringLiteral("尊敬的用户，您即将退出程序；\r\n\r\n是否到 [") +
                settings.promotionName + QStringLiteral("] 转转，看看有什么合适的宝贝！");
            openSkinnedMessageBox(m_owner, question, QStringLiteral("温馨提示："),
                                  kStyleYesNoQuestion, this, [page, finish](int answer) {
                                      if (answer == AnswerYes)
                                          openWebPage(page.toString());
                                      finish();
                                  });
        },
        kExitProbeSeconds);
}

} // namespace orvalo
