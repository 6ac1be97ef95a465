// The feedback form on its own, in a container the size of the settings
// window's right half, sending to a real local server.
#include "boxanswerer.h"
#include "core/appstate.h"
#include "core/gbk.h"
#include "online/feedbackpanel.h"
#include "online/formencode.h"
#include "support/testwaits.h"
#include "testhttpserver.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <vector>

using namespace orvalo;
using namespace orvalo::test;

namespace {

struct EncodeCase {
    const char* text;
    const char* encoded;
};

void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.text;
}

class FormEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(FormEncoding, PercentEncodesTheGbkBytes)
{
    EXPECT_EQ(FormEncode(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().encoded));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FormEncoding,
    ::testing::Values(EncodeCase{"abc +1", "abc%20%2B1"}, EncodeCase{"Az09@./*,-_", "Az09@./*,-_"},
                      EncodeCase{"中", "%D6%D0"}, // GBK D6 D0
                      EncodeCase{"a=b&c", "a%3Db%26c"},
                      EncodeCase{"\t~`[]^{}:?", "%09%7E%60%5B%5D%5E%7B%7D%3A%3F"},
                      EncodeCase{"\r\n", "%0D%0A"}, EncodeCase{"", ""}));

class Feedback : public ::testing::Test {
protected:
    void SetUp() override
    {
        appState().setServerBaseAddress(server.url("/srv/"));
        appState().machineId = "M1";
        window.resize(FeedbackPanel::areaInGroupBox().size());
        panel = new FeedbackPanel(&window);
        window.show();
    }
    void TearDown() override { appState().setServerBaseAddress({}); }

    template <typename T> T* control(const char* name)
    {
        return window.findChild<T*>(QString::fromUtf8(name));
    }
    void type(const QString& text) { control<QPlainTextEdit>("反馈内容")->setPlainText(text); }
    void submit() { control<QPushButton>("反馈信息")->click(); }
    // Waits until `count` boxes have been shown: the form answers from the
    // event loop once the server has.
    static bool boxesShown(const BoxAnswerer& answers, int count)
    {
        return waitUntil([&] { return answers.count() >= count; }, 30000) &&
               answers.count() == count;
    }
    void answerWith(const QByteArray& body)
    {
        server.setHandler([body](const SeenRequest&) { return ServerAnswer::ok(body); });
    }

    TestHttpServer server;
    QWidget window; // the settings window's empty right half
    FeedbackPanel* panel = nullptr;
};

TEST_F(Feedback, ControlsSitWhereTheGroupBoxPlacesThem)
{
    const struct {
        const char* name;
        QRect inGroupBox;
    } places[] = {{"透明标签2", {322, 24, 208, 80}}, {"反馈内容", {321, 97, 208, 109}},
                  {"透10", {320, 218, 50, 24}},      {"已输入", {368, 218, 26, 24}},
                  {"透11", {321, 242, 50, 24}},      {"剩余", {368, 242, 26, 24}},
                  {"反馈信息", {428, 238, 100, 27}}};
    const QPoint area = FeedbackPanel::areaInGroupBox().topLeft();
    for (const auto& p : places) {
        QWidget* w = control<QWidget>(p.name);
        ASSERT_TRUE(w) << p.name;
        EXPECT_EQ(QRect(w->mapTo(&window, QPoint(0, 0)) + area, w->size()), p.inGroupBox) << p.name;
    }
    EXPECT_EQ(panel->geometry(), window.rect());

    // Inside a group box "w1", the places hold wherever its container sits.
    QWidget box;
    box.setObjectName("w1");
    box.resize(538, 288);
    QWidget* container = new QWidget(&box);
    container->setGeometry(300, 10, 238, 278);
    auto* inBox = new FeedbackPanel(container);
    QWidget* submitButton = inBox->findChild<QWidget*>("反馈信息");
    EXPECT_EQ(submitButton->mapTo(&box, QPoint(0, 0)), QPoint(428, 238));
    container->setGeometry(310, 0, 228, 288); // moved before the window shows
    box.show();
    EXPECT_EQ(submitButton->mapTo(&box, QPoint(0, 0)), QPoint(428, 238));
    EXPECT_EQ(inBox->size(), QSize(228, 288));
    container->setGeometry(306, 0, 232, 288); // and after
    EXPECT_EQ(submitButton->mapTo(&box, QPoint(0, 0)), QPoint(428, 238));
    EXPECT_EQ(inBox->size(), QSize(232, 288));
}

TEST_F(Feedback, CountersShowGbkBytesTypedAndLeft)
{
    EXPECT_EQ(control<QLabel>("已输入")->text(), "0");
    EXPECT_EQ(control<QLabel>("剩余")->text(), "255");
    type(QStringLiteral("ab中文"));
    EXPECT_EQ(control<QLabel>("已输入")->text(), "6");
    EXPECT_EQ(control<QLabel>("剩余")->text(), "249");
    type(QStringLiteral("a\nb")); // a line break counts as CR LF
    EXPECT_EQ(control<QLabel>("已输入")->text(), "4");
    type(QString(300, 'x'));
    EXPECT_EQ(control<QLabel>("剩余")->text(), "-45");
}

struct LengthCase {
    const char* name;
    QString text;
    bool sent;
};

void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeedbackLengths : public Feedback, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(FeedbackLengths, TenTo255BytesAreSent)
{
    answerWith("1");
    BoxAnswerer answers;
    type(GetParam().text);
    submit();
    ASSERT_TRUE(boxesShown(answers, 1));
    EXPECT_EQ(answers.captions[0], QStringLiteral("温馨提示"));
    if (!GetParam().sent) {
        EXPECT_EQ(answers.texts[0], QStringLiteral("反馈信息不能小于10个字符或大于255个字符！"));
        EXPECT_EQ(server.requestCount(), 0);
        EXPECT_TRUE(control<QPushButton>("反馈信息")->isEnabled());
        return;
    }
    EXPECT_EQ(answers.texts[0], QStringLiteral("反馈信息成功，感谢您的反馈！"));
    ASSERT_EQ(server.requestCount(), 1);
    const SeenRequest r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/srv/Veld.asp?A=book&uId=M1");
    EXPECT_EQ(r.body, "Con=" + FormEncode(GetParam().text).toLatin1());
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.headerCount("Content-Type"), 1);
    EXPECT_EQ(r.header("Content-Length"), QByteArray::number(r.body.size()));
    // A sent message locks the form.
    EXPECT_FALSE(control<QPlainTextEdit>("反馈内容")->isEnabled());
    EXPECT_FALSE(control<QPushButton>("反馈信息")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, FeedbackLengths,
    ::testing::Values(LengthCase{"bytes9", QString(9, 'a'), false},
                      LengthCase{"bytes10", QString(10, 'a'), true},
                      LengthCase{"bytes255", QString(255, 'a'), true},
                      LengthCase{"bytes256", QString(256, 'a'), false},
                      LengthCase{"chinese5", QStringLiteral("很好的软件"), true},
                      LengthCase{"chinese4", QStringLiteral("很好软件"), false},
                      LengthCase{"mixed", QStringLiteral("abc +1 中文 & 100%"), true}),
    [](const auto& info) { return std::string(info.param.name); });

struct AnswerCase {
    const char* name;
    QByteArray answer;
    bool success;
};

void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeedbackAnswers : public Feedback, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(FeedbackAnswers, OnlyExactlyOneIsSuccess)
{
    answerWith(GetParam().answer);
    BoxAnswerer answers;
    type(QStringLiteral("一条足够长的反馈"));
    submit();
    ASSERT_TRUE(boxesShown(answers, 1));
    EXPECT_EQ(answers.texts[0], GetParam().success ? QStringLiteral("反馈信息成功，感谢您的反馈！")
                                                   : QStringLiteral("操作失败，请 5 分钟后重试！"));
    EXPECT_EQ(control<QPushButton>("反馈信息")->isEnabled(), !GetParam().success);
    EXPECT_EQ(control<QPlainTextEdit>("反馈内容")->isEnabled(), !GetParam().success);
}

INSTANTIATE_TEST_SUITE_P(Answers, FeedbackAnswers,
                         ::testing::Values(AnswerCase{"one", "1", true},
                                           AnswerCase{"oneSpace", "1 ", false},
                                           AnswerCase{"oneLineBreak", "1\r\n", false},
                                           AnswerCase{"zero", "0", false},
                                           AnswerCase{"empty", "", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Why a message did not arrive decides what the user reads: only a failure
// the server itself reported asks for five minutes' patience.
enum class Fault { ServerError, ServerSaysNo, RefusedPort, NoServerAddress, Offline };

struct FailureCase {
    const char* name;
    Fault fault;
    std::vector<const char*> says; // parts of the message
    bool reachesServer;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeedbackFailures : public Feedback, public ::testing::WithParamInterface<FailureCase> {
protected:
    void TearDown() override
    {
        qunsetenv("ORVALO_OFFLINE");
        Feedback::TearDown();
    }
    // A port on 127.0.0.1 where nobody listens.
    static quint16 closedPort()
    {
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }
};

TEST_P(FeedbackFailures, TheMessageSaysWhyAndTheFormStaysUsable)
{
    switch (GetParam().fault) {
    case Fault::ServerError:
        server.setHandler([](const SeenRequest&) {
            return ServerAnswer{500, "Internal Server Error", {}, "error"};
        });
        break;
    case Fault::ServerSaysNo:
        answerWith("0");
        break;
    case Fault::RefusedPort:
        appState().setServerBaseAddress(
            QStringLiteral("http://127.0.0.1:%1/srv/").arg(closedPort()));
        break;
    case Fault::NoServerAddress:
        appState().setServerBaseAddress({});
        break;
    case Fault::Offline:
        qputenv("ORVALO_OFFLINE", "1");
        break;
    }
    BoxAnswerer answers;
    type(QStringLiteral("一条足够长的反馈"));
    submit();
    ASSERT_TRUE(boxesShown(answers, 1));
    EXPECT_EQ(answers.captions[0], QStringLiteral("温馨提示"));
    const QString& text = answers.texts[0];
    for (const char* part : GetParam().says)
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << text.toStdString();
    // Patience is asked for only when the server itself said no.
    EXPECT_EQ(text.contains(QStringLiteral("5 分钟")), GetParam().reachesServer);
    EXPECT_EQ(server.requestCount(), GetParam().reachesServer ? 1 : 0);
    EXPECT_TRUE(control<QPushButton>("反馈信息")->isEnabled());
    EXPECT_TRUE(control<QPlainTextEdit>("反馈内容")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FeedbackFailures,
    ::testing::Values(
        FailureCase{"serverError", Fault::ServerError, {"操作失败，请 5 分钟后重试！"}, true},
        FailureCase{"serverSaysNo", Fault::ServerSaysNo, {"操作失败，请 5 分钟后重试！"}, true},
        FailureCase{"refusedPort", Fault::RefusedPort, {"无法连接到反馈服务器", "网络"}, false},
        FailureCase{"noServerAddress", Fault::NoServerAddress, {"无法连接到反馈服务器"}, false},
        // How to switch them on again, too.
        FailureCase{
            "offline", Fault::Offline, {"在线服务已关闭", "--offline", "ORVALO_OFFLINE"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Feedback, AfterAFailureTheUserMayRetryAtOnce)
{
    appState().setServerBaseAddress({});
    BoxAnswerer answers;
    type(QStringLiteral("一条足够长的反馈"));
    submit();
    ASSERT_TRUE(boxesShown(answers, 1));
    EXPECT_TRUE(control<QPushButton>("反馈信息")->isEnabled());
    // At once again: the client keeps no rate limit.
    appState().setServerBaseAddress(server.url("/srv/"));
    answerWith("1");
    submit();
    ASSERT_TRUE(boxesShown(answers, 2));
    EXPECT_EQ(answers.texts[1], QStringLiteral("反馈信息成功，感谢您的反馈！"));
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(Feedback, WindowRunsOnDuringTheWaitAndClosingItEndsTheWait)
{
    server.setHandler([](const SeenRequest&) { return ServerAnswer{200, "OK", {}, "", 0, true}; });
    BoxAnswerer answers;
    type(QStringLiteral("一条足够长的反馈"));
    std::vector<FeedbackPanel::Outcome> ended;
    QObject::connect(panel, &FeedbackPanel::submissionEnded,
                     [&](FeedbackPanel::Outcome outcome) { ended.push_back(outcome); });
    submit();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() > 0; }, 30000));
    EXPECT_TRUE(panel->sending());
    EXPECT_FALSE(control<QPushButton>("反馈信息")->isEnabled());
    window.close();
    ASSERT_EQ(ended.size(), 1u); // given up at once, not at the 90 s time-out
    EXPECT_EQ(ended[0], FeedbackPanel::Outcome::Abandoned);
    EXPECT_FALSE(panel->sending());
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.openBox(), nullptr); // nobody left to tell
}

// The click only starts the submission: the handler returns to the event
// loop at once (no loop of its own runs inside it), and the answer arrives
// through that loop.
TEST_F(Feedback, SubmittingReturnsAtOnceAndTheAnswerComesThroughTheEventLoop)
{
    answerWith("1");
    BoxAnswerer answers;
    type(QStringLiteral("一条足够长的反馈"));
    submit();
    EXPECT_EQ(answers.count(), 0);
    EXPECT_TRUE(control<QPlainTextEdit>("反馈内容")->isEnabled()); // not answered yet
    EXPECT_FALSE(control<QPushButton>("反馈信息")->isEnabled());
    ASSERT_TRUE(boxesShown(answers, 1));
    EXPECT_EQ(answers.texts[0], QStringLiteral("反馈信息成功，感谢您的反馈！"));
}

// The settings window may go while the server has not answered, or while
// the answer's box is up: nothing is freed twice and nothing shows later.
struct WindowGoneCase {
    const char* name;
    bool whileBoxShows;
};

void PrintTo(const WindowGoneCase& c, std::ostream* os)
{
    *os << c.name;
}

class FeedbackWindowGone : public ::testing::TestWithParam<WindowGoneCase> {};

TEST_P(FeedbackWindowGone, DeletingTheWindowEndsEverything)
{
    TestHttpServer server;
    const bool whileBoxShows = GetParam().whileBoxShows;
    server.setHandler([whileBoxShows](const SeenRequest&) {
        return whileBoxShows ? ServerAnswer::ok("1") : ServerAnswer{200, "OK", {}, "", 0, true};
    });
    appState().setServerBaseAddress(server.url("/srv/"));
    BoxAnswerer answers;
    answers.hold(true);
    auto* window = new QWidget;
    window->resize(FeedbackPanel::areaInGroupBox().size());
    new FeedbackPanel(window);
    window->show();
    window->findChild<QPlainTextEdit*>(QStringLiteral("反馈内容"))
        ->setPlainText(QStringLiteral("一条足够长的反馈"));
    window->findChild<QPushButton*>(QStringLiteral("反馈信息"))->click();
    if (whileBoxShows)
        ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }, 30000)); // noted, held open
    else
        ASSERT_TRUE(waitUntil([&] { return server.requestCount() > 0; }, 30000));
    delete window;
    QCoreApplication::processEvents();
    EXPECT_EQ(answers.openBox(), nullptr);
    EXPECT_EQ(answers.count(), whileBoxShows ? 1 : 0);
    appState().setServerBaseAddress({});
}

INSTANTIATE_TEST_SUITE_P(Moments, FeedbackWindowGone,
                         ::testing::Values(WindowGoneCase{"whileWaiting", false},
                                           WindowGoneCase{"whileTheBoxShows", true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
