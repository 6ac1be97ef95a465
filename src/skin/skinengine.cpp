#include "skin/skinengine.h"

#include "skin/skinpicture.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QTextEdit>
#include <algorithm>

namespace orvalo {

namespace {

SkinEngine* g_engine = nullptr;

const char* const kWindowIndexProperty = "Hw_lbID";
const char* const kOwnerIndexProperty = "Hw_FuID";
const char* const kProcedureProperty = "Hw_hProc";

std::optional<ControlFamily> familyOf(QWidget* widget, bool includeStatics)
{
    if (qobject_cast<QCheckBox*>(widget) || qobject_cast<QRadioButton*>(widget))
        return ControlFamily::CheckOrRadio;
    if (qobject_cast<QPushButton*>(widget))
        return ControlFamily::PushButton;
    if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
        qobject_cast<QPlainTextEdit*>(widget))
        return ControlFamily::Edit;
    if (qobject_cast<QComboBox*>(widget))
        return ControlFamily::Combo;
    if (qobject_cast<QSlider*>(widget))
        return ControlFamily::Trackbar;
    if (qobject_cast<QProgressBar*>(widget))
        return ControlFamily::Progress;
    if (qobject_cast<QHeaderView*>(widget))
        return ControlFamily::Header;
    if (qobject_cast<QAbstractItemView*>(widget))
        return ControlFamily::List;
    if (qobject_cast<QAbstractSpinBox*>(widget))
        return ControlFamily::UpDown;
    if (includeStatics && qobject_cast<QLabel*>(widget))
        return ControlFamily::Static;
    return std::nullopt;
}

WinColour platformDialogColour()
{
    if (qApp)
        return fromQColor(QApplication::palette().window().color());
    return 0xF0F0F0;
}

} // namespace

SkinEngine::SkinEngine() : m_baseColour(platformDialogColour()), m_random(std::random_device{}())
{
    g_engine = this;
}

SkinEngine::~SkinEngine()
{
    for (auto& record : m_windows) {
        if (record->window)
            QObject::disconnect(record->window, &QObject::destroyed, nullptr, nullptr);
    }
    if (g_engine == this)
        g_engine = nullptr;
}

SkinEngine* SkinEngine::instance() { return g_engine; }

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
    record->captionHeight = std::max(options.captionHeight.value_or(25), 25);
    record->captionDrawn = options.captionDrawn.value_or(true);
    record->resizable = options.resizable.value_or(true);
    record->titleShown = options.titleShown.value_or(true);
    record->captionGloss = options.captionGloss.value_or(false);
    record->pictureMode = options.pictureMode.value_or(m_pictureMode);
    if (QScreen* screen = window->screen())
        record->screenSize = screen->size();

    if (!options.picture.isEmpty()) {
        const QImage picture = decodePicture(options.picture);
        if (auto mean = meanPictureColour(picture, m_random))
            record->pictureMeanColour = *mean;
        record->picture = record->pictureMode <= TopRightFaded
                              ? edgeFadedPng(picture, record->pictureMode, record->pictureMeanColour)
                              : options.picture;
    }

    const Qt::WindowFlags flags = window->windowFlags();
    auto addButton = [&](int width, CaptionButton::Kind kind, const char* tooltip) {
        CaptionButton button;
        button.width = width;
        button.kind = kind;
        button.tooltip = QString::fromUtf8(tooltip);
        record->captionButtons.push_back(button);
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
    for (const CaptionButton& button : record->captionButtons)
        strip += button.width;
    strip += int(record->captionButtons.size()) - 1;
    record->captionStripWidth = strip;

    if (options.statusHeight > 0) {
        record->statusHeight = options.statusHeight;
        record->statusItems = options.statusItems.value_or(QList<StatusItem>{StatusItem{}});
        if (record->statusItems.isEmpty())
            record->statusItems.append(StatusItem{});
    }

    WindowRecord& added = *record;
    m_windows.push_back(std::move(record));
    if (m_skinControls)
        registerControls(added, window, false);
    added.installed = true;
    added.backgroundDirty = true;
    window->setProperty(kWindowIndexProperty, windowCount());
    QObject::connect(window, &QObject::destroyed, window,
                     [this](QObject* gone) { ForgetWindow(gone); });
}

void SkinEngine::SkinDialog(QWidget* dialog)
{
    if (!dialog || windowIndex(dialog) || dialog->property(kProcedureProperty).isValid())
        return;
    auto record = std::make_unique<WindowRecord>();
    record->window = dialog;
    record->key = dialog;
    record->isMessageBox = true;
    record->resizable = false;
    record->captionFontSize = 13;
    record->captionBold = false;
    CaptionButton close;
    close.width = 38;
    close.kind = CaptionButton::Close;
    close.tooltip = QStringLiteral("关闭");
    record->captionButtons.push_back(close);
    record->captionStripWidth = 38 + 3;
    WindowRecord& added = *record;
    m_windows.push_back(std::move(record));
    if (m_skinControls)
        registerControls(added, dialog, true);
    added.installed = true;
    added.backgroundDirty = true;
    dialog->setProperty(kProcedureProperty, true);
    dialog->setProperty(kWindowIndexProperty, windowCount());
    QObject::connect(dialog, &QObject::destroyed, dialog,
                     [this](QObject* gone) { ForgetWindow(gone); });
}

void SkinEngine::registerControls(WindowRecord& record, QWidget* parent, bool includeStatics)
{
    const int owner = windowIndex(record.key);
    const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (int family = 0; family < int(ControlFamily::Count); ++family) {
        auto& list = record.controls[family];
        auto take = [&](QWidget* child) {
            if (std::find(list.begin(), list.end(), child) != list.end())
                return;
            list.emplace_back(child);
            child->setProperty(kWindowIndexProperty, int(list.size()));
            child->setProperty(kOwnerIndexProperty, owner);
        };
        for (QWidget* child : children) {
            if (familyOf(child, includeStatics) == ControlFamily(family))
                take(child);
            // The edit inside a combo box counts as an edit, the headers of a
            // list view as headers.
            if (ControlFamily(family) == ControlFamily::Edit) {
                if (auto* combo = qobject_cast<QComboBox*>(child); combo && combo->lineEdit())
                    take(combo->lineEdit());
            }
            if (ControlFamily(family) == ControlFamily::Header) {
                if (auto* view = qobject_cast<QAbstractItemView*>(child)) {
                    for (QHeaderView* header :
                         view->findChildren<QHeaderView*>(Qt::FindDirectChildrenOnly))
                        take(header);
                }
            }
        }
    }
}

void SkinEngine::ForgetWindow(QObject* window)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(),
                           [window](const auto& r) { return r->key == window; });
    if (it == m_windows.end())
        return;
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
        const QImage picture = decodePicture(bytes);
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
        record->menuRoutine = std::move(routine);
}

void SkinEngine::SetHelpButtonHandler(QWidget* window, std::function<void()> routine)
{
    if (WindowRecord* record = findRecord(window))
        record->helpRoutine = std::move(routine);
}

bool SkinEngine::SetStatusItem(QWidget* window, int item, const QString& text,
                               std::optional<QByteArray> icon, std::optional<WinColour> colour)
{
    WindowRecord* record = findRecord(window);
    if (!record || item < 1 || item > record->statusItems.size())
        return false;
    StatusItem& target = record->statusItems[item - 1];
    target.text = text;
    if (icon)
        target.icon = *icon;
    if (colour)
        target.textColour = *colour;
    if (record->window)
        record->window->update();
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
    StatusStyle& style = record->statusStyle;
    style.invertedText = invertedText.value_or(true);
    style.haloText = haloText.value_or(false);
    style.haloTextColour = haloTextColour.value_or(0);
    style.haloColour = haloColour.value_or(0xFFFFFF);
    if (fontName)
        style.fontName = *fontName;
    if (fontSize)
        style.fontSize = *fontSize;
    if (record->window)
        record->window->update();
    return true;
}

} // namespace orvalo
