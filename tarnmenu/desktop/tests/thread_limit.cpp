// Loaded into a program with LD_PRELOAD: the program's own threads meet a limit of threads, as
// a user who has reached the limit of their processes and threads (RLIMIT_NPROC, or the pids
// limit of their session) meets it: every thread that the C++ library is asked to start
// (std::thread) fails to start with EAGAIN, which is what the system answers at that limit.
// Threads that other libraries start themselves (GLib's, WebKit's) still start. A real limit
// cannot be aimed at one thread of the program: its web processes, of the same user, start
// threads of their own at the same time.

#include <dlfcn.h>
#include <pthread.h>

#include <cerrno>
#include <string_view>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

bool called_from_cpp_library(void* caller) {
    Dl_info info{};
    return dladdr(caller, &info) != 0 && info.dli_fname &&
           std::string_view(info.dli_fname).find("libstdc++") != std::string_view::npos;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_create(
    pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
    if (called_from_cpp_library(__builtin_return_address(0)))
        return EAGAIN;
    static const auto next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    return next(thread, attributes, start, argument);
}
