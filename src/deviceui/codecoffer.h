// The offer to install the video codecs that recordings and frame stores
// need, made when a camera's frame compressor could not start.
//
// On this system the "installer" is a small shell script of our own, held
// inside the program (codecoffer.cpp): it installs Debian's extra FFmpeg
// codec package (libavcodec-extra) with the distribution's package manager,
// asking for the administrator password through pkexec. Nothing is
// downloaded by the program itself; the package comes from the system's own
// configured package sources. Each time the offer is accepted the script is
// written afresh, as "wmv9VCMsetup.sh" with mode 0700, into a new private
// folder (mode 0700) in the system's temporary folder; nothing is ever read
// from or run out of the run directory, so whoever can write there cannot
// choose what runs behind the administrator prompt. The script removes itself
// and its folder once the shell has opened it. It is started in a terminal
// window when the desktop has a terminal emulator, otherwise on its own.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace orvalo {

// The offer texts of the capture window and the surveillance window.
QString captureCodecOfferText();
QString surveillanceCodecOfferText();

// Shows `text` in a Yes/No question (SkinnedMessageBox owned by `owner`,
// caption "温馨提示：") and, on Yes, writes the installer afresh and starts
// it. True when the user answered Yes (whether or not the installer could be
// started), false on No. Any thread: the box is shown by the UI thread and
// this call waits for the answer in the box's own loop. UI thread.
bool offerCodecInstaller(QWidget* owner, const QString& text = captureCodecOfferText());

// The same offer opened on the heap (openSkinnedMessageBox): returns at
// once, and the installer is written and started when Yes is answered.
// `answered` (optional) gets whether it was Yes, while `owner` lives. UI
// thread.
void openCodecInstallerOffer(QWidget* owner, const QString& text = captureCodecOfferText(),
                             std::function<void(bool)> answered = {});

// The script text written by writeCodecInstaller.
QByteArray codecInstallerScript();

// Writes the installer to "wmv9VCMsetup.sh" (mode 0700) in a new folder of
// its own (mode 0700) made under `parent` (the system's temporary folder by
// default). Its path, or empty when it could not be written; nothing is left
// behind then.
QString writeCodecInstaller(const QString& parent = QString());

// Removes an installer written by writeCodecInstaller and its folder.
void removeCodecInstaller(const QString& path);

// Starts the installer at `path` without waiting: in a terminal emulator
// ("x-terminal-emulator", the desktop's default on Debian) when one exists
// and a display is available, otherwise with "sh" on its own (pkexec then
// asks for the password through the desktop's authentication agent). False
// when nothing could be started.
bool startCodecInstaller(const QString& path);

} // namespace orvalo
