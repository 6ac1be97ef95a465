// The "远程查看" section of the settings: on/off, the port, the password
// (entered twice) and "只允许本网络访问", with the view's state and its
// certificate's fingerprint. The settings window's form is full, so the
// section opens from its "远程查看" button as a dialog of its own.
//
// "应用" checks the boxes (a mismatch or a bad port is said in the window,
// nothing is saved), hashes a new password on a background thread, writes
// the section of Config.ini and switches the view at once. The password
// itself is kept nowhere: the boxes are cleared once it is hashed.
//
// UI thread.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvalo {

class RemoteView;

class RemoteViewPanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinPasswordLength = 8;

    // `view` outlives the panel (programRemoteView() in the program).
    RemoteViewPanel(RemoteView& view, QWidget* owner = nullptr);

    // "应用", callable directly.
    void apply();

signals:
    // A press of "应用" has been carried out (saved and switched), or
    // refused with the reason on the panel.
    void applied(bool saved);

private:
    void fillFromFile();
    void showState();
    void say(const QString& text);
    void store(const QString& newHash);

    RemoteView& m_view;
    QCheckBox* m_enabled = nullptr;  // 开启远程查看
    QLineEdit* m_port = nullptr;     // 端口
    QLineEdit* m_password = nullptr; // 密码
    QLineEdit* m_confirm = nullptr;  // 确认密码
    QCheckBox* m_lanOnly = nullptr;  // 只允许本网络访问
    QLabel* m_message = nullptr;     // 提示
    QLabel* m_state = nullptr;       // 状态
    QLabel* m_fingerprint = nullptr; // 证书指纹
    QPushButton* m_apply = nullptr;  // 应用
    bool m_hasPassword = false;      // Config.ini holds a hash
};

} // namespace orvalo
