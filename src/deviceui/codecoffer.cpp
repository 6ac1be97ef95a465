#include "deviceui/codecoffer.h"

#include "core/appstate.h"
#include "core/messagebox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalo {

namespace {

// Installs the extra codecs of FFmpeg from the system's configured package
// sources. Interactive in a terminal; without one, apt-get is told "yes",
// since the user has just agreed to the installation.
constexpr char kInstallerScript[] = R"sh(#!/bin/sh
# Orvalo: installs the extra video codecs (FFmpeg's libavcodec-extra) from the
# package sources this system is already configured with.
set -u
# This file and its private folder are not needed once the shell has it open.
rm -f -- "$0" && rmdir -- "$(dirname -- "$0")" 2>/dev/null
PACKAGE=libavcodec-extra
if [ -t 0 ]; then ASSUME=""; else ASSUME="-y"; fi
if [ "$(id -u)" -eq 0 ]; then
    RUN=""
elif command -v pkexec >/dev/null 2>&1; then
    RUN="pkexec"
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
    RUN="sudo"
else
    echo "无法取得管理员权限，请以管理员身份运行：apt-get install $PACKAGE"
    exit 1
fi
echo "正在安装视频编码解码器 $PACKAGE ..."
$RUN apt-get install $ASSUME "$PACKAGE"
status=$?
if [ $status -eq 0 ]; then echo "安装完成。"; else echo "安装未完成（$status）。"; fi
if [ -t 0 ]; then
    printf "按回车键关闭窗口。"
    read -r _
fi
exit $status
)sh";

} // namespace

QString captureCodecOfferText()
{
    return QStringLiteral(
        "尊敬的用户，您还没有安装视频编码解码器<wmv9VCM>，录像时文件可能很大，\r\n\r\n"
        "建议您安装视频解码器后，再使用Orvalo，请点击确定安装！\r\n\r\n"
        "解码器安装成功后，需要重新启动系统使其生效！");
}

QString surveillanceCodecOfferText()
{
    return QStringLiteral(
        "尊敬的用户，使用监控防盗必需安装视频编码解码器<wmv9VCM>才能正常使用！\r\n\r\n"
        "解码器安装成功后，需要重新启动系统使其生效！");
}

QByteArray codecInstallerScript()
{
    return QByteArray(kInstallerScript);
}

QString writeCodecInstaller(const QString& parent)
{
    const QString base = parent.isEmpty() ? QDir::tempPath() : parent;
    QByteArray folder = QFile::encodeName(base + QStringLiteral("/orvalo-codec-XXXXXX"));
    if (!mkdtemp(folder.data())) // mode 0700, a name no one else holds
        return {};
    const QByteArray path = folder + "/wmv9VCMsetup.sh";
    const int fd =
        open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    const QByteArray script = codecInstallerScript();
    bool written = fd >= 0 && fchmod(fd, 0700) == 0;
    if (written) {
        qsizetype done = 0;
        while (done < script.size()) {
            const ssize_t n = write(fd, script.constData() + done, size_t(script.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        written = done == script.size();
    }
    if (fd >= 0 && close(fd) != 0)
        written = false;
    if (!written) {
        removeCodecInstaller(QFile::decodeName(path));
        return {};
    }
    return QFile::decodeName(path);
}

void removeCodecInstaller(const QString& path)
{
    QFile::remove(path);
    rmdir(QFile::encodeName(QFileInfo(path).path()).constData());
}

bool startCodecInstaller(const QString& path)
{
    const bool hasDisplay =
        !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    // The path is one argument; no shell ever parses it.
    if (hasDisplay && !terminal.isEmpty() &&
        QProcess::startDetached(terminal, {QStringLiteral("-e"), QStringLiteral("sh"), path}))
        return true;
    return QProcess::startDetached(QStringLiteral("sh"), {path});
}

namespace {

void runCodecInstaller()
{
    const QString path = writeCodecInstaller();
    if (!path.isEmpty() && !startCodecInstaller(path))
        removeCodecInstaller(path);
}

} // namespace

bool offerCodecInstaller(QWidget* owner, const QString& text)
{
    const int answer =
        SkinnedMessageBox(owner, text, QStringLiteral("温馨提示："), kStyleYesNoQuestion);
    if (answer != AnswerYes)
        return false;
    runCodecInstaller();
    return true;
}

void openCodecInstallerOffer(QWidget* owner, const QString& text,
                             std::function<void(bool)> answered)
{
    openSkinnedMessageBox(owner, text, QStringLiteral("温馨提示："), kStyleYesNoQuestion, owner,
                          [answered = std::move(answered)](int answer) {
                              if (answer == AnswerYes)
                                  runCodecInstaller();
                              if (answered)
                                  answered(answer == AnswerYes);
                          });
}

} // namespace orvalo
