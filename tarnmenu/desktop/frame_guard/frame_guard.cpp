// The frame guard, a WebKit web process extension, and with it the page side of the command
// bridge. It runs in the web process, where each frame's address is known.
//
// The program registers no script message handler of WebKit's, so no frame has WebKit's own
// window.webkit. The guard gives window.webkit.messageHandlers.tarn to a frame whose address is
// a page of the own scheme, when the frame's window object is made and before any script of the
// frame runs. Every other frame (an http page, a data: address, an empty or script-less frame
// that a foreign frame could reach) has no bridge at all, and where the guard does not run no
// frame has one: the bridge fails closed. Each message is checked once more against the sending
// frame's address when it is sent, and goes to the window as a user message; the window checks
// its page's address, runs the command and answers.
//
// The guard reports to the window when it starts for a page, and answers the window's check at
// every page the view commits, so that a window whose pages have no bridge because the guard
// never started, or is not there in the web process that holds the page now, can say so.

#include <webkit2/webkit-web-extension.h>

#include <string>
#include <string_view>

#include "page_bridge.hpp"

namespace tarnmenu::desktop {
namespace {

// Makes the bridge in a frame's realm from `send`, the native half. The realm's JSON, Promise
// and DOMException are taken before the page's script can change them. A message is rejected
// as WebKit's own handlers reject: with a DOMException whose message is the rejection text.
std::string install_script() {
    return "(send) => {"
           "  const stringify = JSON.stringify;"
           "  const parse = JSON.parse;"
           "  const Settled = Promise;"
           "  const Rejection = DOMException;"
           "  const handler = Object.freeze({"
           "    postMessage(message) {"
           "      return new Settled((resolve, reject) => {"
           "        send(stringify(message) ?? 'null', (ok, text) => {"
           "          if (!ok) return reject(new Rejection(text, 'UnknownError'));"
           "          try { resolve(parse(text)); }"
           "          catch { reject(new Rejection('the answer is not JSON', 'UnknownError')); }"
           "        });"
           "      });"
           "    },"
           "  });"
           "  Object.defineProperty(globalThis, 'webkit', {value: Object.freeze({"
           "    messageHandlers: Object.freeze({'" +
           std::string(kBridgeName) +
           "': handler})})});"
           "}";
}

// The frame and page of one realm's bridge, held weakly: a frame that is gone sends nothing.
struct FrameLink {
    GWeakRef frame;
    GWeakRef page;
};

void free_link(gpointer data) {
    auto* link = static_cast<FrameLink*>(data);
    g_weak_ref_clear(&link->frame);
    g_weak_ref_clear(&link->page);
    delete link;
}

void settle(JSCValue* settler, bool ok, const char* text) {
    JSCValue* result = jsc_value_function_call(settler, G_TYPE_BOOLEAN, ok ? TRUE : FALSE,
                                               G_TYPE_STRING, text, G_TYPE_NONE);
    if (result)
        g_object_unref(result);
}

void on_answer(GObject* page, GAsyncResult* done, gpointer user) {
    auto* settler = static_cast<JSCValue*>(user);
    GError* error = nullptr;
    WebKitUserMessage* answer =
        webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(page), done, &error);
    GVariant* fields = answer ? webkit_user_message_get_parameters(answer) : nullptr;
    if (fields && g_variant_is_of_type(fields, G_VARIANT_TYPE("(bs)"))) {
        gboolean ok = FALSE;
        const char* text = nullptr;
        g_variant_get(fields, "(b&s)", &ok, &text);
        settle(settler, ok, text);
    } else {
        settle(settler, false, error ? error->message : "the program's answer has no form");
    }
    if (error)
        g_error_free(error);
    if (answer)
        g_object_unref(answer);
    g_object_unref(settler);
}

// The native half of postMessage: the page's message as JSON text and the function that
// settles its promise.
void send(const char* json, JSCValue* settler, gpointer user) {
    auto* link = static_cast<FrameLink*>(user);
    auto* frame = static_cast<WebKitFrame*>(g_weak_ref_get(&link->frame));
    auto* page = static_cast<WebKitWebPage*>(g_weak_ref_get(&link->page));
    const char* uri = frame ? webkit_frame_get_uri(frame) : nullptr;
    if (page && uri && is_own_page(uri)) {
        WebKitUserMessage* message =
            webkit_user_message_new(kCommandMessage, g_variant_new("(ss)", uri, json ? json : ""));
        webkit_web_page_send_message_to_view(page, message, nullptr, on_answer,
                                             g_object_ref(settler));
    } else {
        settle(settler, false, kForeignPageRefusal);
    }
    if (frame)
        g_object_unref(frame);
    if (page)
        g_object_unref(page);
}

void report_fault(WebKitWebPage* page, const std::string& fault) {
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(kGuardFaultMessage, g_variant_new("(s)", fault.c_str())),
        nullptr, nullptr, nullptr);
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    const char* uri = webkit_frame_get_uri(frame);
    if (!uri || !is_own_page(uri))
        return;
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* link = new FrameLink;
    g_weak_ref_init(&link->frame, frame);
    g_weak_ref_init(&link->page, page);
    JSCValue* native = jsc_value_new_function(context, nullptr, G_CALLBACK(send), link, free_link,
                                              G_TYPE_NONE, 2, G_TYPE_STRING, JSC_TYPE_VALUE);
    static const std::string script = install_script();
    JSCValue* install = jsc_context_evaluate(context, script.c_str(), -1);
    JSCValue* installed =
        install ? jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE) : nullptr;
    if (JSCException* exception = jsc_context_get_exception(context)) {
        const char* text = jsc_exception_get_message(exception);
        report_fault(page, std::string("no bridge for ") + uri + ": " + (text ? text : "?"));
        jsc_context_clear_exception(context);
    }
    if (installed)
        g_object_unref(installed);
    if (install)
        g_object_unref(install);
    g_object_unref(native);
    g_object_unref(context);
}

gboolean on_view_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (std::string_view(webkit_user_message_get_name(message)) != kGuardCheckMessage)
        return FALSE;
    webkit_user_message_send_reply(message, webkit_user_message_new(kGuardReadyMessage, nullptr));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_view_message), nullptr);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(kGuardReadyMessage, nullptr),
                                         nullptr, nullptr, nullptr);
}

}  // namespace
}  // namespace tarnmenu::desktop

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(tarnmenu::desktop::on_page_created),
                     nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(tarnmenu::desktop::on_window_object_cleared), nullptr);
}
