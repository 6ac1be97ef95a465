// The V4L2 requests a test camera answers, as a UVC camera answers them.
#pragma once

#include "camera.h"

#include <memory>

namespace testcamera {

class OpenFile;

// Answers `request` on descriptor fd of `file`. Returns 0 or an errno
// value; requests a UVC camera does not know give ENOTTY. Called with the
// registry's lock held in `lock`; a blocking DQBUF may release it meanwhile.
int answerIoctl(const std::shared_ptr<OpenFile>& file, int fd, unsigned long request, void* arg,
                RegistryLock& lock);

} // namespace testcamera
