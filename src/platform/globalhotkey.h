// A global hotkey on X11: the key is grabbed on the root window, so it reaches
// the program whichever window has the focus.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>

namespace orvalo {

class GlobalHotkey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit GlobalHotkey(QObject* parent = nullptr);
    ~GlobalHotkey() override;

    // Grabs the virtual key without modifiers (and with Caps Lock and Num
    // Lock, which would otherwise hide it). False, and nothing grabbed, when
    // there is no X server or another program holds the key. UI thread.
    bool registerKey(int virtualKey);
    bool isRegistered() const { return m_keycode != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void activated();

private:
    void ungrab();

    std::uint8_t m_keycode = 0;
    std::uint32_t m_root = 0;
    std::uint32_t m_lastReleaseTime = 0;
};

} // namespace orvalo
