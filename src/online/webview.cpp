#include "online/webview.h"

#include "online/onlinerun.h"
#include "online/webviewinterface.h"
#include "platform/pluginfile.h"

namespace orvalo {

namespace {

// The web view plugin for the program's folder (Chromium, once loaded,
// stays for the rest of the run); null, said in the log, when there is none.
// UI thread.
WebViewFactory* loadedFactory()
{
    QStringList reasons;
    QObject* plugin =
        loadProgramPlugin(programDirectory(), QString::fromLatin1(kWebViewPluginName), &reasons);
    auto* factory = qobject_cast<WebViewFactory*>(plugin);
    if (plugin && !factory)
        reasons << QStringLiteral("%1 不是网页组件").arg(QString::fromLatin1(kWebViewPluginName));
    if (!factory)
        qWarning("online: no web view (%s); the page opens in the browser",
                 qUtf8Printable(reasons.join(QStringLiteral("；"))));
    return factory;
}

} // namespace

QStringList webViewPluginCandidates(const QString& programDirectory)
{
    return pluginCandidates(programDirectory, QString::fromLatin1(kWebViewPluginName));
}

bool webViewAvailable()
{
    return loadedFactory() != nullptr;
}

WebView* WebView::create(QWidget* parent)
{
    WebViewFactory* factory = loadedFactory();
    return factory ? new WebView(factory, parent) : nullptr;
}

WebView::WebView(WebViewFactory* factory, QWidget* parent) : QWidget(parent), m_factory(factory)
{
    m_page = m_factory->createView(this, [this] { emit pageFailed(); });
    m_page->setGeometry(rect());
}

void WebView::setUrl(const QUrl& address)
{
    m_factory->setUrl(m_page, address);
}

QUrl WebView::url() const
{
    return m_factory->url(m_page);
}

void WebView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_page->setGeometry(rect());
}

} // namespace orvalo
