#include "app/remoteviewpanel.h"

#include "core/background.h"
#include "remote/remoteview.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvalo {

namespace {

template <typename T> T* named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromUtf8(name));
    return widget;
}

} // namespace

RemoteViewPanel::RemoteViewPanel(RemoteView& view, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_view(view)
{
    setObjectName(QStringLiteral("远程查看"));
    setWindowTitle(QStringLiteral("远程查看"));
    setAttribute(Qt::WA_DeleteOnClose);

    m_enabled = named(new QCheckBox(QStringLiteral("开启远程查看（用手机浏览器查看监控画面）")),
                      "开启远程查看");
    m_port = named(new QLineEdit, "端口");
    m_port->setMaxLength(5);
    m_password = named(new QLineEdit, "密码");
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm = named(new QLineEdit, "确认密码");
    m_confirm->setEchoMode(QLineEdit::Password);
    m_lanOnly = named(new QCheckBox(QStringLiteral("只允许本网络访问")), "只允许本网络访问");
    m_message = named(new QLabel, "提示");
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_state = named(new QLabel, "状态");
    m_state->setWordWrap(true);
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fingerprint = named(new QLabel, "证书指纹");
    m_fingerprint->setWordWrap(true);
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_apply = named(new QPushButton(QStringLiteral("应用")), "应用");

    auto* form = new QFormLayout;
    form->addRow(m_enabled);
    form->addRow(QStringLiteral("端口："), m_port);
    form->addRow(QStringLiteral("密码："), m_password);
    form->addRow(QStringLiteral("再次输入密码："), m_confirm);
    form->addRow(m_lanOnly);
    form->addRow(QStringLiteral("状态："), m_state);
    form->addRow(QStringLiteral("证书指纹（SHA-256）："), m_fingerprint);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_apply);
    layout->addLayout(buttons);
    resize(460, 330);

    connect(m_apply, &QPushButton::clicked, this, &RemoteViewPanel::apply);
    connect(&m_view, &RemoteView::stateChanged, this, &RemoteViewPanel::showState);
    fillFromFile();
    showState();
}

void RemoteViewPanel::fillFromFile()
{
    const RemoteViewSettings settings = readRemoteViewSettings();
    m_enabled->setChecked(settings.enabled);
    m_port->setText(QString::number(settings.port));
    m_lanOnly->setChecked(settings.lanOnly);
    m_hasPassword = !settings.passwordHash.isEmpty();
    m_password->setPlaceholderText(m_hasPassword ? QStringLiteral("已设置（不改请留空）")
                                                 : QStringLiteral("至少8个字符"));
}

void RemoteViewPanel::showState()
{
    switch (m_view.state()) {
    case RemoteView::State::Off:
        m_state->setText(QStringLiteral("已关闭（没有端口在监听）"));
        break;
    case RemoteView::State::Starting:
        m_state->setText(QStringLiteral("正在开启…"));
        break;
    case RemoteView::State::On:
        m_state->setText(QStringLiteral("已开启：在手机浏览器中打开 %1").arg(m_view.url()));
        break;
    case RemoteView::State::Failed:
        m_state->setText(m_view.errorText());
        break;
    }
    m_fingerprint->setText(m_view.state() == RemoteView::State::On
                               ? m_view.fingerprint()
                               : QStringLiteral("开启后显示；第一次连接时请在手机上核对"));
}

void RemoteViewPanel::say(const QString& text)
{
    m_message->setText(text);
}

void RemoteViewPanel::apply()
{
    const QString port = m_port->text().trimmed();
    bool portOk = false;
    const int portNumber = port.toInt(&portOk);
    if (!portOk || portNumber < 1024 || portNumber > 65535) {
        say(QStringLiteral("端口“%1”不可用：请填写 1024 到 65535 之间的整数。").arg(port));
        m_port->setFocus();
        emit applied(false);
        return;
    }
    const QString password = m_password->text();
    if (password != m_confirm->text()) {
        say(QStringLiteral("两次输入的密码不一致，请重新输入。"));
        m_confirm->clear();
        m_confirm->setFocus();
        emit applied(false);
        return;
    }
    if (!password.isEmpty() && password.size() < kMinPasswordLength) {
        say(QStringLiteral("密码太短：至少需要%1个字符。").arg(kMinPasswordLength));
        m_password->setFocus();
        emit applied(false);
        return;
    }
    if (password.isEmpty() && !m_hasPassword && m_enabled->isChecked()) {
        say(QStringLiteral("开启远程查看之前，请设置密码（输入两次）。"));
        m_password->setFocus();
        emit applied(false);
        return;
    }
    say(QString());
    m_password->clear();
    m_confirm->clear();
    if (password.isEmpty())
        return store(QString());
    // Hashing takes a deliberate moment: off the UI thread.
    m_apply->setEnabled(false);
    say(QStringLiteral("正在保存…"));
    runInBackground(
        this, [password] { return hashRemotePassword(password); },
        [this](const QString& hash) {
            m_apply->setEnabled(true);
            if (hash.isEmpty()) {
                say(QStringLiteral("无法保存密码（内存不足），设置没有改变。"));
                emit applied(false);
                return;
            }
            say(QString());
            store(hash);
        });
}

void RemoteViewPanel::store(const QString& newHash)
{
    RemoteViewSettings settings = readRemoteViewSettings();
    settings.enabled = m_enabled->isChecked();
    settings.port = m_port->text().trimmed().toInt();
    settings.lanOnly = m_lanOnly->isChecked();
    if (!newHash.isEmpty())
        settings.passwordHash = newHash;
    if (!writeRemoteViewSettings(settings)) {
        say(QStringLiteral("无法写入配置文件，设置没有保存。"));
        emit applied(false);
        return;
    }
    m_hasPassword = !settings.passwordHash.isEmpty();
    fillFromFile();
    m_view.apply(settings);
    emit applied(true);
}

} // namespace orvalo
