// The skin engine: the global skin (picture, base colour, accent), the list of
// skinned top-level windows and, per window, the controls it has taken over.
//
// One engine exists per process, created at start-up before the first window
// and destroyed at exit after everything that draws. Windows register with
// SkinWindow in their constructor (it makes them frameless; the engine then
// draws caption, border and status bar itself, see windowframe.cpp); a window's 1-based position in
// the list is its window index, kept in the dynamic property "Hw_lbID". Registered controls carry
// their position in their family list ("Hw_lbID") and the owning window's index ("Hw_FuID"). When a
// window is destroyed its record goes and every later window and its controls are renumbered.
//
// Optional arguments are std::optional: "not given" takes the documented
// default, which is not the same as passing 0.
//
// Everything here runs on the UI thread.
#pragma once

#include "skin/skincolours.h"
#include "skin/skinpicture.h"
#include "skin/skintypes.h"
#include "skin/windowrecord.h"

#include <QBasicTimer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace orvalo {

class ControlFilter;
class DialogHook;
class FrameFilter;
class SkinStyle;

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
    static constexpr WinColour kDefaultAccent = skin::kDefaultAccent;
    static constexpr int kDefaultBackingAlpha = 160;
    static constexpr int kDefaultTrackbarStyle = 1;

    SkinEngine();
    ~SkinEngine();
    SkinEngine(const SkinEngine&) = delete;
    SkinEngine& operator=(const SkinEngine&) = delete;

    // The engine created at start-up; null before it exists and after it is gone.
    static SkinEngine* instance();
    // The current engine's accent and base colours; without an engine, the
    // default accent and the platform's window colour.
    static WinColour currentAccent();
    static WinColour currentBase();

    // Registers and skins a top-level window; nothing when it is already registered.
    void SkinWindow(QWidget* window, const SkinWindowOptions& options = {});
    // Registers a message box before it is first shown.
    void SkinDialog(QWidget* dialog);
    // Registers `container` (a skinned panel or group box inside
    // `owningWindow`, which must already be registered) and the controls it
    // hosts. Sets "Hw_lbID" (position in the window's container list),
    // "Hw_FuID" (window index) and "Mb_zpf" (nearest enclosing widget with
    // "Wxk_Zpf" = 1, or null) on it. False when the window is not
    // registered; true and nothing done when the container already is.
    bool RegisterContainer(QWidget* container, QWidget* owningWindow);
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
    // A skin picture's bytes decoded, kept for the next paint.
    QImage decodedPicture(const QByteArray& bytes) const { return m_decoded.decoded(bytes); }
    // A picture decoded ahead (on a worker) for the first paint.
    void keepDecodedPicture(const QByteArray& bytes, const QImage& picture)
    {
        m_decoded.keep(bytes, picture);
    }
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

    // Controls taken over: the record of the window that owns `control`
    // (null when the engine has not taken it over), and whether the
    // control is the one its window draws hot now.
    const WindowRecord* recordOfControl(const QWidget* control) const;
    WindowRecord* recordOfControl(const QWidget* control);
    bool isDrawnHot(const QWidget* control) const;

    // Makes the random picks of the mean colour repeatable (tests).
    void seedRandom(unsigned seed) { m_random.seed(seed); }

    // Trims the process's memory on a background thread (done when the
    // application is deactivated). At most one trim runs at a time; the
    // thread is joined by the next trim or by the destructor.
    void TrimWorkingSet();
    int trimsDone() const { return m_trimsDone.load(); }

private:
    friend class FrameFilter;
    friend class DialogHook;
    WindowRecord* findRecord(const QWidget* window);
    void ForgetWindow(QObject* window);
    void renumber();
    // skincontrols.cpp: taking controls over, by family.
    void registerControls(WindowRecord& record, QWidget* parent);
    void takeOverControl(WindowRecord& record, QWidget* control, ControlFamily family);
    void adoptLateControl(QWidget* control);
    void refreshControlPalette(QWidget* control) const;
    void releaseControls();
    void repaintWindows();
    void registerPanelsOf(WindowRecord& record);
    void takeOverFrame(QWidget* window, bool dialog);
    void addCaptionButtons(WindowRecord& record, Qt::WindowFlags flags,
                           const SkinWindowOptions& options);
    void repaintStatus(WindowRecord& record, int item);

    QByteArray m_skinPicture;
    mutable DecodedPictures m_decoded;
    int m_pictureMode = MirrorTiled;
    WinColour m_baseColour;
    WinColour m_accentColour = kDefaultAccent;
    bool m_skinControls = true;
    bool m_translucentControls = false;
    int m_controlBackingAlpha = kDefaultBackingAlpha;
    int m_trackbarStyle = kDefaultTrackbarStyle;
    std::vector<std::unique_ptr<WindowRecord>> m_windows;
    std::mt19937 m_random;
    std::unique_ptr<FrameFilter> m_frameFilter;
    std::unique_ptr<ControlFilter> m_controlFilter;
    std::unique_ptr<SkinStyle> m_style;
    std::unique_ptr<DialogHook> m_dialogHook;
    std::thread m_trimThread;
    std::atomic<bool> m_trimRunning{false};
    std::atomic<int> m_trimsDone{0};
    QMetaObject::Connection m_stateConnection;
};

} // namespace orvalo
