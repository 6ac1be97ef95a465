// The skin engine: the global skin (picture, base colour, accent), the list of
// skinned top-level windows and, per window, the controls it has taken over.
//
// One engine exists per process, created at start-up before the first window
// and destroyed at exit after everything that draws. Windows register with
// SkinWindow in their constructor; a window's 1-based position in the list is
// its window index, kept in the dynamic property "Hw_lbID". Registered
// controls carry their position in their family list ("Hw_lbID") and the
// owning window's index ("Hw_FuID"). When a window is destroyed its record
// goes and every later window and its controls are renumbered.
//
// Optional arguments are std::optional: "not given" takes the documented
// default, which is not the same as passing 0.
//
// Everything here runs on the UI thread.
#pragma once

#include "skin/skintypes.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace orvalo {

// Families of child controls the engine takes over, in registration order.
enum class ControlFamily : int {
    PushButton,
    CheckOrRadio,
    Edit,
    Combo,
    Trackbar,
    Progress,
    List,
    UpDown,
    Header,
    Static, // message boxes only
    Count
};

struct CaptionButton {
    enum Kind : int { Close = 0, Maximise = 1, Minimise = 2, MainMenu = 3, Help = 4, Custom = 5 };
    int width = 26;
    int height = 18;
    Kind kind = Close;
    QString tooltip;
    std::function<void()> routine;
};

struct StatusStyle {
    bool invertedText = false;
    bool haloText = false;
    WinColour haloTextColour = 0;
    WinColour haloColour = 0xFFFFFF;
    QString fontName = QStringLiteral("宋体");
    int fontSize = 12;
};

// One skinned top-level window (or message box).
struct WindowRecord {
    QPointer<QWidget> window;
    QWidget* key = nullptr; // identity, still valid while the window is being destroyed
    int captionHeight = 25;
    bool captionDrawn = true;
    bool resizable = true;
    bool titleShown = true;
    bool captionGloss = false;
    bool isMessageBox = false;
    // The window's own picture (PNG after the edge fade, otherwise as given),
    // its placement and its mean colour; empty when the global skin is used.
    QByteArray picture;
    int pictureMode = MirrorTiled;
    WinColour pictureMeanColour = 0;
    std::vector<CaptionButton> captionButtons;
    int captionStripWidth = 0;
    int captionRowHeight = 22;
    WinColour captionTextColour = 0xFFFFFF;
    WinColour captionOutlineColour = 0x808080;
    QString captionFont = QStringLiteral("宋体");
    int captionFontSize = 12;
    bool captionBold = true;
    int minTrackWidth = 200;
    int minTrackHeight = 150;
    QSize screenSize;
    int statusHeight = 0;
    QList<StatusItem> statusItems;
    StatusStyle statusStyle;
    std::function<void()> helpRoutine;
    std::function<void()> menuRoutine;
    std::vector<QPointer<QWidget>> controls[int(ControlFamily::Count)];
    bool backgroundDirty = false;
    bool installed = false;
};

struct SkinWindowOptions {
    std::optional<int> captionHeight = {};
    std::optional<bool> captionDrawn = {};
    std::optional<bool> resizable = {};
    std::optional<bool> helpButton = {};
    std::optional<bool> menuButton = {};
    std::optional<bool> titleShown = {};
    std::optional<bool> captionGloss = {};
    int statusHeight = 0;
    std::optional<QList<StatusItem>> statusItems = {};
    QByteArray picture = {};
    std::optional<int> pictureMode = {};
};

struct SkinOptions {
    QString pictureFile = {};     // empty = none
    QByteArray pictureBytes = {}; // empty = none
    std::optional<WinColour> colour = {};
    std::optional<int> accent = {}; // -1: the accent follows the base colour
    std::optional<int> pictureMode = {};
};

class SkinEngine {
public:
    static constexpr WinColour kDefaultAccent = 0xDDCA22;
    static constexpr int kDefaultBackingAlpha = 160;
    static constexpr int kDefaultTrackbarStyle = 1;

    SkinEngine();
    ~SkinEngine();
    SkinEngine(const SkinEngine&) = delete;
    SkinEngine& operator=(const SkinEngine&) = delete;

    // The engine created at start-up; null before it exists and after it is gone.
    static SkinEngine* instance();

    // Registers and skins a top-level window; nothing when it is already registered.
    void SkinWindow(QWidget* window, const SkinWindowOptions& options = {});
    // Registers a message box before it is first shown.
    void SkinDialog(QWidget* dialog);
    // Changes the global skin and repaints every visible skinned window.
    void SetSkin(const SkinOptions& options);
    void SetControlOptions(bool skinControls, std::optional<int> backingAlpha = std::nullopt,
                           std::optional<int> trackbarStyle = std::nullopt);
    void SetMenuButtonHandler(QWidget* window, std::function<void()> routine);
    void SetHelpButtonHandler(QWidget* window, std::function<void()> routine);
    bool SetStatusItem(QWidget* window, int item, const QString& text,
                       std::optional<QByteArray> icon = std::nullopt,
                       std::optional<WinColour> colour = std::nullopt);
    bool SetStatusStyle(QWidget* window, std::optional<bool> invertedText = std::nullopt,
                        std::optional<bool> haloText = std::nullopt,
                        std::optional<WinColour> haloTextColour = std::nullopt,
                        std::optional<WinColour> haloColour = std::nullopt,
                        std::optional<QString> fontName = std::nullopt,
                        std::optional<int> fontSize = std::nullopt);

    // Global skin state.
    const QByteArray& skinPicture() const { return m_skinPicture; }
    int pictureMode() const { return m_pictureMode; }
    WinColour baseColour() const { return m_baseColour; }
    WinColour accentColour() const { return m_accentColour; }
    bool skinControls() const { return m_skinControls; }
    bool translucentControls() const { return m_translucentControls; }
    int controlBackingAlpha() const { return m_controlBackingAlpha; }
    int trackbarStyle() const { return m_trackbarStyle; }

    // The window list.
    int windowCount() const { return int(m_windows.size()); }
    int windowIndex(const QWidget* window) const; // 1-based; 0 when not registered
    const WindowRecord* record(const QWidget* window) const;

    // Makes the random picks of the mean colour repeatable (tests).
    void seedRandom(unsigned seed) { m_random.seed(seed); }

private:
    WindowRecord* findRecord(const QWidget* window);
    void ForgetWindow(QObject* window);
    void renumber();
    void registerControls(WindowRecord& record, QWidget* parent, bool includeStatics);
    void repaintWindows();

    QByteArray m_skinPicture;
    int m_pictureMode = MirrorTiled;
    WinColour m_baseColour;
    WinColour m_accentColour = kDefaultAccent;
    bool m_skinControls = true;
    bool m_translucentControls = false;
    int m_controlBackingAlpha = kDefaultBackingAlpha;
    int m_trackbarStyle = kDefaultTrackbarStyle;
    std::vector<std::unique_ptr<WindowRecord>> m_windows;
    std::mt19937 m_random;
};

} // namespace orvalo
