// orvalo-webview.so: the web view of the promotion window, Qt WebEngine's
// QWebEngineView behind the small table of calls in webviewinterface.h. The
// program loads this plugin only when a promotion page is shown; whether the
// view may start at all (Chromium's sandbox) is decided by the program
// before it loads the plugin.
#include "online/webviewinterface.h"

#include <QCoreApplication>
#include <QObject>
#include <QOpenGLContext>
#include <QWebEnginePage>
#include <QWebEngineView>

// Qt's one OpenGL context that the others share with (exported by Qt GUI,
// and set by Qt WebEngine itself when it is loaded before the application
// object).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace orvalo {

class WebEngineViewFactory : public QObject, public WebViewFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OrvaloWebViewFactory_iid)
    Q_INTERFACES(orvalo::WebViewFactory)
public:
    // Qt WebEngine draws its pages with OpenGL contexts shared with Qt's
    // global one. The program does not ask Qt for that context at start
    // (making it loads the OpenGL driver, which a start does not need), so
    // it is made here, before the first page, as Qt WebEngine makes it when
    // it is loaded early. Without one, pages are drawn in software.
    WebEngineViewFactory()
    {
        if (qt_gl_global_share_context())
            return;
        auto* shared = new QOpenGLContext(QCoreApplication::instance());
        if (shared->create())
            qt_gl_set_global_share_context(shared);
        else
            delete shared;
    }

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
