// The feedback form in the right half of the settings window: a message of
// 10 to 255 bytes (GBK) sent to the maker's server with one POST. A sent
// message locks the form for the rest of the window's life.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace orvalo {
class HttpTransfer;
}

namespace orvalo {

class FeedbackPanel : public QWidget {
    Q_OBJECT
public:
    // Fills `container` (the settings window's empty right half) and follows
    // its size. The controls keep their places relative to the group box
    // "w1" that holds the container; without such a box the container is
    // taken to sit where areaInGroupBox() says. UI thread.
    explicit FeedbackPanel(QWidget* container);
    // Abandons a submission that is still waiting for the server.
    ~FeedbackPanel() override;

    // Whether a submission waits for the server.
    bool sending() const { return !m_sending.isNull(); }

    // Where the form expects its container within the settings window's
    // group box: right of the divider, the box's full height.
    static QRect areaInGroupBox() { return QRect(313, 0, 225, 288); }

    // The message as it is sent (line breaks as "\r\n").
    QString message() const;

    // How a submission ended.
    enum class Outcome {
        Accepted,     // the server answered exactly "1"
        Offline,      // the online services are switched off: nothing was sent
        Unreachable,  // no answer: no network, no server address, refused, DNS, time-out
        ServerFailed, // the server answered, but not with "1"
        Abandoned,    // the window went away while waiting
    };

signals:
    // A submission ended (before its message, if any, is shown).
    void submissionEnded(orvalo::FeedbackPanel::Outcome outcome);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void placeControls();
    void updateCounters();
    void submit();
    // Sends the message; finish() follows when the server has answered, at
    // once when nothing can be sent.
    void send(const QString& message);
    // Tells the user how the submission ended and frees the form.
    void finish(Outcome outcome);

    QLabel* m_note = nullptr;         // 透明标签2
    QPlainTextEdit* m_text = nullptr; // 反馈内容
    QLabel* m_typedCaption = nullptr; // 透10
    QLabel* m_typed = nullptr;        // 已输入
    QLabel* m_leftCaption = nullptr;  // 透11
    QLabel* m_left = nullptr;         // 剩余
    QPushButton* m_submit = nullptr;  // 反馈信息
    QPointer<HttpTransfer> m_sending; // the submission under way
};

} // namespace orvalo
