// The frame guard, a WebKit web process extension: it runs in the web process, where each
// frame's address is known. The command bridge (window.webkit.messageHandlers) exists in every
// frame of a page; a frame whose address is not a page of the program's own scheme (an http
// page, a data: address, an empty about:blank frame that a foreign frame could script) loses
// it as soon as its window object is made, before any script of the frame runs. Frames of the
// own scheme keep it. The program's check of the window's top-level address stays as well.

#include <webkit2/webkit-web-extension.h>

#include <string>

#include "page_bridge.hpp"

namespace {

// Takes the bridge from the frame's script realm: the send method of the message handlers and
// the list of handlers. Both live on prototypes of this realm alone, so other frames keep
// theirs, and the frame's own script, which runs later, cannot reach them any more.
std::string remove_bridge_script() {
    return "(() => {"
           "  const handler = window.webkit.messageHandlers['" +
           std::string(tarnmenu::desktop::kBridgeName) +
           "'];"
           "  if (handler) delete Object.getPrototypeOf(handler).postMessage;"
           "  delete Object.getPrototypeOf(window.webkit).messageHandlers;"
           "  return window.webkit.messageHandlers === undefined &&"
           "         (!handler || handler.postMessage === undefined);"
           "})()";
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                              gpointer) {
    const char* uri = webkit_frame_get_uri(frame);
    if (uri && tarnmenu::desktop::is_own_page(uri))
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    static const std::string script = remove_bridge_script();
    JSCValue* removed = jsc_context_evaluate(context, script.c_str(), -1);
    if (!removed || !jsc_value_to_boolean(removed))
        g_warning("the command bridge stays in a frame of %s", uri ? uri : "no address");
    if (removed)
        g_object_unref(removed);
    g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
