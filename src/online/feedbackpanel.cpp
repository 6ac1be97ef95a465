#include "online/feedbackpanel.h"

#include "core/appstate.h"
#include "core/gbk.h"
#include "core/messagebox.h"
#include "online/formencode.h"
#include "online/httprequest.h"
#include "online/onlinesettings.h"

#include <QEvent>
#include <QHideEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orvalo {

namespace {

const char* const kCaption = "温馨提示"; // this form's messages carry no colon
constexpr int kMinimumBytes = 10;
constexpr int kMaximumBytes = 255;

// A control's place and size in the group box "w1".
struct Place {
    QWidget* widget;
    QRect inGroupBox;
};

// What the user reads when the message did not arrive; only a failure the
// server itself reported asks for the five minutes' patience.
QString failureText(FeedbackPanel::Outcome outcome)
{
    switch (outcome) {
    case FeedbackPanel::Outcome::Offline:
        return QStringLiteral("在线服务已关闭，反馈信息没有发送。\r\n\r\n"
                              "要开启在线服务，请退出Orvalo，然后不带 --offline 参数、"
                              "且不设置环境变量 ORVALO_OFFLINE（或将它设为 0）重新启动Orvalo。");
    case FeedbackPanel::Outcome::Unreachable:
        return QStringLiteral(
            "无法连接到反馈服务器（没有网络、找不到服务器、连接被拒绝或连接超时），"
            "反馈信息没有发送。\r\n\r\n请检查网络连接后再试。");
    default:
        return QStringLiteral("操作失败，请 5 分钟后重试！");
    }
}

} // namespace

FeedbackPanel::FeedbackPanel(QWidget* container) : QWidget(container)
{
    setObjectName(QStringLiteral("FeedbackPanel"));
    buildControls();
    if (container)
        container->installEventFilter(this);
    placeControls();
    updateCounters();
}

// The request under way, a child, is aborted with the panel.
FeedbackPanel::~FeedbackPanel() = default;

void FeedbackPanel::buildControls()
{
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromUtf8(name));
        return l;
    };
    m_note = label("透明标签2", QStringLiteral("感谢您使用Orvalo！欢迎您提出宝贵的意见和建议，"
                                               "我们会认真阅读每一条反馈。\n") +
                                    onlineSettings().contactChannels);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("反馈内容"));
    m_typedCaption = label("透10", QStringLiteral("已输入："));
    m_typed = label("已输入", QStringLiteral("0"));
    m_leftCaption = label("透11", QStringLiteral("剩  余："));
    m_left = label("剩余", QStringLiteral("255"));
    m_submit = new QPushButton(QStringLiteral("提交反馈信息"), this);
    m_submit->setObjectName(QStringLiteral("反馈信息"));

    connect(m_text, &QPlainTextEdit::textChanged, this, &FeedbackPanel::updateCounters);
    connect(m_submit, &QPushButton::clicked, this, &FeedbackPanel::submit);
}

void FeedbackPanel::placeControls()
{
    QWidget* container = parentWidget();
    if (!container)
        return;
    setGeometry(container->rect());
    // The container's corner within the group box.
    QPoint origin = areaInGroupBox().topLeft();
    for (QWidget* w = container->parentWidget(); w; w = w->parentWidget()) {
        if (w->objectName() == QStringLiteral("w1")) {
            origin = container->mapTo(w, QPoint(0, 0));
            break;
        }
    }
    const Place places[] = {
        {m_note, QRect(322, 24, 208, 80)},         {m_text, QRect(321, 97, 208, 109)},
        {m_typedCaption, QRect(320, 218, 50, 24)}, {m_typed, QRect(368, 218, 26, 24)},
        {m_leftCaption, QRect(321, 242, 50, 24)},  {m_left, QRect(368, 242, 26, 24)},
        {m_submit, QRect(428, 238, 100, 27)},
    };
    for (const Place& p : places)
        p.widget->setGeometry(p.inGroupBox.translated(-origin));
}

bool FeedbackPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeControls();
    return QWidget::eventFilter(watched, event);
}

void FeedbackPanel::hideEvent(QHideEvent* event)
{
    // The window was closed or hidden by the program (not minimised): a
    // submission still waiting for the server is given up.
    if (!event->spontaneous() && m_sending) {
        delete m_sending.data();
        finish(Outcome::Abandoned);
    }
    QWidget::hideEvent(event);
}

QString FeedbackPanel::message() const
{
    QString text = m_text->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void FeedbackPanel::updateCounters()
{
    const int length = gbkLength(message());
    m_typed->setText(QString::number(length));
    m_left->setText(QString::number(kMaximumBytes - length));
}

void FeedbackPanel::send(const QString& text)
{
    if (!onlineServicesEnabled()) {
        finish(Outcome::Offline);
        return;
    }
    // Without the server's address (its discovery found no network or no
    // server) there is nobody to send to.
    const QString base = appState().serverBaseAddress();
    if (base.isEmpty()) {
        finish(Outcome::Unreachable);
        return;
    }
    HttpOptions post;
    post.method = QStringLiteral("POST");
    post.headers = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");
    post.body = QByteArrayLiteral("Con=") + FormEncode(text).toLatin1();
    const QString url =
        base + QStringLiteral("Veld.asp?A=book&uId=") + FormEncode(appState().machineId);
    // The window runs on while the server answers; the request goes with the
    // panel, and a hidden window gives it up (hideEvent).
    m_sending = startHttpRequest(url, post, this, [this](const HttpReply& reply) {
        if (!reply.answered)
            finish(Outcome::Unreachable);
        else
            finish(fromGbk(reply.body) == QStringLiteral("1") ? Outcome::Accepted
                                                              : Outcome::ServerFailed);
    });
}

void FeedbackPanel::submit()
{
    const QString caption = QString::fromUtf8(kCaption);
    const QString text = message();
    const int length = gbkLength(text);
    if (length < kMinimumBytes || length > kMaximumBytes) {
        openSkinnedMessageBox(window(), QStringLiteral("反馈信息不能小于10个字符或大于255个字符！"),
                              caption, kStyleOk);
        return;
    }
    // The button waits for the answer.
    m_submit->setEnabled(false);
    send(text);
}

void FeedbackPanel::finish(Outcome outcome)
{
    m_sending = nullptr;
    emit submissionEnded(outcome);
    const QString caption = QString::fromUtf8(kCaption);
    if (outcome == Outcome::Abandoned || !isVisible()) {
        m_submit->setEnabled(true);
        return; // closed meanwhile: nobody to tell
    }
    if (outcome == Outcome::Accepted) {
        m_text->setEnabled(false);
        openSkinnedMessageBox(window(), QStringLiteral("反馈信息成功，感谢您的反馈！"), caption,
                              kStyleOk);
        return;
    }
    m_submit->setEnabled(true);
    openSkinnedMessageBox(window(), failureText(outcome), caption, kStyleOk);
}

} // namespace orvalo
