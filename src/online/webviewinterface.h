// The interface of the web view plugin (orvalo-webview.so). Qt WebEngine,
// and with it Chromium, Qt Quick and QML, lives only in that plugin, which is
// loaded when the promotion window first opens, so a start of the program
// does not load it. Header only: the program and the plugin share no code,
// only this table of calls.
#pragma once

#include <QUrl>
#include <QtPlugin>

#include <functional>

class QWidget;

namespace orvalo {

class WebViewFactory {
public:
    virtual ~WebViewFactory() = default;
    // A web view, a child of `parent`. `pageFailed` runs (UI thread) when the
    // process of its page ended other than normally: crashed, killed, or out
    // of memory.
    virtual QWidget* createView(QWidget* parent, std::function<void()> pageFailed) = 0;
    // Loads `address` into a view made by createView.
    virtual void setUrl(QWidget* view, const QUrl& address) = 0;
    // The address the view shows (after redirects).
    virtual QUrl url(const QWidget* view) const = 0;
};

} // namespace orvalo

#define OrvaloWebViewFactory_iid "org.orvalo.WebViewFactory/1"
Q_DECLARE_INTERFACE(orvalo::WebViewFactory, OrvaloWebViewFactory_iid)
