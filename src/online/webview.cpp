#include "online/webview.h"

#include "online/onlinerun.h"
#include "online/webviewinterface.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPluginLoader>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

// Empty when the file or folder at `path` belongs to root or this user and
// no one else may write it, otherwise the reason.
QString ownershipProblem(const QString& path, bool folder)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return QStringLiteral("%1 不存在").arg(path);
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return QStringLiteral("%1 不是%2")
            .arg(path, folder ? QStringLiteral("文件夹") : QStringLiteral("普通文件"));
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return QStringLiteral("%1 属于其他用户").arg(path);
    const bool othersMayWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (othersMayWrite && !(folder && (st.st_mode & S_ISVTX)))
        return QStringLiteral("%1 可被其他用户写入").arg(path);
    return {};
}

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
    const QDir program(programDirectory);
    const QString name = QString::fromLatin1(kWebViewPluginName);
    QStringList candidates{QDir::cleanPath(program.filePath(name))};
#ifdef ORVALO_LIBRARY_ARCHITECTURE
    // Debian's multiarch folder, where the package installs it.
    candidates << QDir::cleanPath(
        program.filePath(QStringLiteral("../lib/" ORVALO_LIBRARY_ARCHITECTURE "/orvalo/") + name));
#endif
    candidates << QDir::cleanPath(program.filePath(QStringLiteral("../lib/orvalo/") + name));
    return candidates;
}

QString untrustedPluginReason(const QString& path)
{
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty())
        return QStringLiteral("%1 不存在").arg(path);
    QString problem = ownershipProblem(real, false);
    if (problem.isEmpty())
        problem = ownershipProblem(QFileInfo(real).path(), true);
    return problem;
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
