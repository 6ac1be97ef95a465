// Every kind of message box and dialog the program shows is skinned before
// its first paint: no window-manager frame, a fade from opacity 0 to 250, and
// a close button that closes it, also for a box asked for by a worker
// thread. On a real X server with a window manager the frame is checked
// there; offscreen that check skips.
#include "core/messagebox.h"
#include "deviceui/capturedialogs.h"
#include "media/videoencoder.h"
#include "skin/readability.h"
#include "skin/skinengine.h"
#include "support/testwaits.h"
#include "x11frames.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace orvalo;
using namespace orvalo::test;

namespace {

bool onRealX()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Whether a window manager frames ordinary windows here: a plain window is
// shown and its frame looked for.
bool windowManagerFrames()
{
    static const bool frames = [] {
        if (!onRealX())
            return false;
        QWidget plain;
        plain.resize(200, 100);
        plain.show();
        if (!QTest::qWaitForWindowExposed(&plain))
            return false;
        return waitUntil([&] { return hasWindowManagerFrame(&plain); }, 3000);
    }();
    return frames;
}

// What was seen of the one dialog a case showed.
struct Seen {
    bool shown = false;
    bool skinnedBeforeShow = false;
    double opacityAtShow = -1;
    bool framelessOnScreen = false;
    bool frameless = false;
    int finalOpacity = -1;
    bool closedByButton = false;
};

// Watches top-level dialogs: how they are when shown, and once their fade
// has ended, closes them with the skin's close button.
class DialogWatcher : public QObject {
public:
    explicit DialogWatcher(SkinEngine& engine)
        : m_engine(engine), m_framesKnown(windowManagerFrames())
    {
        qApp->installEventFilter(this);
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start();
    }
    ~DialogWatcher() override { qApp->removeEventFilter(this); }
    Seen seen;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isWindow() && !m_dialog) {
            m_dialog = dialog;
            seen.shown = true;
            const WindowRecord* record = m_engine.record(dialog);
            seen.skinnedBeforeShow = record && record->config.isMessageBox;
            seen.opacityAtShow = dialog->windowOpacity();
        }
        return false;
    }

private:
    void poll()
    {
        if (!m_dialog || !m_dialog->isVisible() || seen.closedByButton)
            return;
        const WindowRecord* record = m_engine.record(m_dialog);
        if (!record || record->boxFade.timer.isActive() || !record->boxFade.started)
            return; // still fading in
        if (!m_dialog->windowHandle() || !m_dialog->windowHandle()->isExposed())
            return;
        if (m_framesKnown && frameExtents(m_dialog).isEmpty())
            return; // the window manager has not said yet
        seen.frameless = m_dialog->windowFlags() & Qt::FramelessWindowHint;
        seen.framelessOnScreen = !hasWindowManagerFrame(m_dialog);
        seen.finalOpacity = int(std::lround(m_dialog->windowOpacity() * 255));
        seen.closedByButton = true;
        QDialog* dialog = m_dialog;
        const QPointF close(dialog->width() - 17, 10);
        for (const QEvent::Type type :
             {QEvent::MouseMove, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const bool press = type == QEvent::MouseButtonPress;
            QMouseEvent event(type, close, dialog->mapToGlobal(close),
                              type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                              press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog, &event);
        }
    }

    SkinEngine& m_engine;
    const bool m_framesKnown; // a window manager that frames windows runs
    QPointer<QDialog> m_dialog;
    QTimer m_poll;
};

struct DialogCase {
    const char* name;
    // Shows the dialog and comes back once it is closed, with what it answered.
    std::function<QString()> run;
    QString answerWhenClosed;
};

void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name;
}

QString number(int n)
{
    return QString::number(n);
}

QString optionalText(bool given)
{
    return given ? QStringLiteral("chosen") : QStringLiteral("none");
}

// Opens a device dialog through `open` (which hands it the callback for its
// answer) and comes back once it has answered, with what it answered.
template <typename T>
QString answerOfDialog(const std::function<void(std::function<void(std::optional<T>)>)>& open)
{
    auto answer = std::make_shared<std::optional<std::optional<T>>>();
    open([answer](std::optional<T> chosen) { *answer = chosen; });
    waitUntil([&] { return answer->has_value(); }, 30000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // it deletes itself
    return answer->has_value() ? optionalText(answer->value().has_value())
                               : QStringLiteral("unanswered");
}

const DialogCase kCases[] = {
    {"notice",
     [] {
         return number(SkinnedMessageBox(nullptr, QStringLiteral("设置已保存。"),
                                         QStringLiteral("温馨提示："), kStyleOk));
     },
     number(AnswerOk)},
    {"question",
     [] {
         return number(SkinnedMessageBox(nullptr, QStringLiteral("确定要删除吗？"),
                                         QStringLiteral("温馨提示："), kStyleYesNoQuestion));
     },
     number(AnswerNo)},
    {"box_posted_by_a_worker_thread",
     [] {
         // The worker never waits for the UI thread: it gets the escape
         // answer at once, and the box is shown by the UI thread later.
         auto answer = std::async(std::launch::async, [] {
             return SkinnedMessageBox(nullptr, QStringLiteral("是否安装解码器？"),
                                      QStringLiteral("温馨提示："), kStyleYesNoQuestion);
         });
         while (answer.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
             QCoreApplication::processEvents();
         // Until the posted box has been shown, closed and deleted (a
         // closed box is deleted later, and only then does the engine
         // forget it).
         QPointer<QMessageBox> posted;
         bool seenOpen = false;
         QElapsedTimer clock;
         clock.start();
         while (clock.elapsed() < 10000 && !(seenOpen && !posted)) {
             QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
             QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
             for (QWidget* w : QApplication::topLevelWidgets()) {
                 if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                     posted = box;
                     seenOpen = true;
                 }
             }
         }
         return number(answer.get());
     },
     number(AnswerNo)},
    {"plain_task_modal_box",
     [] {
         // As the capture window asks whether to stop recording.
         QMessageBox box(QMessageBox::Question, QStringLiteral("温馨提示："),
                         QStringLiteral("录像正在进行中，您确认要停止录像？"),
                         QMessageBox::Yes | QMessageBox::No);
         box.setWindowModality(Qt::ApplicationModal);
         box.exec();
         return QString(box.clickedButton() == box.button(QMessageBox::Yes) ? "yes" : "no");
     },
     "no"},
    {"static_question",
     [] {
         return QString(QMessageBox::question(nullptr, QStringLiteral("提示"),
                                              QStringLiteral("开始捕获视频吗？")) ==
                                QMessageBox::Yes
                            ? "yes"
                            : "no");
     },
     "no"},
    {"source_dialog",
     [] {
         SourceSpec a, b;
         a.name = QStringLiteral("测试图像");
         b.name = QStringLiteral("彩条");
         return answerOfDialog<int>([&](auto answered) {
             openSourceDialog(nullptr, {a, b}, 1, QString(), answered);
         });
     },
     "none"},
    {"format_dialog",
     [] {
         V4l2Format f;
         f.pixelFormat = QStringLiteral("yuyv422");
         f.description = QStringLiteral("YUYV");
         f.width = 640;
         f.height = 480;
         f.rates = {30, 15};
         return answerOfDialog<FormatChoice>(
             [&](auto answered) { openFormatDialog(nullptr, {f}, FormatChoice{}, answered); });
     },
     "none"},
    {"compressor_dialog",
     [] {
         return answerOfDialog<VideoCodecChoice>([](auto answered) {
             openCompressionDialog(nullptr, videoCodecs(), VideoCodecChoice::H264, answered);
         });
     },
     "none"},
};

class ProgramDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ProgramDialogs, AreSkinnedFadeInAndCloseByTheirCloseButton)
{
    SkinEngine engine;
    DialogWatcher watcher(engine);
    const QString answer = GetParam().run();
    const Seen& seen = watcher.seen;
    ASSERT_TRUE(seen.shown);
    EXPECT_TRUE(seen.skinnedBeforeShow);
    EXPECT_EQ(seen.opacityAtShow, 0.0);
    EXPECT_EQ(seen.finalOpacity, 250);
    EXPECT_TRUE(seen.frameless);
    if (windowManagerFrames()) {
        EXPECT_TRUE(seen.framelessOnScreen) << "the window manager drew a frame";
    }
    EXPECT_TRUE(seen.closedByButton);
    EXPECT_EQ(answer, GetParam().answerWhenClosed);
    EXPECT_EQ(engine.windowCount(), 0); // forgotten once closed
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgramDialogs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProgramDialogs, FilePickersKeepTheDesktopsLook)
{
    SkinEngine engine;
    QDialog own;
    own.show();
    EXPECT_NE(engine.record(&own), nullptr);
    own.close();
    QWidget* picker = nullptr;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QFileDialog") && w->isVisible()) {
                picker = w;
                EXPECT_EQ(engine.record(w), nullptr);
                EXPECT_FALSE(w->windowFlags() & Qt::FramelessWindowHint);
                static_cast<QDialog*>(w)->reject();
            }
        }
    });
    QFileDialog dialog(nullptr, QStringLiteral("选择文件"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.exec();
    EXPECT_NE(picker, nullptr);
}

TEST(Menus, PopUpsTakeTheSkinsColoursAndStayReadable)
{
    for (const WinColour base : {WinColour(0x101010), WinColour(0xF0F0F0), WinColour(0x2060C0)}) {
        SkinEngine engine;
        SkinOptions skin;
        skin.colour = base;
        skin.accent = -1; // the accent follows the base colour
        engine.SetSkin(skin);
        QMenu menu;
        menu.addAction(QStringLiteral("显示隐藏"));
        menu.addAction(QStringLiteral("注销退出"))->setEnabled(false);
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }, 2000));
        const QPalette palette = menu.palette();
        EXPECT_EQ(palette.color(QPalette::Highlight), toQColor(base));
        EXPECT_GE(contrastRatio(palette.color(QPalette::Window), palette.color(QPalette::Text)),
                  kMinimumContrast);
        EXPECT_GE(contrastRatio(palette.color(QPalette::Window),
                                palette.color(QPalette::Disabled, QPalette::Text)),
                  3.0);
        EXPECT_GE(contrastRatio(palette.color(QPalette::Highlight),
                                palette.color(QPalette::HighlightedText)),
                  3.0);
        menu.close();
    }
}

} // namespace
