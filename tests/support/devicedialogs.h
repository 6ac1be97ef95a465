// A device dialog of CaptureDevice answered the way a user would, and the
// answer it came to.
#pragma once

#include "deviceui/capturedevice.h"
#include "support/dialogwaits.h"
#include "support/testwaits.h"

#include <memory>
#include <optional>

namespace orvalo::test {

using ShowDialog = DialogResult (CaptureDevice::*)(CaptureDevice::DialogAnswer);

// Opens `show` (&CaptureDevice::ShowSourceDialog, ...) of `device` and
// answers it as answerDialog(index) does. Refused when nothing opened, else
// the answer (Opened when none came).
inline DialogResult answerDeviceDialog(CaptureDevice& device, ShowDialog show, int index)
{
    auto answer = std::make_shared<std::optional<DialogResult>>();
    auto action = answerDialog(index);
    const DialogResult opened = (device.*show)([answer](DialogResult r) { *answer = r; });
    if (opened != DialogResult::Opened)
        return opened;
    waitUntil([&] { return answer->has_value(); }, 20000);
    return answer->value_or(DialogResult::Opened);
}

} // namespace orvalo::test
