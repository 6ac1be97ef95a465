// The on-demand entry points of FFmpeg's functions (makestubs.cmake writes
// them, stubresolve.cpp resolves them). Linked into the program `orvalo`
// and the test of the entry points only: there the FFmpeg libraries are not
// linked, and the first call of any of their functions opens them
// (ffmpegLibraries() in src/app/medialibraries.h).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvalo::ondemand {

// Generated: the libraries in the order they are opened, every function
// with an entry point and the index of its library in kLibraries.
extern const char* const kLibraries[];
extern const std::size_t kLibraryCount;
extern const char* const kFunctionNames[];
extern const unsigned char kFunctionLibraries[];
extern const std::size_t kFunctionCount;

// Opens the libraries and looks up every function of an entry point without
// calling it. Returns those not found (empty when all are there); every
// function found is bound, so later calls skip the first-call path. When
// the libraries cannot be opened, returns the loader's reason alone.
std::vector<std::string> resolveAll();

} // namespace orvalo::ondemand
