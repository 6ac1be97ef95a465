// Witnesses that files and addresses were left alone: a watch that sees any
// opening or reading of a file (inotify, so it works whatever the mount's
// atime settings), a local TCP server that counts the connections made to
// it (closing each at once so that no client waits on it), the state of a
// folder (names and contents), and files made unchangeable even to root
// (the immutable attribute), as on read-only media. Also the playlists
// that try to reach a file or an address from under a video's name.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace orvalo::test {

// Sees every open and read of one file from the moment it is made.
class FileWatch {
public:
    explicit FileWatch(const QString& path)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_watch =
                ::inotify_add_watch(m_fd, path.toLocal8Bit().constData(), IN_OPEN | IN_ACCESS);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    ~FileWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool valid() const { return m_fd >= 0 && m_watch >= 0; }
    // Whether the file was opened or read since the last call. The kernel
    // queues the event within the open call itself, so there is no wait.
    bool touched()
    {
        alignas(inotify_event) char buffer[4096];
        bool any = false;
        while (::read(m_fd, buffer, sizeof buffer) > 0)
            any = true;
        return any;
    }

private:
    int m_fd = -1;
    int m_watch = -1;
};

// Listens on 127.0.0.1 (a free port) and counts connections; each is closed
// at once, so a client that did connect fails instead of waiting.
class ConnectionCounter {
public:
    ConnectionCounter()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_fd, 16) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                    if (client >= 0) {
                        ++m_count;
                        ::close(client);
                    }
                }
            }
        });
    }
    ConnectionCounter(const ConnectionCounter&) = delete;
    ConnectionCounter& operator=(const ConnectionCounter&) = delete;
    ~ConnectionCounter()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    // Connections so far, those the kernel holds for accepting included.
    int connections() const
    {
        pollfd p{m_fd, POLLIN, 0};
        return m_count + (::poll(&p, 1, 0) > 0 ? 1 : 0);
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::atomic<int> m_count{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Every file of a folder by name, with the MD5 of its contents.
inline std::map<QString, QByteArray> folderState(const QString& folder)
{
    std::map<QString, QByteArray> state;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFile file(dir.filePath(name));
        state[name] =
            file.open(QIODevice::ReadOnly)
                ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()
                : QByteArray("(unreadable)");
    }
    return state;
}

// Files and folders made immutable (chattr +i): nobody, root included, may
// change, remove or add to them. The attribute is cleared again on
// destruction, so that the test's folder can be removed.
class ImmutableFiles {
public:
    ImmutableFiles() = default;
    ImmutableFiles(const ImmutableFiles&) = delete;
    ImmutableFiles& operator=(const ImmutableFiles&) = delete;
    ~ImmutableFiles()
    {
        for (auto it = m_paths.rbegin(); it != m_paths.rend(); ++it)
            set(*it, false);
    }
    // False where the file system or the user's rights do not allow it.
    bool add(const QString& path)
    {
        if (!set(path, true))
            return false;
        m_paths.push_back(path);
        return true;
    }

private:
    static bool set(const QString& path, bool on)
    {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    std::vector<QString> m_paths;
};

// A playlist saved under a video's name, pointing at a target.
struct DisguisedPlaylist {
    enum Target { FileBeside, FullPath, Address };
    const char* name;
    Target target; // a file in the same folder (by its name or full path), or an address
    QByteArray (*text)(const QByteArray& target);
};

inline QByteArray hlsPlaylist(const QByteArray& target)
{
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n"
           "#EXTINF:10.0,\n" +
           target + "\n#EXT-X-ENDLIST\n";
}

inline QByteArray concatPlaylist(const QByteArray& target)
{
    return "ffconcat version 1.0\nfile '" + target + "'\n";
}

// Each way in: HLS and concat lists, to a local file by its name beside the
// list or by its full path, and to an address.
inline const std::vector<DisguisedPlaylist>& disguisedPlaylists()
{
    static const std::vector<DisguisedPlaylist> cases = {
        {"HlsToFileBeside", DisguisedPlaylist::FileBeside, hlsPlaylist},
        {"HlsToFullPath", DisguisedPlaylist::FullPath, hlsPlaylist},
        {"HlsToAddress", DisguisedPlaylist::Address, hlsPlaylist},
        {"HlsAfterByteOrderMark", DisguisedPlaylist::FileBeside,
         [](const QByteArray& target) { return "\xEF\xBB\xBF" + hlsPlaylist(target); }},
        {"ConcatToFileBeside", DisguisedPlaylist::FileBeside, concatPlaylist},
        {"ConcatToAddress", DisguisedPlaylist::Address, concatPlaylist},
    };
    return cases;
}

// The target text of `c` for the file `beside` (in the list's own folder)
// or the counter's address.
inline QByteArray playlistTarget(const DisguisedPlaylist& c, const QString& beside,
                                 const ConnectionCounter& server)
{
    switch (c.target) {
    case DisguisedPlaylist::FileBeside:
        return beside.section('/', -1).toUtf8();
    case DisguisedPlaylist::FullPath:
        return beside.toUtf8();
    case DisguisedPlaylist::Address:
        break;
    }
    return "http://127.0.0.1:" + QByteArray::number(server.port()) + "/" +
           beside.section('/', -1).toUtf8();
}

// Writes the playlist of `c`, naming `target`, to `path` (a name that claims
// to be a video); false when it cannot be written.
inline bool writePlaylist(const QString& path, const DisguisedPlaylist& c, const QString& target,
                          const ConnectionCounter& server)
{
    QFile playlist(path);
    if (!playlist.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = c.text(playlistTarget(c, target, server));
    return playlist.write(text) == text.size();
}

} // namespace orvalo::test
