#include "app/medialibraries.h"

#include <QStringList>

#include <dlfcn.h>

namespace orvalo {

LibrarySet::LibrarySet(std::vector<std::string> names) : m_names(std::move(names)) {}

bool LibrarySet::load()
{
    std::call_once(m_once, [this] {
        std::vector<void*> handles;
        for (const std::string& name : m_names) {
            // RTLD_NOW: a library that lacks a function of its own
            // dependencies fails here, not at some later call.
            void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle) {
                const char* error = dlerror();
                m_failure = error ? QString::fromLocal8Bit(error) : QString::fromStdString(name);
                return;
            }
            handles.push_back(handle);
        }
        m_handles = std::move(handles);
        m_loaded.store(true, std::memory_order_release);
    });
    return loaded();
}

void* LibrarySet::handle(std::size_t index) const
{
    return loaded() && index < m_handles.size() ? m_handles[index] : nullptr;
}

QString LibrarySet::failure() const
{
    // m_failure is written inside m_once only; once loaded() is true it is
    // empty for good, and before that only a finished load() may read it.
    return loaded() ? QString() : m_failure;
}

std::vector<std::string> ffmpegLibraryNames()
{
    // ORVALO_FFMPEG_LIBRARIES: the SONAMEs, separated by ':', set by CMake
    // from the libraries found at configure time.
    std::vector<std::string> names;
    for (const QString& name :
         QString::fromLatin1(ORVALO_FFMPEG_LIBRARIES).split(u':', Qt::SkipEmptyParts))
        names.push_back(name.toStdString());
    return names;
}

LibrarySet& ffmpegLibraries()
{
    static LibrarySet libraries(ffmpegLibraryNames());
    return libraries;
}

QString ffmpegMissingText(const QString& reason)
{
    return QStringLiteral("无法加载视频组件 FFmpeg 及其他依赖的库，拍照录像、监控防盗、录像回放"
                          "和图片转换都不能使用。\r\n\r\n请重新安装 Orvalo 及其依赖的库（FFmpeg、"
                          "SQLite 等）。\r\n\r\n原因：%1")
        .arg(reason);
}

} // namespace orvalo
