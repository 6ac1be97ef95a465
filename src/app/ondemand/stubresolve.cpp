// The first call of an on-demand entry point (makestubs.cmake) lands here:
// the libraries are opened if they are not yet, the function is looked up
// and its address written into the entry point's slot, where every later
// call finds it.
#include "app/medialibraries.h"
#include "app/ondemand/ondemand.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

// Written by makestubs.cmake: one slot per entry point, at first the
// address of its first-call path, then the function's. Written here with
// an atomic store (any thread may make a first call); the entry points read
// them with one aligned load.
extern "C" __attribute__((visibility("hidden"))) void* orvalo_ondemand_slots[];

namespace orvalo::ondemand {

namespace {

// A call that cannot go on: the function's library is missing. MainWindow
// opens the libraries after its first paint and before it builds any window
// that calls FFmpeg, and tells the user when they fail, so this is reached
// only by a call on a path nobody guarded. It cannot return to the caller
// (there is no result to give back), so the program ends with the reason
// on the terminal instead of jumping to an address that is not there.
[[noreturn]] void cannotCall(const char* function, const QString& reason)
{
    const QByteArray text =
        (ffmpegMissingText(reason) +
         QStringLiteral("\r\n程序必须结束（调用 %1 时）。").arg(QString::fromLatin1(function)))
            .toLocal8Bit();
    std::fprintf(stderr, "orvalo：%s\n", text.constData());
    std::fflush(stderr);
    std::_Exit(1);
}

void* lookUp(std::size_t index)
{
    void* library = ffmpegLibraries().handle(kFunctionLibraries[index]);
    return library ? dlsym(library, kFunctionNames[index]) : nullptr;
}

} // namespace

std::vector<std::string> resolveAll()
{
    LibrarySet& libraries = ffmpegLibraries();
    if (!libraries.load())
        return {libraries.failure().toStdString()};
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < kFunctionCount; ++i) {
        if (void* address = lookUp(i))
            __atomic_store_n(&orvalo_ondemand_slots[i], address, __ATOMIC_RELEASE);
        else
            missing.push_back(kFunctionNames[i]);
    }
    return missing;
}

} // namespace orvalo::ondemand

// Called from the entry points' first-call path with the entry point's
// index; returns the function's address, to which that path jumps. Any
// thread; two threads may resolve the same function at once and write the
// same address.
extern "C" __attribute__((visibility("hidden"))) void* orvalo_ondemand_resolve(unsigned index)
{
    using namespace orvalo;
    using namespace orvalo::ondemand;
    LibrarySet& libraries = ffmpegLibraries();
    if (!libraries.load())
        cannotCall(kFunctionNames[index], libraries.failure());
    void* address = lookUp(index);
    if (!address) {
        const char* error = dlerror();
        cannotCall(kFunctionNames[index], error ? QString::fromLocal8Bit(error)
                                                : QString::fromLatin1(kFunctionNames[index]));
    }
    __atomic_store_n(&orvalo_ondemand_slots[index], address, __ATOMIC_RELEASE);
    return address;
}
