#include "glib_log.hpp"

#include <glib.h>

#include <string_view>

namespace tarnmenu::desktop {
namespace {

LogLevel level_of(GLogLevelFlags flags) {
    if (flags & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL))
        return LogLevel::Error;
    if (flags & G_LOG_LEVEL_WARNING)
        return LogLevel::Warn;
    if (flags & (G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO))
        return LogLevel::Info;
    return LogLevel::Debug;
}

std::string_view field_text(const GLogField& field) {
    if (!field.value)
        return {};
    const auto* text = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string_view(text)
                            : std::string_view(text, static_cast<std::size_t>(field.length));
}

GLogWriterOutput write_record(GLogLevelFlags flags, const GLogField* fields, gsize count,
                              gpointer user) {
    std::string_view domain = "glib";
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
        const std::string_view key = fields[i].key;
        if (key == "GLIB_DOMAIN" && !field_text(fields[i]).empty())
            domain = field_text(fields[i]);
        else if (key == "MESSAGE")
            message = field_text(fields[i]);
    }
    (*static_cast<std::shared_ptr<LogFacility>*>(user))->write(level_of(flags), domain, message);
    return G_LOG_WRITER_HANDLED;
}

void release(gpointer user) {
    delete static_cast<std::shared_ptr<LogFacility>*>(user);
}

}  // namespace

void route_library_logs(std::shared_ptr<LogFacility> log) {
    auto* keep = new std::shared_ptr<LogFacility>(std::move(log));
    g_log_set_writer_func(write_record, keep, release);
}

}  // namespace tarnmenu::desktop
