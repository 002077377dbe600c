// A test's screenshot of a KWin session: the area X,Y WxH through KWin's ScreenShot2 service
// on the session bus (KWin started with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 lets a test
// ask), written as a PAM image (RGB_ALPHA, which ImageMagick reads) to FILE.
//
//   kwin-screenshot X Y WIDTH HEIGHT FILE
//
// Exits 0 with the file written, 1 when KWin does not answer or sends no image, 2 for bad
// usage.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// QImage's formats KWin sends: 32-bit ARGB, premultiplied or not, and RGB with a padding byte,
// each stored as B, G, R, A bytes on little-endian machines.
constexpr guint32 kFormatRgb32 = 4;
constexpr guint32 kFormatArgb32 = 5;
constexpr guint32 kFormatArgb32Premultiplied = 6;

guint32 Number(GVariant* results, const char* key) {
    guint32 value = 0;
    if (!g_variant_lookup(results, key, "u", &value)) {
        gint32 signedValue = 0;
        if (g_variant_lookup(results, key, "i", &signedValue))
            value = static_cast<guint32>(signedValue);
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: kwin-screenshot X Y WIDTH HEIGHT FILE\n");
        return 2;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    if (width <= 0 || height <= 0) {
        std::fprintf(stderr, "kwin-screenshot: the size must be positive\n");
        return 2;
    }
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "kwin-screenshot: no session bus: %s\n", error->message);
        return 1;
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        std::perror("kwin-screenshot: pipe");
        return 1;
    }
    // KWin writes the image while (or after) it answers: read it all on the side.
    std::vector<unsigned char> data;
    std::thread reader([&data, fd = pipeFds[0]] {
        unsigned char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            data.insert(data.end(), buffer, buffer + got);
        }
        ::close(fd);
    });
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipeFds[1], 1); // takes the write end
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureArea",
        g_variant_new("(iiuua{sv}h)", x, y, static_cast<guint32>(width),
                      static_cast<guint32>(height), &options, 0),
        G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &error);
    g_object_unref(fds); // closes the write end, so the reader sees the end of the image
    reader.join();
    if (reply == nullptr) {
        std::fprintf(stderr, "kwin-screenshot: CaptureArea failed: %s\n", error->message);
        return 1;
    }
    GVariant* results = g_variant_get_child_value(reply, 0);
    const guint32 w = Number(results, "width"), h = Number(results, "height");
    const guint32 stride = Number(results, "stride"), format = Number(results, "format");
    if (format != kFormatRgb32 && format != kFormatArgb32 && format != kFormatArgb32Premultiplied) {
        std::fprintf(stderr, "kwin-screenshot: image format %u is not 32-bit ARGB\n", format);
        return 1;
    }
    if (w == 0 || h == 0 || stride < w * 4 || data.size() < std::size_t(stride) * h) {
        std::fprintf(stderr, "kwin-screenshot: %zu bytes for %ux%u (stride %u)\n", data.size(), w,
                     h, stride);
        return 1;
    }
    std::ofstream out(argv[5], std::ios::binary);
    out << "P7\nWIDTH " << w << "\nHEIGHT " << h
        << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<unsigned char> row(std::size_t(w) * 4);
    for (guint32 r = 0; r < h; ++r) {
        const unsigned char* in = data.data() + std::size_t(r) * stride;
        for (guint32 c = 0; c < w; ++c) {
            row[c * 4 + 0] = in[c * 4 + 2];
            row[c * 4 + 1] = in[c * 4 + 1];
            row[c * 4 + 2] = in[c * 4 + 0];
            row[c * 4 + 3] = format == kFormatRgb32 ? 255 : in[c * 4 + 3];
        }
        out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size()));
    }
    g_variant_unref(results);
    g_variant_unref(reply);
    g_object_unref(bus);
    return out ? 0 : 1;
}
