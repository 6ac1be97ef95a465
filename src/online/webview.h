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

// Where the plugin is looked for, in this order, for a program in
// `programDirectory`: beside it (a build), then ../lib/<multiarch>/orvalo/
// (the Debian package: the program in /usr/bin, the plugin in
// /usr/lib/x86_64-linux-gnu/orvalo), then ../lib/orvalo/.
QStringList webViewPluginCandidates(const QString& programDirectory);

// Empty when the plugin file at `path` may be loaded, otherwise the reason
// (for the log). Loadable means: a regular file (links followed) that
// belongs to root or to this user and that neither group nor others may
// write, in a folder of root or this user that group and others may not
// write (unless it has the sticky bit, as /tmp has).
QString untrustedPluginReason(const QString& path);

// Whether the plugin is there and loads (loads it the first time). UI thread.
bool webViewAvailable();

} // namespace orvalo
