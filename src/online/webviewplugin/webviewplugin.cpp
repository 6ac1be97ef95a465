// orvalo-webview.so: the web view of the promotion window, Qt WebEngine's
// QWebEngineView behind the small table of calls in webviewinterface.h. The
// program loads this plugin only when a promotion page is shown; whether the
// view may start at all (Chromium's sandbox) is decided by the program
// before it loads the plugin.
#include "online/webviewinterface.h"

#include <QObject>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace orvalo {

class WebEngineViewFactory : public QObject, public WebViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OrvaloWebViewFactory_iid)
    Q_INTERFACES(orvalo::WebViewFactory)
public:
    QWidget* createView(QWidget* parent, std::function<void()> pageFailed) override
    {
        auto* view = new QWebEngineView(parent);
        connect(view->page(), &QWebEnginePage::renderProcessTerminated, view,
                [pageFailed = std::move(pageFailed)](
                    QWebEnginePage::RenderProcessTerminationStatus status, int) {
                    if (status != QWebEnginePage::NormalTerminationStatus && pageFailed)
                        pageFailed();
                });
        return view;
    }

    void setUrl(QWidget* view, const QUrl& address) override
    {
        static_cast<QWebEngineView*>(view)->setUrl(address);
    }

    QUrl url(const QWidget* view) const override
    {
        return static_cast<const QWebEngineView*>(view)->url();
    }
};

} // namespace orvalo

#include "webviewplugin.moc"
