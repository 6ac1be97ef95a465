// The offer to install the video codecs that recordings and frame stores
// need, made when a camera's frame compressor could not start.
//
// On this system the "installer" is a small shell script of our own, held
// inside the program (codecoffer.cpp): it installs Debian's extra FFmpeg
// codec package (libavcodec-extra) with the distribution's package manager,
// asking for the administrator password through pkexec. Nothing is
// downloaded by the program itself; the package comes from the system's own
// configured package sources. The script is written to the run directory
// as "wmv9VCMsetup.sh" when no file of that name is there (an existing file
// is used as it is, never rewritten) and started in a terminal window when
// the desktop has a terminal emulator, otherwise on its own.
#pragma once

#include <QString>

class QWidget;

namespace orvalo {

// The offer texts of the capture window and the surveillance window.
QString captureCodecOfferText();
QString surveillanceCodecOfferText();

// Shows `text` in a Yes/No question (SkinnedMessageBox owned by `owner`,
// caption "温馨提示：") and, on Yes, writes the installer when it is missing
// and starts it. True when the user answered Yes (whether or not the
// installer could be started), false on No. Any thread: the box is shown by
// the UI thread and this call waits for the answer.
bool offerCodecInstaller(QWidget* owner, const QString& text = captureCodecOfferText());

// Run directory + "/wmv9VCMsetup.sh".
QString codecInstallerPath();

// The script text written by writeCodecInstaller.
QByteArray codecInstallerScript();

// Writes the installer to `path` (executable) when no file exists there;
// an existing file is left untouched. True when a file is there afterwards.
bool writeCodecInstaller(const QString& path);

// Starts the installer at `path` without waiting: in a terminal emulator
// ("x-terminal-emulator", the desktop's default on Debian) when one exists
// and a display is available, otherwise with "sh" on its own (pkexec then
// asks for the password through the desktop's authentication agent). False
// when nothing could be started.
bool startCodecInstaller(const QString& path);

} // namespace orvalo
