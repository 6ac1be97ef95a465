#include "online/webview.h"

#include "online/onlinerun.h"
#include "online/webviewinterface.h"

#include <QFileInfo>
#include <QPluginLoader>

#include <map>

namespace orvalo {

namespace {

// The plugin for the program's folder: the first candidate that is there,
// trusted and loads. A plugin once loaded stays for the rest of the run
// (Chromium cannot be unloaded from a running process); a failed one is
// tried again on the next call. UI thread.
WebViewFactory* loadedFactory()
{
    static std::map<QString, WebViewFactory*> loaded; // by the plugin's real path
    QStringList reasons;
    for (const QString& path : webViewPluginCandidates(programDirectory())) {
        if (!QFileInfo::exists(path))
            continue;
        if (const QString problem = untrustedPluginReason(path); !problem.isEmpty()) {
            reasons << problem;
            continue;
        }
        const QString real = QFileInfo(path).canonicalFilePath();
        if (const auto it = loaded.find(real); it != loaded.end())
            return it->second;
        auto* loader = new QPluginLoader(real); // kept with the plugin it holds
        if (auto* factory = qobject_cast<WebViewFactory*>(loader->instance())) {
            loaded.emplace(real, factory);
            return factory;
        }
        reasons << loader->errorString();
        loader->unload();
        delete loader;
    }
    if (reasons.isEmpty())
        reasons << QStringLiteral("%1 没有找到").arg(QString::fromLatin1(kWebViewPluginName));
    qWarning("online: no web view (%s); the page opens in the browser",
             qUtf8Printable(reasons.join(QStringLiteral("；"))));
    return nullptr;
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
