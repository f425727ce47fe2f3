// Web process extensions that fail as a damaged frame guard would, for the tests. WebKit calls a
// module's webkit_web_extension_initialize_with_user_data where the module has one, and its
// webkit_web_extension_initialize otherwise; these have the latter, as the frame guard has.
// Built once for each way of failing:
// - TARN_MODULE_ABORTS: the initialisation aborts, and the web process with it.
// - TARN_MODULE_HANGS: the initialisation does not return while the program that started the
//   web process runs; once that program is gone, the web process ends.
// - TARN_MODULE_STALLS: the initialisation returns after TARN_MODULE_STALL_SECONDS, longer than
//   a window waits for its frame guard to report in. Beside the frame guard, it holds up the
//   guard's report.

#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <chrono>
#include <cstdlib>
#include <thread>

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
#if defined(TARN_MODULE_ABORTS)
    std::abort();
#elif defined(TARN_MODULE_HANGS)
    for (const pid_t program = getppid(); getppid() == program;)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    _exit(0);
#elif defined(TARN_MODULE_STALLS)
    std::this_thread::sleep_for(std::chrono::seconds(TARN_MODULE_STALL_SECONDS));
#else
#error "build with TARN_MODULE_ABORTS, TARN_MODULE_HANGS or TARN_MODULE_STALLS"
#endif
}
