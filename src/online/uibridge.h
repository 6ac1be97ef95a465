// How the online task, on its own thread, gets user-interface work done: a
// question answered, a web page opened, the program ended. The work is posted
// to the UI thread; a question's answer is waited for, but never past a stop
// of the task, so the program can always end while a question is open.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <stop_token>

namespace orvalo {

class UiBridge {
public:
    struct Hooks {
        QPointer<QWidget> owner;             // owner of the message boxes (MainWindow)
        std::function<bool()> programEnding; // UI thread: the program is on its way out
        std::function<void()> endProgram;    // UI thread: the orderly exit
    };

    // `uiContext` lives on the UI thread and outlives every call made through
    // the bridge (work posted to it is dropped when it is gone). UI thread.
    UiBridge(QObject* uiContext, Hooks hooks, std::stop_token stop);

    // Opens the skinned box (openSkinnedMessageBox) on the UI thread, which
    // goes on with its events, and waits on this thread for the button
    // number. nullopt when the task is stopped, the program is ending (no box
    // is shown then, and an answer given while the program ends does not
    // count) or the box went with its owner unanswered. Task thread.
    std::optional<int> ask(const QString& text, const QString& caption, int style);
    // Opens a web page address in the user's browser, on the UI thread; false
    // at once when the address is not an http or https URL. Task thread.
    bool openWebPage(const QString& address);
    // Asks the UI thread for the orderly exit. Task thread.
    void endProgram();

private:
    QObject* m_context; // UI thread object; outlives the task thread
    Hooks m_hooks;
    std::stop_token m_stop;
};

} // namespace orvalo
