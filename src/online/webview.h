// The promotion window's web view box (Web1). The page itself is drawn by
// Qt WebEngine from the plugin orvalo-webview.so, loaded the first time a
// box is made and kept for the rest of the run, so that starting the program
// does not load Chromium, Qt Quick and QML for a window most starts never
// open.
//
// The plugin is code, so it is taken only from beside the program (the
// folder of the running executable, or ../lib/orvalo/ of an installed one),
// never from the run directory, and only when no other user could have
// changed it.
#pragma once

#include "platform/pluginfile.h"

#include <QUrl>
#include <QWidget>

namespace orvalo {

class WebViewFactory;

class WebView : public QWidget {
    Q_OBJECT
public:
    // A box filled by the plugin's web view, or null when the plugin is not
    // there, not trusted, or does not load. UI thread.
    static WebView* create(QWidget* parent);

    void setUrl(const QUrl& address);
    QUrl url() const;

signals:
    // The page's process ended other than normally.
    void pageFailed();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    WebView(WebViewFactory* factory, QWidget* parent);

    WebViewFactory* m_factory;
    QWidget* m_page = nullptr; // the plugin's view, filling this box
};

// The file name of the plugin.
inline constexpr char kWebViewPluginName[] = "orvalo-webview.so";

// Where the plugin is looked for, for a program in `programDirectory`
// (pluginCandidates in platform/pluginfile.h).
QStringList webViewPluginCandidates(const QString& programDirectory);

// Whether the plugin is there and loads (loads it the first time). UI thread.
bool webViewAvailable();

} // namespace orvalo
