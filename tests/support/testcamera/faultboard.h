// Run-time fault switches: a small text file the test writes and the
// cameras re-read on each call. One fault a line, for one camera:
//
//   video40 unplugged
//   video41 stall 2 after 5
//   video42 refuse brightness ERANGE
//   video40 renumbered 45
//
// A fault holds while its line is there; removing the line ends it (an
// unplugged camera is put back in). A stall plays once each time its line
// appears.
#pragma once

#include "description.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testcamera {

struct ActiveFault {
    Fault fault;
    int camera = 0;
    std::uint64_t serial = 0; // distinct each time a line appears
};

class FaultBoard {
public:
    void setPath(std::string path) { m_path = std::move(path); }
    // Re-reads the file when it changed. Called under the registry's lock.
    void refresh();
    std::vector<ActiveFault> faultsOf(int camera) const;

private:
    std::string m_path;
    std::string m_text;
    std::vector<ActiveFault> m_faults;
    std::uint64_t m_serial = 0;
};

} // namespace testcamera
