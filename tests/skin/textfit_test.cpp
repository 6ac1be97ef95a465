// Every text of every window fits its control, and every combo box's list
// opens at its control, on each of the three kinds of skin. The windows are
// walked as the user meets them: the capture window with its camera open, the
// surveillance window with a camera line, the others as they open.
//
// A text is measured with the control's own font. A control fails when its
// text (with the room the control needs beside it: a check box's box, a
// combo's arrow) is wider than the control, when a wrapped text is taller
// than its label, when a field too narrow for its text shows the end instead
// of the start, or when two controls of one panel cover each other. A combo
// box's list fails when it opens away from its control; any pop-up fails when
// it stays on the screen after its window has gone.
#include "app/mainwindow.h"
#include "app/remoteviewpanel.h"
#include "app/settingswindow.h"
#include "remote/remoteview.h"
#include "capture/capturewindow.h"
#include "convert/convertwindow.h"
#include "core/appstate.h"
#include "core/messagebox.h"
#include "playback/playbackwindow.h"
#include "skin/skinengine.h"
#include "skincases.h"
#include "support/dialogs.h"
#include "support/scratchhome.h"
#include "support/testwaits.h"
#include "surveillance/surveillancewindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <gtest/gtest.h>
#include <memory>

using namespace orvalo;
using namespace orvalo::test;

namespace {

// Room beside the text: a push button's frame, a check box's box and gap, a
// combo box's frame and arrow.
constexpr int kButtonFrame = 4;
constexpr int kIndicatorRoom = 18;
constexpr int kComboRoom = 22;

QString describe(const QWidget* w)
{
    QString name = w->objectName();
    if (name.isEmpty())
        name = QString::fromLatin1(w->metaObject()->className());
    return name + QStringLiteral(" in ") + w->window()->windowTitle();
}

int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

bool plainText(const QLabel* label)
{
    return !label->text().isEmpty() && label->pixmap().isNull() && !label->hasScaledContents() &&
           label->textFormat() != Qt::RichText &&
           !(label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

// The tooltip a control shows when the mouse rests over its middle.
QString tooltipOf(QWidget* w)
{
    QToolTip::hideText();
    const QPoint at = w->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &event);
    const QString text = QToolTip::isVisible() ? QToolTip::text() : w->toolTip();
    QToolTip::hideText();
    return text;
}

// What does not fit in one control; empty when it all fits.
QString misfit(QWidget* w)
{
    const QFontMetrics metrics(w->font());
    const int width = w->width();
    auto tooWide = [&](const QString& text, int room) -> QString {
        const int need = widestLine(metrics, text) + room;
        if (need <= width)
            return {};
        return QStringLiteral("“%1” needs %2 px, %3 has %4")
            .arg(text)
            .arg(need)
            .arg(describe(w))
            .arg(width);
    };
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (!plainText(label))
            return {};
        const QRect area = label->contentsRect();
        if (!label->wordWrap())
            return tooWide(label->text(), width - area.width());
        const QRect needed =
            metrics.boundingRect(area, int(label->alignment()) | Qt::TextWordWrap, label->text());
        if (needed.height() <= area.height() + 1 && needed.width() <= area.width() + 1)
            return {};
        return QStringLiteral("“%1” wraps to %2 × %3 px, %4 has %5 × %6")
            .arg(label->text())
            .arg(needed.width())
            .arg(needed.height())
            .arg(describe(w))
            .arg(area.width())
            .arg(area.height());
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        return tooWide(static_cast<QAbstractButton*>(w)->text(), kIndicatorRoom);
    if (auto* button = qobject_cast<QPushButton*>(w))
        return button->icon().isNull() ? tooWide(QString(button->text()).remove('&'), kButtonFrame)
                                       : QString();
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable())
            return {};
        // Too narrow for an entry: it shows the entry's start, and the tooltip
        // the whole of it.
        const QString fault = tooWide(combo->currentText(), kComboRoom);
        if (fault.isEmpty() || tooltipOf(combo) == combo->currentText())
            return {};
        return fault + QStringLiteral(", and its tooltip is “%1”").arg(tooltipOf(combo));
    }
    if (auto* group = qobject_cast<QGroupBox*>(w))
        return group->title().isEmpty() ? QString() : tooWide(group->title(), 2 * kIndicatorRoom);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // Too narrow for its text: the start shows while the user is elsewhere.
        if (edit->hasFocus() || metrics.horizontalAdvance(edit->text()) + 8 <= width)
            return {};
        if (edit->cursorPosition() == 0)
            return {};
        return QStringLiteral("“%1” shows its end, not its start, in %2")
            .arg(edit->text(), describe(w));
    }
    return {};
}

bool isDivider(const QWidget* w)
{
    auto* frame = qobject_cast<const QFrame*>(w);
    return frame && w->metaObject() == &QFrame::staticMetaObject &&
           (frame->frameShape() == QFrame::VLine || frame->frameShape() == QFrame::HLine);
}

bool isControl(const QWidget* w)
{
    return isDivider(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w) ||
           (qobject_cast<const QLabel*>(w) && plainText(static_cast<const QLabel*>(w)));
}

// Where the text of a control lies: labels only cover their text, so a label
// wider than its text may reach under its neighbour without harm.
QRect inkRect(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) {
        const QFontMetrics metrics(label->font());
        const QRect text = QStyle::alignedRect(
            label->layoutDirection(), label->alignment(),
            QSize(std::min(widestLine(metrics, label->text()), label->width()), metrics.height())
                .boundedTo(label->size()),
            label->contentsRect());
        return text.translated(label->pos());
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        // The box and its text; the rest of the control is empty.
        const QFontMetrics metrics(w->font());
        const int used =
            kIndicatorRoom + widestLine(metrics, static_cast<QAbstractButton*>(w)->text());
        return QRect(w->pos(), QSize(std::min(used, w->width()), w->height()));
    }
    return w->geometry();
}

// Controls of one parent that cover each other.
QStringList overlaps(QWidget* parent)
{
    QList<QWidget*> controls;
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && !child->isWindow() && isControl(child))
            controls << child;
    QStringList found;
    for (int i = 0; i < controls.size(); ++i)
        for (int j = i + 1; j < controls.size(); ++j)
            if (inkRect(controls[i]).intersects(inkRect(controls[j])))
                found << QStringLiteral("%1 (%2, %3 wide) covers %4 (%5, %6 wide)")
                             .arg(describe(controls[i]))
                             .arg(inkRect(controls[i]).x())
                             .arg(inkRect(controls[i]).width())
                             .arg(describe(controls[j]))
                             .arg(inkRect(controls[j]).x())
                             .arg(inkRect(controls[j]).width());
    return found;
}

QStringList walk(QWidget* window)
{
    QStringList faults;
    QList<QWidget*> parents{window};
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->window() != window)
            continue;
        parents << w;
        const QString fault = misfit(w);
        if (!fault.isEmpty())
            faults << fault;
    }
    for (QWidget* parent : parents)
        faults << overlaps(parent);
    return faults;
}

// The visible pop-up windows (menus, combo lists, completers) and dialogs.
QList<QWidget*> openPopups()
{
    QList<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowType() == Qt::Popup || qobject_cast<QDialog*>(w)))
            found << w;
    return found;
}

// A combo box's list opens over or next to the combo box.
QStringList comboPopupsAway(QWidget* window)
{
    QStringList faults;
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (!combo->isVisible() || !combo->isEnabled() || combo->count() == 0)
            continue;
        combo->showPopup();
        QWidget* popup = combo->view()->window();
        waitUntil([&] { return popup->isVisible(); }, 2000);
        const QRect at(combo->mapToGlobal(QPoint(0, 0)), combo->size());
        const QRect near = at.adjusted(-8, -8, 8, 8);
        int widest = 0;
        for (int row = 0; row < combo->count(); ++row)
            widest = std::max(
                widest,
                QFontMetrics(combo->view()->font()).horizontalAdvance(combo->itemText(row)));
        if (!popup->isVisible())
            faults << QStringLiteral("the list of %1 did not open").arg(describe(combo));
        else if (combo->view()->viewport()->width() < widest)
            faults << QStringLiteral("the list of %1 is %2 px wide, its entries need %3")
                          .arg(describe(combo))
                          .arg(combo->view()->viewport()->width())
                          .arg(widest);
        else if (!popup->frameGeometry().intersects(near))
            faults << QStringLiteral(
                          "the list of %1 opened at (%2, %3), the control is at (%4, %5)")
                          .arg(describe(combo))
                          .arg(popup->x())
                          .arg(popup->y())
                          .arg(at.x())
                          .arg(at.y());
        combo->hidePopup();
        waitUntil([&] { return !popup->isVisible(); }, 2000);
    }
    return faults;
}

// Clicks `button`; the dialog it opens must show and its texts fit; it is
// then closed.
QString dialogMisfits(QPushButton* button)
{
    QString fault = QStringLiteral("%1 opened no dialog").arg(describe(button));
    // The press opens the dialog and comes back; it is looked at from here.
    button->click();
    QWidget* dialog = nullptr;
    waitUntil(
        [&] {
            dialog = QApplication::activeModalWidget();
            return dialog && dialog->isVisible();
        },
        5000);
    if (!dialog)
        return fault;
    if (QTest::qWaitForWindowExposed(dialog))
        fault = walk(dialog).join('\n');
    else
        fault = QStringLiteral("the dialog of %1 was never shown").arg(describe(button));
    // It opens over the window it belongs to, not wherever the window
    // manager finds room.
    const QRect owner = button->window()->frameGeometry();
    if (!waitUntil([&] { return owner.contains(dialog->frameGeometry().center()); }, 2000))
        fault += QStringLiteral("\nthe dialog of %1 opened at (%2, %3), away from its window")
                     .arg(describe(button))
                     .arg(dialog->x())
                     .arg(dialog->y());
    if (auto* d = qobject_cast<QDialog*>(dialog))
        d->reject();
    else
        dialog->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return fault;
}

// Shows `text` in a message box over `owner` and walks the box once it is on
// the screen.
QStringList messageBoxMisfits(QWidget* owner, const QString& text, int style)
{
    QStringList faults{QStringLiteral("no message box for “%1”").arg(text)};
    QTimer::singleShot(0, [&] {
        QMessageBox* box = nullptr;
        waitUntil(
            [&] {
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box && box->isVisible();
            },
            5000);
        if (!box)
            return;
        if (QTest::qWaitForWindowExposed(box))
            faults = walk(box);
        const QRect screen = box->screen()->availableGeometry();
        if (!screen.contains(box->frameGeometry()))
            faults << QStringLiteral("the box for “%1” reaches off the screen").arg(text);
        box->reject();
    });
    SkinnedMessageBox(owner, text, QStringLiteral("温馨提示："), style);
    return faults;
}

class TextFit : public ::testing::TestWithParam<SkinCase> {
protected:
    void SetUp() override { qputenv("ORVALO_SOURCES", "test:size=320x240;test:size=640x480"); }
    void TearDown() override { qunsetenv("ORVALO_SOURCES"); }

    // Shows `window` and checks it, its combo lists and what stays behind.
    void check(QWidget* window)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        waitFor(200);
        const QStringList faults = walk(window) + comboPopupsAway(window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }

    SkinEngine m_engine;
    ScratchHome m_home;
};

TEST_P(TextFit, EveryWindowsTextFitsAndItsPopupsOpenAtTheirControls)
{
    auto answerer = std::make_unique<NoToEveryQuestion>();
    MainWindow main;
    ASSERT_EQ(main.runCreationSequence(), MainWindow::Start::Running);
    answerer.reset();
    applySkin(m_engine, GetParam().skin);
    check(&main);

    {
        CaptureWindow capture(&main);
        capture.show();
        capture.ui().打开视频->click();
        ASSERT_TRUE(waitUntil([&] { return capture.ui().拍照->isEnabled(); }, 15000));
        check(&capture);
        for (QPushButton* button : {capture.ui().画质调节, capture.ui().压缩设置}) {
            const QString fault = dialogMisfits(button);
            EXPECT_TRUE(fault.isEmpty()) << fault.toStdString();
        }
    }
    {
        SurveillanceWindow surveillance(&main);
        surveillance.show();
        surveillance.ui().摄像头数->click();
        ASSERT_TRUE(waitUntil([&] { return surveillance.ui().panes[0]->isVisible(); }, 15000));
        check(&surveillance);
    }
    {
        PlaybackWindow playback(&main);
        check(&playback);
    }
    {
        SettingsWindow settings(&main);
        check(&settings);
    }
    {
        RemoteView view(nullptr);
        RemoteViewPanel panel(view, &main);
        panel.setAttribute(Qt::WA_DeleteOnClose, false);
        check(&panel);
    }
    {
        ConvertWindow convert(&main);
        check(&convert);
    }
    {
        // A picture it cannot read, with a long name: the preview says why.
        const QString unreadable =
            m_home.path(QStringLiteral("IMG_20261214_101010_HDR_portrait_final_copy.jpeg"));
        QFile file(unreadable);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        appState().currentPhotoPath = unreadable;
        ConvertWindow convert(&main);
        QSignalSpy previewed(&convert, &ConvertWindow::previewFinished);
        ASSERT_TRUE(previewed.wait(10000));
        check(&convert);
        appState().currentPhotoPath.clear();
    }
    // Messages with long unbroken names in them: a path the conversion could
    // not read, a file the save would replace.
    const QString deep =
        QStringLiteral("/home/user/图片/相机导入/2026年12月14日/一个很长很长的文件夹名字/"
                       "另一个同样很长的文件夹名字/IMG_20261214_101010_HDR_portrait.jpeg");
    for (const auto& [text, style] :
         {std::pair{QStringLiteral(
                        "转换失败：“%1”不是可识别的图片（可转换 BMP、JPG、GIF、PNG、ICO 图片）。")
                        .arg(deep),
                    kStyleOk},
          std::pair{QStringLiteral("“%1”已存在。\r\n要替换它吗？").arg(deep),
                    kStyleYesNoQuestion}}) {
        const QStringList faults = messageBoxMisfits(&main, text, style);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    }

    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    waitFor(100);
    QStringList left;
    for (QWidget* popup : openPopups())
        left << QString::fromLatin1(popup->metaObject()->className()) + ' ' + popup->objectName();
    EXPECT_TRUE(left.isEmpty()) << "still on the screen: " << left.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Skins, TextFit, kSkinCases,
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
