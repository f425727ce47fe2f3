// The baseline of the desktop benchmarks: a bare GTK + WebKitGTK program of the tray program's
// shape, one hidden window with one web view showing a page of a custom scheme. Without
// arguments the page is a small one from memory; with a folder (the front end's build output)
// it serves that folder's files by path (index.html for "/" and for a path without a file), so
// that it shows the same page as the tray program's hidden window. Prints "loaded" when the
// page has finished loading, then runs until ended.
//
//   bench_bare_webview [FOLDER]

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

namespace {

constexpr char kPage[] =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><p>bare</p></body></html>";

const char* content_type(const std::string& path) {
    if (path.ends_with(".js"))
        return "text/javascript";
    if (path.ends_with(".css"))
        return "text/css";
    if (path.ends_with(".png"))
        return "image/png";
    if (path.ends_with(".jpg"))
        return "image/jpeg";
    return "text/html";
}

void serve(WebKitURISchemeRequest* request, gpointer user) {
    if (!user) {
        GInputStream* stream =
            g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
        webkit_uri_scheme_request_finish(request, stream, sizeof kPage - 1, "text/html");
        g_object_unref(stream);
        return;
    }
    const std::string folder = static_cast<const char*>(user);
    std::string path = folder + webkit_uri_scheme_request_get_path(request);
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
        path = folder + "/index.html";
    gchar* bytes = nullptr;
    gsize size = 0;
    if (!g_file_get_contents(path.c_str(), &bytes, &size, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream =
        g_memory_input_stream_new_from_data(bytes, static_cast<gssize>(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size),
                                     content_type(path));
    g_object_unref(stream);
}

void on_load(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        std::puts("loaded");
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(nullptr, nullptr);
    char* folder = argc > 1 ? argv[1] : nullptr;
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "bare", serve, folder, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context), "bare");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(
        webkit_web_context_get_security_manager(context), "bare");
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 500, 440);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
    gtk_main();
    return 0;
}
