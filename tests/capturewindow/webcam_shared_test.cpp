// More than one camera, and one camera wanted twice, through the real
// windows on the test camera: two surveillance lines on two cameras preview
// and record at once; a camera that a surveillance line holds is busy for
// the capture window (and the other way round) until the first lets go.
#include "support/testcamera/testcamerachild.h"
#include "webcamtesting.h"

#include "core/appstate.h"
#include "core/background.h"
#include "deviceui/capturedevice.h"
#include "support/dialogs.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"
#include "surveillance/storecheck.h"
#include "surveillance/surveillancewindow.h"

#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace orvalo;
using namespace orvalo::test;

namespace {

// A surveillance window in its own scratch home on the test cameras alone,
// shown; closed and gone at the end.
class LinesWindow {
public:
    LinesWindow()
    {
        qunsetenv("ORVALO_SOURCES");
        m_window = new SurveillanceWindow;
        m_window->show();
    }
    ~LinesWindow() { close(); }

    SurveillanceWindow* operator->() const { return m_window.data(); }
    CaptureDevice* pane(int line) const { return m_window->ui().devices[std::size_t(line - 1)]; }
    // Adds a line on source `source` (1-based); returns once it delivers.
    void addLine(int source) const
    {
        if (m_window->CameraCount() > 0)
            EXPECT_TRUE(answerDialogOf(source, [&] { m_window->ui().摄像头数->click(); }));
        else
            m_window->ui().摄像头数->click();
        EXPECT_TRUE(waitUntil([&] { return !m_window->AddingCamera(); }, 20000));
    }
    bool runs(int line) const
    {
        QTemporaryDir dir;
        return waitUntil([&] { return pane(line)->SaveFrame(dir.filePath("p.bmp")); }, 20000);
    }
    void close()
    {
        if (!m_window)
            return;
        m_window->close();
        delete m_window.data();
    }
    const ScratchHome& home() const { return m_home; }

private:
    ScratchHome m_home;
    QPointer<SurveillanceWindow> m_window;
};

} // namespace

// Two lines on two cameras (MJPEG-capable USB and YUYV-only) both preview
// and record into stores of their own that read back whole.
TESTCAMERA_TEST(WebcamTwoCameras, TwoLinesOnTwoCamerasPreviewAndRecord)
{
    LinesWindow window;
    window.addLine(1);
    // A new line starts on the first source until its own is chosen in the
    // source dialog; the first line is let run before, as a user sees its
    // picture before adding the next. (Added at once, the two race for the
    // first camera and the loser tries again a moment later.)
    ASSERT_TRUE(window.runs(1)) << window.pane(1)->statusText().toStdString();
    window.addLine(3);
    ASSERT_EQ(window->CameraCount(), 2);
    EXPECT_EQ(window.pane(1)->SourceText(), QStringLiteral("/dev/video40"));
    EXPECT_EQ(window.pane(2)->SourceText(), QStringLiteral("/dev/video42"));
    for (int line : {1, 2})
        ASSERT_TRUE(window.runs(line)) << line << window.pane(line)->statusText().toStdString();
    EXPECT_TRUE(rig.log().filter(QRegularExpression("^video40 streamon ")).size() == 1)
        << rig.log().join('\n').toStdString();
    EXPECT_TRUE(rig.log().filter(QRegularExpression("^video42 streamon ")).size() == 1)
        << rig.log().join('\n').toStdString();

    for (int line : {1, 2}) {
        window->ui().radios[std::size_t(line - 1)]->click();
        window->ui().录像按钮->click();
        ASSERT_EQ(window->RecordSeconds(line), 1);
    }
    // Both record at the same time for a while.
    for (int line : {1, 2}) {
        const std::int64_t from = window->lineStore(line).now();
        EXPECT_TRUE(
            waitUntil([&] { return window->lineStore(line).LastStoredAt() > from + 1500; }, 20000))
            << line;
    }
    for (int line : {1, 2}) {
        window->ui().radios[std::size_t(line - 1)]->click();
        window->ui().录像按钮->click(); // stop
    }
    waitForBackgroundWork();

    const QStringList stores = window.home().stores();
    ASSERT_EQ(stores.size(), 2) << stores.join(", ").toStdString();
    for (int line : {1, 2}) {
        SCOPED_TRACE(line);
        const QStringList ofLine = stores.filter(QStringLiteral("--(%1)").arg(line));
        ASSERT_EQ(ofLine.size(), 1) << stores.join(", ").toStdString();
        const StoreReport r = checkStore(window.home().video() + "/" + ofLine.first());
        EXPECT_TRUE(r.error.isEmpty()) << r.error.toStdString();
        EXPECT_GT(r.records, 3);
        EXPECT_TRUE(r.idsInOrder);
        EXPECT_EQ(r.undecodable, 0);
        EXPECT_TRUE(r.firstDecodesAlone);
    }
    EXPECT_TRUE(window.pane(1)->statusText().isEmpty());
    EXPECT_TRUE(window.pane(2)->statusText().isEmpty());
}

// The camera of a running surveillance line, opened in the capture window:
// the window says it is in use, and takes it up once the line lets go.
TESTCAMERA_TEST(WebcamTwoCameras, CameraHeldByALineIsBusyForTheCaptureWindow)
{
    auto lines = std::make_unique<LinesWindow>();
    lines->addLine(1);
    ASSERT_TRUE(lines->runs(1));

    CameraWindow window;
    ASSERT_TRUE(waitUntil([&] { return window.status().contains(kBusy); }, 20000))
        << window.status().toStdString();
    CaptureDevice* v1 = window.ui().V1;
    EXPECT_EQ(v1->sourceState(), CaptureDevice::SourceState::Failed);
    EXPECT_EQ(v1->lastFailure().code, ErrorCode::Busy);
    EXPECT_TRUE(v1->statusText().contains(kBusy)) << v1->statusText().toStdString();
    EXPECT_FALSE(window.ui().拍照->isEnabled());
    // The line goes on meanwhile.
    EXPECT_TRUE(lines->runs(1));
    EXPECT_TRUE(lines->pane(1)->statusText().isEmpty())
        << lines->pane(1)->statusText().toStdString();

    lines.reset(); // the line lets go
    ASSERT_TRUE(window.previewRuns()) << window.status().toStdString();
    EXPECT_FALSE(window.status().contains(kBusy)) << window.status().toStdString();
    EXPECT_EQ(v1->sourceState(), CaptureDevice::SourceState::Running);
    EXPECT_TRUE(window.close());
}

// The camera of the capture window, taken for a surveillance line: the
// line's pane says it is in use, and the line
// takes it up once the capture window closes.
TESTCAMERA_TEST(WebcamTwoCameras, CameraHeldByTheCaptureWindowIsBusyForALine)
{
    auto window = std::make_unique<CameraWindow>();
    ASSERT_TRUE(window->previewRuns());

    LinesWindow lines;
    // Adding the line tries the camera again until it delivers; a timer
    // reads the pane meanwhile and then closes the capture window, as the
    // user would.
    QString seen;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        CaptureDevice* pane = lines.pane(1);
        if (!pane->statusText().contains(kBusy))
            return;
        user.stop();
        seen = pane->statusText();
        (*window)->close();
    });
    user.start(20);
    lines.addLine(1);
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }, 20000))
        << lines.pane(1)->statusText().toStdString();
    EXPECT_TRUE(seen.contains(kBusy)) << seen.toStdString();
    ASSERT_TRUE(lines.runs(1)) << lines.pane(1)->statusText().toStdString();
    EXPECT_EQ(lines.pane(1)->sourceState(), CaptureDevice::SourceState::Running);
    EXPECT_TRUE(lines.pane(1)->statusText().isEmpty()) << lines.pane(1)->statusText().toStdString();
    EXPECT_TRUE(window->close());
}
