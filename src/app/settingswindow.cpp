#include "app/settingswindow.h"

#include "online/feedbackpanel.h"

#include "app/remotelinefeed.h"
#include "app/remoteviewpanel.h"
#include "app/rundirectory.h"
#include "core/appstate.h"
#include "core/messagebox.h"
#include "core/settings.h"
#include "core/textutil.h"
#include "platform/autostart.h"
#include "platform/desktopentry.h"
#include "skin/panelledwindow.h"
#include "skin/skinengine.h"
#include "skin/skinpanel.h"
#include "surveillance/linelayout.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <optional>
#include <vector>

namespace orvalo {

namespace {

const QString kCaption = QStringLiteral("温馨提示：");
const QString kMonitor = QStringLiteral("监控防盗");
const QString kStorage = QStringLiteral("存储路径");
const QString kSkinSection = QStringLiteral("软件皮肤");

// 颜色选择器1: a swatch of the chosen colour; a click (or Space) asks for
// another one. Not a push button, so the skin leaves its painting alone.
class ColourPicker : public QWidget {
public:
    ColourPicker(QWidget* parent, std::function<void(const QColor&)> chosen)
        : QWidget(parent), m_chosen(std::move(chosen))
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    void setColour(const QColor& colour)
    {
        m_colour = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect().adjusted(1, 1, -1, -1), m_colour);
        painter.setPen(QColor(90, 90, 90));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()))
            pick();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)
            pick();
        else
            QWidget::keyPressEvent(event);
    }

private:
    void pick()
    {
        // A heap dialog that goes with the picker; its answer comes through
        // the event loop.
        auto* dialog = new QColorDialog(m_colour, this);
        dialog->setObjectName(QStringLiteral("颜色对话框"));
        dialog->setOption(QColorDialog::DontUseNativeDialog);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& colour) {
            if (!colour.isValid())
                return;
            setColour(colour);
            m_chosen(m_colour);
        });
        dialog->open();
    }

    QColor m_colour = Qt::white;
    std::function<void(const QColor&)> m_chosen;
};

QLabel* addLabel(QWidget* parent, const char* name, const char* text, int x, int y)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromUtf8(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit* addEdit(QWidget* parent, const char* name, const char* text, const QRect& place)
{
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setGeometry(place);
    return edit;
}

// The launcher entry that starts this program the way it runs now.
QString autostartEntryText()
{
    const QString runDirectory = appState().runDirectory;
    QStringList arguments;
    if (runDirectory != defaultRunDirectory(QCoreApplication::applicationDirPath()))
        arguments << QStringLiteral("--home") << runDirectory;
    return desktopEntryText(QStringLiteral("Orvalo"), QCoreApplication::applicationFilePath(),
                            arguments, runDirectory, QString());
}

// A folder as stored: no trailing separator (the root stays "/").
QString storedFolder(const QString& typed)
{
    return QDir::cleanPath(typed.trimmed());
}

QString withSlash(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

// The numbers the window saves and the ranges it allows. The lower ends are
// the described ones; the upper ends are what the readers take without
// cutting the value (the surveillance window's longest segment, a threshold
// of about 95 TB).
struct NumberRule {
    const char* field; // as the window names it
    const char* unit;
    qint64 least;
    qint64 most;
};
constexpr NumberRule kSegmentRule{"录像持续时间", "分钟", 6, kMaxSegmentMinutes};
constexpr NumberRule kFreeSpaceRule{"空间剩余大小", "MB", 301, 99999999};

// The whole number typed in a box (blanks around it allowed); nothing for
// anything else, a sign or a fraction included.
std::optional<qint64> wholeNumber(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.size() > 12)
        return std::nullopt;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    return text.toLongLong();
}

// What is wrong with a number typed for `rule`, or empty when it may be saved.
QString numberProblem(const NumberRule& rule, const QString& typed)
{
    const std::optional<qint64> value = wholeNumber(typed);
    if (value && *value >= rule.least && *value <= rule.most)
        return {};
    const QString what = typed.trimmed().isEmpty()
                             ? QStringLiteral("没有填写")
                             : QStringLiteral("填写的是“%1”").arg(typed.trimmed());
    return QStringLiteral("“%1”%2，允许的范围：%3 到 %4 之间的整数（%5）。")
        .arg(QString::fromUtf8(rule.field), what)
        .arg(rule.least)
        .arg(rule.most)
        .arg(QString::fromUtf8(rule.unit));
}

// What is wrong with a folder typed for the program's files, or empty when
// it may be saved. A folder that does not exist yet is fine when it can be
// made: the nearest existing folder above it must take new entries.
QString folderProblem(const char* field, const QString& typed)
{
    const QString name = QString::fromUtf8(field);
    const QString text = typed.trimmed();
    const QString wanted = QStringLiteral("请选择一个可以写入的文件夹（以 / 开头的完整路径）。");
    if (text.isEmpty())
        return QStringLiteral("“%1”没有填写，%2").arg(name, wanted);
    if (!QDir::isAbsolutePath(text))
        return QStringLiteral("“%1”填写的“%2”不是完整路径，%3").arg(name, text, wanted);
    QString existing = QDir::cleanPath(text);
    while (!QFileInfo::exists(existing) && existing != QStringLiteral("/"))
        existing = QFileInfo(existing).absolutePath();
    const QFileInfo info(existing);
    if (!info.isDir())
        return QStringLiteral("“%1”填写的“%2”不是文件夹（“%3”是一个文件），%4")
            .arg(name, text, existing, wanted);
    if (!info.isWritable())
        return QStringLiteral("“%1”填写的“%2”无法写入，%3").arg(name, text, wanted);
    return {};
}

} // namespace

SettingsWindow::SettingsWindow(QWidget* owner, Hooks hooks)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QStringLiteral("系统配置"));
    resize(563, 329);
    buildControls();
    skinWindow(owner);
    fillFromFile();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::buildControls()
{
    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("w1"));
    m_group->setGeometry(14, 32, 538, 288);

    m_autostart = new QCheckBox(QStringLiteral("系统启动时，同时启动Orvalo"), m_group);
    m_autostart->setObjectName(QStringLiteral("开机启动"));
    m_autostart->setGeometry(11, 17, 287, 24);
    m_hideIcon =
        new QCheckBox(QStringLiteral("最小化时隐藏Orvalo小图标（按功能键F9恢复窗口）"), m_group);
    m_hideIcon->setObjectName(QStringLiteral("最小化"));
    m_hideIcon->setGeometry(11, 43, 300, 24);

    buildFolderAndRecordingFields();
    buildSkinControls();

    auto* divider = new QFrame(m_group);
    divider->setObjectName(QStringLiteral("外形框1"));
    // Right of the whole hide-icon option, which reaches x 310.
    divider->setGeometry(312, 20, 1, 250);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setLineWidth(1);

    m_feedbackArea = new QWidget(m_group);
    m_feedbackArea->setObjectName(QStringLiteral("反馈区"));
    m_feedbackArea->setGeometry(FeedbackPanel::areaInGroupBox());
    // Made before the window is skinned, so the skin takes in its controls.
    new FeedbackPanel(m_feedbackArea);
}

void SettingsWindow::buildFolderAndRecordingFields()
{
    addLabel(m_group, "透3", "照片保存路径:", 8, 73);
    m_photoFolder = addEdit(m_group, "P", "", {86, 75, 188, 20});
    addLabel(m_group, "透2", "录像保存路径:", 7, 97);
    m_videoFolder = addEdit(m_group, "V", "", {86, 100, 188, 20});
    addLabel(m_group, "透5", "录像持续时间:", 7, 125);
    m_segmentMinutes = addEdit(m_group, "间隔", "00", {86, 127, 40, 20});
    addLabel(m_group, "透8", "分钟 后自动生成新的录像", 131, 126);
    addLabel(m_group, "透6", "空间剩余大小:", 8, 149);
    m_freeSpace = addEdit(m_group, "空间", "000", {86, 151, 40, 19});
    addLabel(m_group, "透7", "MB 自动删除部分最前录像", 132, 149);
    addLabel(m_group, "透9", "监控录像质量:", 8, 175);
    m_frameRate = new QComboBox(m_group);
    m_frameRate->setObjectName(QStringLiteral("录像质量"));
    m_frameRate->setGeometry(86, 177, 40, 20);
    for (int rate = 1; rate <= 15; ++rate)
        m_frameRate->addItem(QString::number(rate));
    for (int rate : {20, 25, 30})
        m_frameRate->addItem(QString::number(rate));
    addLabel(m_group, "透4", "帧/秒", 131, 175);
    m_save = new QPushButton(QStringLiteral("保存配置"), m_group);
    m_save->setObjectName(QStringLiteral("保存配置"));
    m_save->setGeometry(200, 174, 88, 27);

    m_photoFolder->installEventFilter(this);
    m_videoFolder->installEventFilter(this);
    connect(m_save, &QPushButton::clicked, this, &SettingsWindow::save);
}

void SettingsWindow::buildSkinControls()
{
    addLabel(m_group, "透明标签1", "自定义皮肤颜色：", 9, 207);
    m_colour = new ColourPicker(m_group, [this](const QColor& colour) { colourChosen(colour); });
    m_colour->setObjectName(QStringLiteral("颜色选择器1"));
    m_colour->setGeometry(108, 209, 150, 24);
    if (SkinEngine* engine = SkinEngine::instance())
        static_cast<ColourPicker*>(m_colour)->setColour(toQColor(engine->baseColour()));

    auto* picture = new QPushButton(QStringLiteral("置图片皮肤"), m_group);
    picture->setObjectName(QStringLiteral("按钮4"));
    picture->setGeometry(108, 244, 78, 24);
    auto* restore = new QPushButton(QStringLiteral("还原皮肤"), m_group);
    restore->setObjectName(QStringLiteral("按钮1"));
    restore->setGeometry(197, 244, 58, 24);
    auto* remote = new QPushButton(QStringLiteral("远程查看"), m_group);
    remote->setObjectName(QStringLiteral("远程查看按钮"));
    remote->setGeometry(9, 244, 90, 24);
    connect(remote, &QPushButton::clicked, this, &SettingsWindow::openRemoteView);
    connect(picture, &QPushButton::clicked, this, &SettingsWindow::choosePictureSkin);
    connect(restore, &QPushButton::clicked, this, &SettingsWindow::restoreSkin);
}

void SettingsWindow::skinWindow(QWidget* owner)
{
    m_panel = skinFormWindow(this, owner, m_group);
}

void SettingsWindow::fillFromFile()
{
    m_photoFolder->setText(ReadSetting(kStorage, QStringLiteral("Photo")));
    m_videoFolder->setText(ReadSetting(kStorage, QStringLiteral("Video")));
    // A path longer than its field shows its start: the end is where the
    // cursor would otherwise leave it.
    m_photoFolder->setCursorPosition(0);
    m_videoFolder->setCursorPosition(0);
    m_segmentMinutes->setText(ReadSetting(kMonitor, QStringLiteral("间隔")));
    m_freeSpace->setText(ReadSetting(kMonitor, QStringLiteral("空间")));
    m_frameRate->setCurrentIndex(
        m_frameRate->findText(ReadSetting(kMonitor, QStringLiteral("质量"), QStringLiteral("1"))));
    m_hideIcon->setChecked(ReadSetting(QStringLiteral("隐藏图标"), QStringLiteral("On")) ==
                           QStringLiteral("是"));
    m_autostart->setChecked(autostartEntryExists());
}

// P and V open their folder chooser whenever the user moves the focus into
// them; focus that only comes back with the window's activation (after a
// dialog) does not.
bool SettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn &&
        (watched == m_photoFolder || watched == m_videoFolder)) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool moved = reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason ||
                           reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason ||
                           reason == Qt::OtherFocusReason;
        if (moved && !m_choosingFolder) {
            QLineEdit* edit = static_cast<QLineEdit*>(watched);
            const QString title = edit == m_photoFolder ? QStringLiteral("选择照片保存目录")
                                                        : QStringLiteral("选择视频保存目录");
            // After the focus change has finished, not inside it.
            QTimer::singleShot(0, this, [this, edit, title] { chooseFolder(edit, title); });
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SettingsWindow::chooseFolder(QLineEdit* edit, const QString& title)
{
    if (m_choosingFolder)
        return;
    m_choosingFolder = true;
    // A heap dialog, a child of this window (it goes with it); the answer
    // comes through the event loop.
    auto* dialog = new QFileDialog(this, title);
    dialog->setObjectName(QStringLiteral("文件夹选择器"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    const QString start = edit->text().trimmed();
    dialog->setDirectory(!start.isEmpty() && QDir(start).exists() ? start : QDir::homePath());
    connect(dialog, &QDialog::finished, this, [this, dialog, edit](int answer) {
        m_choosingFolder = false;
        const QStringList chosen = dialog->selectedFiles();
        if (answer == QDialog::Accepted && !chosen.isEmpty() && !chosen.constFirst().isEmpty()) {
            edit->setText(QDir::toNativeSeparators(chosen.constFirst()));
            edit->setCursorPosition(0);
        }
    });
    dialog->open();
}

// Written when ticked and missing, removed when unticked and present; an
// existing entry is never written again.
bool SettingsWindow::saveAutostart()
{
    const bool exists = autostartEntryExists();
    if (m_autostart->isChecked() && !exists)
        return writeAutostartEntry(autostartEntryText());
    if (!m_autostart->isChecked() && exists)
        return removeAutostartEntry();
    return true;
}

// Every box the window saves is checked first; while one of them holds a
// value that cannot be saved, nothing is saved (the registry entry and the
// hide-icon option included), the message says which box and what it takes,
// and that box gets the focus. The window stays open with every edit as
// typed, so correcting the box and pressing "保存配置" again saves them all.
bool SettingsWindow::refuseInvalidFields()
{
    struct Problem {
        QLineEdit* box;
        QString text;
    };
    std::vector<Problem> problems;
    const auto check = [&problems](QLineEdit* box, const QString& text) {
        if (!text.isEmpty())
            problems.push_back({box, text});
    };
    check(m_photoFolder, folderProblem("照片保存路径", m_photoFolder->text()));
    check(m_videoFolder, folderProblem("录像保存路径", m_videoFolder->text()));
    check(m_segmentMinutes, numberProblem(kSegmentRule, m_segmentMinutes->text()));
    check(m_freeSpace, numberProblem(kFreeSpaceRule, m_freeSpace->text()));
    if (problems.empty())
        return false;

    QStringList lines;
    for (const Problem& problem : problems)
        lines << problem.text;
    QLineEdit* first = problems.front().box;
    // Focus that does not count as the user's move: no folder chooser opens.
    first->setFocus(Qt::ActiveWindowFocusReason);
    openSkinnedMessageBox(
        this,
        QStringLiteral("配置没有保存：\r\n\r\n%1\r\n\r\n"
                       "请改正后再点“保存配置”；在此之前，本次的其他修改也都没有保存。")
            .arg(lines.join(QStringLiteral("\r\n"))),
        kCaption, kStyleOk, first, [first](int) {
            first->setFocus(Qt::ActiveWindowFocusReason);
            first->selectAll();
        });
    return true;
}

void SettingsWindow::save()
{
    if (refuseInvalidFields())
        return;
    AppState& state = appState();
    QStringList failed;
    if (!saveAutostart())
        failed << QDir::toNativeSeparators(autostartEntryPath());
    bool fileWritten = true;
    const auto write = [&fileWritten](const QString& section, const QString& key,
                                      const QString& value) {
        const bool written = WriteSetting(section, key, value);
        fileWritten = fileWritten && written;
        return written;
    };
    const QString hide = m_hideIcon->isChecked() ? QStringLiteral("是") : QStringLiteral("否");
    if (write(QStringLiteral("隐藏图标"), QStringLiteral("On"), hide))
        state.hideIconOption = hide;
    // The folders exist once they are saved; one that cannot be made is
    // reported like a file that cannot be written.
    const auto saveFolder = [&](QLineEdit* box, const QString& key, QString& inState) {
        const QString folder = storedFolder(box->text());
        if (!QDir().mkpath(folder)) {
            failed << QDir::toNativeSeparators(folder);
            return;
        }
        if (write(kStorage, key, folder))
            inState = withSlash(folder);
    };
    saveFolder(m_photoFolder, QStringLiteral("Photo"), state.photoFolder);
    saveFolder(m_videoFolder, QStringLiteral("Video"), state.videoFolder);
    write(kMonitor, QStringLiteral("间隔"), m_segmentMinutes->text().trimmed());
    // The threshold counts from the next start (and the next surveillance window).
    write(kMonitor, QStringLiteral("空间"), m_freeSpace->text().trimmed());
    // No item selected: the file holds a rate the list does not offer, and
    // it stays as it is.
    if (m_frameRate->currentIndex() >= 0) {
        const int rate = m_frameRate->currentText().toInt();
        if (write(kMonitor, QStringLiteral("质量"), QString::number(rate)) &&
            m_hooks.frameRateChanged)
            m_hooks.frameRateChanged(rate);
    }
    if (!fileWritten)
        failed.prepend(QDir::toNativeSeparators(state.settingsPath));

    if (!failed.isEmpty()) {
        openSkinnedMessageBox(
            this,
            QStringLiteral("保存配置失败：无法写入\r\n%1\r\n\r\n请检查该文件夹是否可写。")
                .arg(failed.join(QStringLiteral("\r\n"))),
            kCaption, kStyleOk);
        return;
    }
    openSkinnedMessageBox(this, QStringLiteral("保存配置成功"), kCaption, kStyleOk, this,
                          [this](int) { close(); });
}

void SettingsWindow::openRemoteView()
{
    // A heap dialog, a child of this window; it saves and switches by itself.
    auto* panel = new RemoteViewPanel(programRemoteView(), this);
    panel->open();
}

void SettingsWindow::choosePictureSkin()
{
    auto* dialog = new QFileDialog(this);
    dialog->setObjectName(QStringLiteral("通用对话框1"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters({QStringLiteral("所有支持的图片(*.bmp *.jpg *.gif)"),
                            QStringLiteral("BMP图片(*.bmp)"), QStringLiteral("JPG图片(*.jpg)")});
    connect(dialog, &QDialog::finished, this, [this, dialog](int answer) {
        if (answer == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            usePictureSkin(dialog->selectedFiles().constFirst());
    });
    dialog->open();
}

void SettingsWindow::usePictureSkin(const QString& path)
{
    if (!QImageReader(path).canRead()) {
        openSkinnedMessageBox(this,
                              QStringLiteral("无法使用“%1”作为皮肤：它不是可识别的图片。")
                                  .arg(QDir::toNativeSeparators(path)),
                              kCaption, kStyleOk);
        return;
    }
    if (SkinEngine* engine = SkinEngine::instance()) {
        SkinOptions skin;
        skin.pictureFile = path;
        skin.pictureMode = Stretched;
        engine->SetSkin(skin);
    }
    skinWasChanged(path);
}

void SettingsWindow::colourChosen(const QColor& colour)
{
    const WinColour value = fromQColor(colour);
    if (SkinEngine* engine = SkinEngine::instance()) {
        SkinOptions skin;
        skin.colour = value;
        engine->SetSkin(skin);
    }
    skinWasChanged(QString::number(value));
}

void SettingsWindow::restoreSkin()
{
    if (SkinEngine* engine = SkinEngine::instance()) {
        QFile picture(QStringLiteral(":/skin/default.jpg"));
        SkinOptions skin;
        skin.pictureBytes = picture.open(QIODevice::ReadOnly) ? picture.readAll() : QByteArray();
        skin.accent = -1;
        skin.pictureMode = Stretched;
        engine->SetSkin(skin);
    }
    skinWasChanged(QString());
}

// The skin is in force already; the setting makes it last, and the
// launcher and this window's panel draw themselves again.
void SettingsWindow::skinWasChanged(const QString& setting)
{
    appState().skinSetting = setting;
    if (m_hooks.skinChanged)
        m_hooks.skinChanged();
    m_panel->Redraw();
    if (!WriteSetting(kSkinSection, QStringLiteral("Skin"), setting))
        openSkinnedMessageBox(
            this,
            QStringLiteral("无法写入配置文件\r\n%1\r\n\r\n下次启动时将不会保留该皮肤。")
                .arg(QDir::toNativeSeparators(appState().settingsPath)),
            kCaption, kStyleOk);
}

} // namespace orvalo
