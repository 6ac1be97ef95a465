#include "skin/skinengine.h"

#include "skin/controlfilter.h"
#include "skin/dialoghook.h"
#include "skin/skinpicture.h"
#include "skin/skinstyle.h"
#include "skin/windowframe.h"

#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <malloc.h>

namespace orvalo {

namespace {

SkinEngine* g_engine = nullptr;

const char* const kWindowIndexProperty = "Hw_lbID";
const char* const kOwnerIndexProperty = "Hw_FuID";
const char* const kProcedureProperty = "Hw_hProc";
const char* const kPanelProperty = "Wxk_Zpf";
const char* const kEnclosingPanelProperty = "Mb_zpf";

WinColour platformDialogColour()
{
    if (qApp)
        return fromQColor(QApplication::palette().window().color());
    return 0xF0F0F0;
}

} // namespace

SkinEngine::SkinEngine()
    : m_baseColour(platformDialogColour()), m_random(std::random_device{}()),
      m_frameFilter(std::make_unique<FrameFilter>(*this)),
      m_controlFilter(std::make_unique<ControlFilter>(*this)),
      m_style(std::make_unique<SkinStyle>(*this)), m_dialogHook(std::make_unique<DialogHook>(*this))
{
    g_engine = this;
    if (qApp)
        qApp->installEventFilter(m_dialogHook.get());
    if (qGuiApp) {
        m_stateConnection =
            QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged,
                             m_frameFilter.get(), [this](Qt::ApplicationState state) {
                                 if (state != Qt::ApplicationActive)
                                     TrimWorkingSet();
                             });
    }
}

SkinEngine::~SkinEngine()
{
    QObject::disconnect(m_stateConnection);
    if (qApp)
        qApp->removeEventFilter(m_dialogHook.get());
    releaseControls();
    for (auto& record : m_windows) {
        if (record->window)
            QObject::disconnect(record->window, &QObject::destroyed, nullptr, nullptr);
    }
    m_windows.clear();
    m_frameFilter.reset(); // removes itself from the windows it watches
    m_controlFilter.reset();
    m_style.reset();
    if (m_trimThread.joinable())
        m_trimThread.join();
    if (g_engine == this)
        g_engine = nullptr;
}

// Linux has no per-process working set to trim; the closest equivalent is
// handing the allocator's free memory back to the system, which
// malloc_trim(0) does. It may take a while on a large heap, hence the thread.
void SkinEngine::TrimWorkingSet()
{
    if (m_trimRunning.exchange(true))
        return; // one trim at a time
    if (m_trimThread.joinable())
        m_trimThread.join(); // the previous trim has finished
    m_trimThread = std::thread([this] {
        // Runs on the trim thread; touches only the two atomics.
        malloc_trim(0);
        ++m_trimsDone;
        m_trimRunning = false;
    });
}

SkinEngine* SkinEngine::instance()
{
    return g_engine;
}

WinColour SkinEngine::currentAccent()
{
    return g_engine ? g_engine->accentColour() : kDefaultAccent;
}

WinColour SkinEngine::currentBase()
{
    return g_engine ? g_engine->baseColour() : platformDialogColour();
}

int SkinEngine::windowIndex(const QWidget* window) const
{
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        if (m_windows[i]->key == window)
            return int(i) + 1;
    }
    return 0;
}

const WindowRecord* SkinEngine::record(const QWidget* window) const
{
    const int index = windowIndex(window);
    return index ? m_windows[std::size_t(index - 1)].get() : nullptr;
}

WindowRecord* SkinEngine::findRecord(const QWidget* window)
{
    return const_cast<WindowRecord*>(record(window));
}

void SkinEngine::SkinWindow(QWidget* window, const SkinWindowOptions& options)
{
    if (!window || windowIndex(window))
        return;
    auto record = std::make_unique<WindowRecord>();
    record->window = window;
    record->key = window;
    record->config.captionHeight = std::max(options.captionHeight.value_or(25), 25);
    record->config.captionDrawn = options.captionDrawn.value_or(true);
    record->config.resizable = options.resizable.value_or(true);
    record->config.titleShown = options.titleShown.value_or(true);
    record->config.captionGloss = options.captionGloss.value_or(false);
    record->config.pictureMode = options.pictureMode.value_or(m_pictureMode);
    if (QScreen* screen = window->screen())
        record->config.screenSize = screen->size();

    if (!options.picture.isEmpty()) {
        const QImage picture = decodedPicture(options.picture);
        if (auto mean = meanPictureColour(picture, m_random))
            record->config.pictureMeanColour = *mean;
        record->config.picture = record->config.pictureMode <= TopRightFaded
                                     ? edgeFadedPng(picture, record->config.pictureMode,
                                                    record->config.pictureMeanColour)
                                     : options.picture;
    }

    addCaptionButtons(*record, window->windowFlags(), options);

    if (options.statusHeight > 0) {
        record->config.statusHeight = options.statusHeight;
        record->config.statusItems = options.statusItems.value_or(QList<StatusItem>{StatusItem{}});
        if (record->config.statusItems.isEmpty())
            record->config.statusItems.append(StatusItem{});
    }

    WindowRecord& added = *record;
    m_windows.push_back(std::move(record));
    takeOverFrame(window, false);
    LayoutCaptionButtons(added, window->width());
    LayoutStatusBar(added, window->size());
    window->setMinimumSize(window->minimumSize().expandedTo(
        QSize(added.config.minTrackWidth, added.config.minTrackHeight)));
    window->setProperty(kWindowIndexProperty, windowCount());
    if (m_skinControls) {
        registerControls(added, window);
        registerPanelsOf(added);
    }
    added.installed = true;
    added.backgroundDirty = true;
    window->installEventFilter(m_frameFilter.get());
    QObject::connect(window, &QObject::destroyed, window,
                     [this](QObject* gone) { ForgetWindow(gone); });
}

// Caption buttons in layout order, each present only when asked for (help,
// main menu) or when the window's flags offer it (minimise, maximise); close
// always. Also the strip's total width.
void SkinEngine::addCaptionButtons(WindowRecord& record, Qt::WindowFlags flags,
                                   const SkinWindowOptions& options)
{
    auto addButton = [&](int width, CaptionButton::Kind kind, const char* tooltip) {
        CaptionButton button;
        button.width = width;
        button.kind = kind;
        button.tooltip = QString::fromUtf8(tooltip);
        record.config.captionButtons.push_back(button);
    };
    if (options.helpButton.value_or(false))
        addButton(26, CaptionButton::Help, "帮助");
    if (options.menuButton.value_or(false))
        addButton(26, CaptionButton::MainMenu, "主菜单");
    if (flags & Qt::WindowMinimizeButtonHint)
        addButton(26, CaptionButton::Minimise, "最小化");
    if (flags & Qt::WindowMaximizeButtonHint)
        addButton(26, CaptionButton::Maximise, "最大化");
    addButton(38, CaptionButton::Close, "关闭");
    int strip = 3;
    for (const CaptionButton& button : record.config.captionButtons)
        strip += button.width;
    strip += int(record.config.captionButtons.size()) - 1;
    record.config.captionStripWidth = strip;
}

// Makes the window frameless and opaque to Qt's own background fill: the
// engine paints every pixel of it. Changing the flags of a visible window
// hides it, so a visible window is shown again.
void SkinEngine::takeOverFrame(QWidget* window, bool dialog)
{
    const bool visible = window->isVisible();
    if (QWindow* handle = window->windowHandle(); handle && !visible) {
        // Created and about to be shown (a dialog caught as it is polished
        // on its way to the screen): setting the flags the usual way would
        // re-create the native window half-way through showing it. The
        // window manager reads the flag when the window is mapped.
        window->overrideWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
        handle->setFlags(handle->flags() | Qt::FramelessWindowHint);
    } else {
        window->setWindowFlag(Qt::FramelessWindowHint, true);
    }
    window->setAttribute(Qt::WA_OpaquePaintEvent, true);
    window->setAutoFillBackground(false);
    window->setMouseTracking(true);
    if (dialog) {
        window->setWindowOpacity(0); // fades in after its first paint
        QMargins margins = window->contentsMargins();
        margins.setTop(std::max(margins.top(), frame::kBoxCaptionHeight));
        window->setContentsMargins(margins);
    }
    if (visible)
        window->show();
}

// Skinned panels created before the window was registered.
void SkinEngine::registerPanelsOf(WindowRecord& record)
{
    for (QWidget* child : record.key->findChildren<QWidget*>()) {
        if (child->property(kPanelProperty).toInt() == 1)
            RegisterContainer(child, record.key);
    }
}

bool SkinEngine::RegisterContainer(QWidget* container, QWidget* owningWindow)
{
    WindowRecord* record = findRecord(owningWindow);
    if (!container || !record)
        return false;
    auto& list = record->containers;
    if (std::any_of(list.begin(), list.end(),
                    [container](const ContainerRecord& c) { return c.widget == container; }))
        return true;
    ContainerRecord entry;
    entry.widget = container;
    if (auto* group = qobject_cast<QGroupBox*>(container)) {
        entry.roundedOutline = true;
        entry.caption = group->title();
    }
    list.push_back(entry);
    QObject* enclosing = nullptr;
    for (QWidget* w = container->parentWidget(); w; w = w->parentWidget()) {
        if (w->property(kPanelProperty).toInt() == 1) {
            enclosing = w;
            break;
        }
    }
    container->setProperty(kWindowIndexProperty, int(list.size()));
    container->setProperty(kOwnerIndexProperty, windowIndex(owningWindow));
    container->setProperty(kEnclosingPanelProperty, QVariant::fromValue(enclosing));
    if (m_skinControls)
        registerControls(*record, container);
    return true;
}

void SkinEngine::SkinDialog(QWidget* dialog)
{
    if (!dialog || windowIndex(dialog) || dialog->property(kProcedureProperty).isValid())
        return;
    auto record = std::make_unique<WindowRecord>();
    record->window = dialog;
    record->key = dialog;
    record->config.isMessageBox = true;
    record->config.resizable = false;
    record->config.captionFontSize = 13;
    record->config.captionBold = false;
    CaptionButton close;
    close.width = 38;
    close.kind = CaptionButton::Close;
    close.tooltip = QStringLiteral("关闭");
    record->config.captionButtons.push_back(close);
    record->config.captionStripWidth = 38 + 3;
    WindowRecord& added = *record;
    m_windows.push_back(std::move(record));
    takeOverFrame(dialog, true);
    LayoutMessageBoxCaption(added, dialog->width());
    if (m_skinControls)
        registerControls(added, dialog);
    added.installed = true;
    added.backgroundDirty = true;
    dialog->setProperty(kProcedureProperty, true);
    dialog->setProperty(kWindowIndexProperty, windowCount());
    dialog->installEventFilter(m_frameFilter.get());
    QObject::connect(dialog, &QObject::destroyed, dialog,
                     [this](QObject* gone) { ForgetWindow(gone); });
}

void SkinEngine::ForgetWindow(QObject* window)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(),
                           [window](const auto& r) { return r->key == window; });
    if (it == m_windows.end())
        return;
    (*it)->hover.timer.stop();
    (*it)->boxFade.timer.stop();
    m_windows.erase(it);
    renumber();
}

void SkinEngine::renumber()
{
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        WindowRecord& record = *m_windows[i];
        const int index = int(i) + 1;
        if (record.window)
            record.window->setProperty(kWindowIndexProperty, index);
        for (auto& family : record.controls) {
            for (auto& control : family) {
                if (control)
                    control->setProperty(kOwnerIndexProperty, index);
            }
        }
        for (auto& container : record.containers) {
            if (container.widget)
                container.widget->setProperty(kOwnerIndexProperty, index);
        }
    }
}

void SkinEngine::SetSkin(const SkinOptions& options)
{
    if (options.accent != -1)
        m_accentColour = options.accent ? WinColour(*options.accent) : kDefaultAccent;
    const bool havePicture = !options.pictureFile.isEmpty() || !options.pictureBytes.isEmpty();
    if (!havePicture && !options.colour)
        return;

    if (havePicture) {
        QByteArray bytes = options.pictureBytes;
        const bool fromFile = !options.pictureFile.isEmpty();
        if (fromFile) {
            QFile file(options.pictureFile);
            bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        const QImage picture = decodedPicture(bytes);
        const auto mean = meanPictureColour(picture, m_random);
        if (!mean)
            return; // not a picture: the current skin stays
        m_baseColour = options.colour.value_or(*mean);
        if (options.accent == -1)
            m_accentColour = m_baseColour;
        m_pictureMode = options.pictureMode.value_or(MirrorTiled);
        if (m_pictureMode <= TopRightFaded)
            m_skinPicture = edgeFadedPng(picture, m_pictureMode, m_baseColour);
        else
            m_skinPicture = fromFile ? encodePng(picture) : bytes;
    } else {
        m_skinPicture.clear();
        m_baseColour = *options.colour;
        if (options.accent == -1)
            m_accentColour = m_baseColour;
    }
    repaintWindows();
}

void SkinEngine::repaintWindows()
{
    for (auto& record : m_windows) {
        QWidget* window = record->window;
        if (!window || !window->isVisible())
            continue;
        record->backgroundDirty = true;
        window->update();
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible())
                child->update();
        }
        for (auto& header : record->controls[int(ControlFamily::Header)]) {
            if (header)
                header->update();
        }
    }
    // Highlights follow the accent, also in windows not shown now.
    for (auto& record : m_windows) {
        for (const auto& family : record->controls) {
            for (const auto& control : family) {
                if (control)
                    refreshControlPalette(control);
            }
        }
    }
}

void SkinEngine::SetControlOptions(bool skinControls, std::optional<int> backingAlpha,
                                   std::optional<int> trackbarStyle)
{
    m_skinControls = skinControls;
    m_controlBackingAlpha = std::clamp(backingAlpha.value_or(kDefaultBackingAlpha), 0, 255);
    m_translucentControls = backingAlpha.has_value();
    m_trackbarStyle = trackbarStyle.value_or(kDefaultTrackbarStyle);
}

void SkinEngine::SetMenuButtonHandler(QWidget* window, std::function<void()> routine)
{
    if (WindowRecord* record = findRecord(window))
        record->config.menuRoutine = std::move(routine);
}

void SkinEngine::SetHelpButtonHandler(QWidget* window, std::function<void()> routine)
{
    if (WindowRecord* record = findRecord(window))
        record->config.helpRoutine = std::move(routine);
}

bool SkinEngine::SetStatusItem(QWidget* window, int item, const QString& text,
                               std::optional<QByteArray> icon, std::optional<WinColour> colour)
{
    WindowRecord* record = findRecord(window);
    if (!record || item < 1 || item > record->config.statusItems.size())
        return false;
    StatusItem& target = record->config.statusItems[item - 1];
    target.text = text;
    if (icon)
        target.icon = *icon;
    if (colour)
        target.textColour = *colour;
    repaintStatus(*record, item);
    return true;
}

bool SkinEngine::SetStatusStyle(QWidget* window, std::optional<bool> invertedText,
                                std::optional<bool> haloText,
                                std::optional<WinColour> haloTextColour,
                                std::optional<WinColour> haloColour,
                                std::optional<QString> fontName, std::optional<int> fontSize)
{
    WindowRecord* record = findRecord(window);
    if (!record)
        return false;
    StatusStyle& style = record->config.statusStyle;
    style.invertedText = invertedText.value_or(true);
    style.haloText = haloText.value_or(false);
    style.haloTextColour = haloTextColour.value_or(0);
    style.haloColour = haloColour.value_or(0xFFFFFF);
    if (fontName)
        style.fontName = *fontName;
    if (fontSize)
        style.fontSize = *fontSize;
    for (int i = 1; i <= record->config.statusItems.size(); ++i)
        repaintStatus(*record, i);
    return true;
}

// Redraws one status item alone when the background is current; otherwise
// the next composition draws it.
void SkinEngine::repaintStatus(WindowRecord& record, int item)
{
    if (!record.window)
        return;
    if (record.backgroundDirty || record.pictures.background.size() != record.window->size() ||
        record.pictures.statusBand.isNull())
        record.window->update();
    else
        PaintStatusItem(*this, record, item);
}

} // namespace orvalo
