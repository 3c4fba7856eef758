/*
 * Shows one message through the desktop's notification service by a blocking D-Bus call. The bus
 * check runs first and costs no call; after it come the connection, the escaped body and the call
 * itself. A failure at any of these stages ends in the same helper, which stores the reason if the
 * caller passed a place for it and returns false.
 */
#include "platform/host/desktop_notification.h"

#include "platform/uikit/local_notification.h"

#include <gio/gio.h>

#include <cstdlib>
#include <filesystem>

namespace platform {

bool desktopNotificationBusAvailable() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // With an error code, an unreadable path counts as "no bus" instead of throwing.
    std::error_code ignored;
    return runtime && *runtime &&
           std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

bool sendDesktopNotification(const std::string& summary, const std::string& body,
                             std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!desktopNotificationBusAvailable())
        return fail("no session bus");
    GError* problem = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &problem);
    if (!bus) {
        // The text is copied out first because clearing the error frees the message.
        const std::string why = problem ? problem->message : "no session bus";
        g_clear_error(&problem);
        return fail(why);
    }
    const std::string escaped = escapedNotificationMarkup(body);
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // Building the arguments consumes both builders, and the call takes the floating tuple, so the
    // connection and the reply are what is left to release here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "Notify",
        g_variant_new("(susssasa{sv}i)", "Ledrix", 0u, "", summary.c_str(), escaped.c_str(),
                      &actions, &hints, -1),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &problem);
    g_object_unref(bus);
    if (!reply) {
        const std::string why =
            problem ? problem->message : "the notification service did not answer";
        g_clear_error(&problem);
        return fail(why);
    }
    g_variant_unref(reply);
    return true;
}

} // namespace platform
