/*
 * Finds the socket module's entry point once and hands every socket request to it, throwing the
 * stored load error when it could not be found.
 */
#include "tarnlink/app/SessionSocket.h"

#include <QCoreApplication>

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace {

struct LoadedModule
{
    TMakeSessionSocket make = nullptr;
    std::string error; // why make is missing
};

LoadedModule LoadModule()
{
    // By whole path: a sanitizer's dlopen would not search the program's run path.
    const std::string beside =
        (QCoreApplication::applicationDirPath() + "/" + kSessionSocketModule).toStdString();
    // RTLD_NOW resolves every symbol here, so a module with unresolved symbols fails to load
    // instead of failing mid-session.
    void* module = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        module = ::dlopen(TARNLINK_SOCKET_BUILT, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return {nullptr, std::string("Cannot load ") + kSessionSocketModule + ": " + ::dlerror()};
    auto make = reinterpret_cast<TMakeSessionSocket>(::dlsym(module, kMakeSessionSocket));
    if (make == nullptr)
        return {nullptr, std::string(kSessionSocketModule) + " lacks " + kMakeSessionSocket};
    return {make, {}};
}

} // namespace

std::unique_ptr<TSessionSocket> MakeSessionSocket(TSessionSocket::Events events, int64_t readBufferSize)
{
    // Loaded on the first call only; a failure is kept too, so later calls throw the same message
    // without trying again.
    static const LoadedModule loaded = LoadModule();
    if (loaded.make == nullptr)
        throw std::runtime_error(loaded.error);
    std::unique_ptr<TSessionSocket> made;
    loaded.make(std::move(events), readBufferSize, made);
    return made;
}
