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

Promotions::~Promotions()
{
    m_stop.request_stop();
    delete m_window.data();
}

void Promotions::tick()
{
    // Stopped first: the connectivity test waits with the event loop running.
    m_timer->stop();
    const OnlineSettings settings = onlineSettings();
    if (!promotionsDue() || !settings.enabled)
        return;
    if (!internetReachable(settings, systemReachability(settings), m_stop.get_token())) {
        if (!m_stop.stop_requested())
            m_timer->start(); // offline: try again after another period
        return;
    }
    ShowPromotion(choosePromotion(appState().adPageAddress(), settings));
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

void Promotions::offerAtExit()
{
    const OnlineSettings settings = onlineSettings();
    const QUrl page = serverAddress(settings.promotionPage, settings.promotionPageGiven);
    if (!promotionsDue() || !settings.enabled || !page.isValid() ||
        !internetReachable(settings, systemReachability(settings), m_stop.get_token(),
                           kExitProbeSeconds))
        return;
    const QString question = QStringLiteral("尊敬的用户，您即将退出程序；\r\n\r\n是否到 [") +
                             settings.promotionName +
                             QStringLiteral("] 转转，看看有什么合适的宝贝！");
    if (SkinnedMessageBox(m_owner, question, QStringLiteral("温馨提示："), kStyleYesNoQuestion) ==
        AnswerYes)
        openWebPage(page.toString());
}

} // namespace orvalo
