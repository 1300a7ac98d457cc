// Starts a program under the X server named by DISPLAY, waits until its first top-level
// window is mapped and painted, then asks the window to close and waits for the program to
// end. Prints the time from start to the painted window and, with --rss, the program's
// peak resident memory as /usr/bin/time -v reports it.
//
// Usage: bench_first_paint [--rss] [--settle MS] -- PROGRAM [ARGUMENT...]
//
// A window counts as painted once its middle row is mostly other than black: run the server
// with a black root (Xvfb -br), since a window shows what lies beneath until it is painted.
// Damage reports from the X DAMAGE extension say when to look.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Connects to the X server before it spawns the program, so that no window creation is missed. The
// main loop turns create, map, destroy and damage events into a table of top-level windows and
// tests a mapped one by reading pixels back; the first that passes stops the clock. The close
// request goes to that same window, and the memory report is read only once the child has been
// reaped.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "bench_first_paint: %s\n", message.c_str());
    std::exit(1);
}

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Takes ownership of a reply or event, which libxcb allocates with malloc and leaves to the caller
// to free. A null reply gives an empty pointer, which callers test.
template <typename Reply>
ReplyPtr<Reply> Own(Reply* reply) {
    return ReplyPtr<Reply>(reply, &std::free);
}

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name) {
    auto reply = Own(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    if (!reply) {
        Fail("cannot intern an atom");
    }
    return reply->atom;
}

// Whether the window's middle row is mostly painted (not black).
bool Painted(xcb_connection_t* c, xcb_window_t window) {
    // The reply is null if the window has gone in the meantime, which counts as not painted.
    auto geometry = Own(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry || geometry->width == 0 || geometry->height == 0) {
        return false;
    }
    auto image =
        Own(xcb_get_image_reply(c,
                                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0,
                                              static_cast<std::int16_t>(geometry->height / 2),
                                              geometry->width, 1, 0xffffffffu),
                                nullptr));
    if (!image) {
        return false;  // not viewable yet
    }
    const int length = xcb_get_image_data_length(image.get());
    // The loop below reads four bytes for each pixel, so a shorter image, from a window of lower
    // depth, is turned away here.
    if (length < geometry->width * 4) {
        return false;
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    int lit = 0;
    for (int x = 0; x < geometry->width; ++x) {
        const std::uint8_t* pixel = data + 4 * x;
        lit += (pixel[0] | pixel[1] | pixel[2]) != 0 ? 1 : 0;
    }
    // Strictly more than half must be lit: at a width of 522, 261 lit pixels fail and 262 pass.
    return lit * 2 > geometry->width;
}

// Finds the line holding the key and parses the number behind it, in kilobytes; strtol skips the
// blank in between. Gives -1 if the file can't be read or has no such line.
long PeakRssKb(const std::string& timeReport) {
    std::ifstream in(timeReport);
    const std::string key = "Maximum resident set size (kbytes):";
    for (std::string line; std::getline(in, line);) {
        const auto at = line.find(key);
        if (at != std::string::npos) {
            return std::strtol(line.c_str() + at + key.size(), nullptr, 10);
        }
    }
    return -1;
}

struct Window {
    xcb_damage_damage_t damage = 0;
    bool mapped = false;
};

}  // namespace

int main(int argc, char** argv) {
    bool rss = false;
    int settleMs = 300;
    int timeoutMs = 30'000;
    int first = 1;
    // Leaves `first` at the index of PROGRAM, just past "--". A program given without "--", or
    // "--settle" with no value after it, ends in the usage message.
    for (; first < argc; ++first) {
        const std::string_view arg = argv[first];
        if (arg == "--rss") {
            rss = true;
        } else if (arg == "--settle" && first + 1 < argc) {
            settleMs = std::atoi(argv[++first]);
        } else if (arg == "--") {
            ++first;
            break;
        } else {
            Fail("usage: bench_first_paint [--rss] [--settle MS] -- PROGRAM [ARGUMENT...]");
        }
    }
    if (first >= argc) {
        Fail("no program given");
    }

    // A server just started may take a moment to accept connections.
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // Up to 50 tries, 100 ms apart, so about five seconds. xcb_connect returns an object even on
    // failure, which has to be released before the next try.
    for (int attempt = 0; xcb_connection_has_error(c) && attempt < 50; ++attempt) {
        xcb_disconnect(c);
        usleep(100'000);
        c = xcb_connect(nullptr, &screenNumber);
    }
    if (xcb_connection_has_error(c)) {
        Fail("cannot connect to the X server");
    }
    const xcb_query_extension_reply_t* damageExtension = xcb_get_extension_data(c, &xcb_damage_id);
    if (damageExtension == nullptr || !damageExtension->present) {
        Fail("the X server lacks the DAMAGE extension");
    }
    // The DAMAGE extension expects a client to announce its version before any other request; the
    // answer itself isn't needed.
    std::free(xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    const std::uint32_t rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // Asks for the creation, mapping and destruction of the root's children. It must reach the
    // server before the program starts; waiting for the atom replies below ensures that.
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &rootEvents);
    const xcb_atom_t protocols = Atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = Atom(c, "WM_DELETE_WINDOW");  // also a round trip

    std::string timeReport;
    std::vector<char*> command;
    if (rss) {
        char path[] = "/tmp/bench_first_paint.XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            Fail("cannot create a temporary file");
        }
        // Only the unique name is needed, since time opens the file itself through -o.
        close(fd);
        timeReport = path;
        command = {const_cast<char*>("/usr/bin/time"), const_cast<char*>("-v"),
                   const_cast<char*>("-o"), timeReport.data()};
    }
    for (int i = first; i < argc; ++i) {
        command.push_back(argv[i]);
    }
    command.push_back(nullptr);

    const auto start = Clock::now();
    pid_t child = 0;
    // posix_spawn doesn't search PATH, so PROGRAM must be given as a path when it is started
    // directly. The clock already runs, so the cost of creating the process is part of the figure.
    if (posix_spawn(&child, command[0], nullptr, nullptr, command.data(), environ) != 0) {
        Fail(std::string("cannot start ") + command[0]);
    }

    std::map<xcb_window_t, Window> windows;
    xcb_window_t painted = XCB_NONE;
    const int damageNotify = damageExtension->first_event + XCB_DAMAGE_NOTIFY;
    const auto deadline = start + std::chrono::milliseconds(timeoutMs);
    // Callers pass only windows that are in the table, as operator[] would add an entry for an
    // unknown one. Once `painted` is set, further calls do nothing.
    auto check = [&](xcb_window_t window) {
        if (painted == XCB_NONE && windows[window].mapped && Painted(c, window)) {
            painted = window;
        }
    };
    while (painted == XCB_NONE) {
        if (Clock::now() > deadline) {
            kill(child, SIGKILL);
            Fail("no painted window in time");
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            Fail("the program ended before it painted a window");
        }
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        // The 5 ms limit keeps the deadline and the child's exit under watch when the server is
        // silent. It also covers events that libxcb queued while it waited for a reply, which poll
        // can't see on the socket.
        poll(&fd, 1, 5);
        bool anyMapped = false;
        while (xcb_generic_event_t* raw = xcb_poll_for_event(c)) {
            auto event = Own(raw);
            // The top bit marks events sent by another client through SendEvent; without the mask
            // those would match no type.
            const int type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event.get());
                if (created->parent == root) {
                    Window& window = windows[created->window];
                    window.damage = xcb_generate_id(c);
                    // At this level the server reports only when the damage goes from empty to
                    // non-empty, not for each drawing step.
                    xcb_damage_create(c, window.damage, created->window,
                                      XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                }
            } else if (type == XCB_MAP_NOTIFY) {
                auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event.get());
                // Windows created before the event selection have no entry and are passed over.
                if (windows.count(mapped->window) != 0) {
                    windows[mapped->window].mapped = true;
                    check(mapped->window);
                }
            } else if (type == XCB_DESTROY_NOTIFY) {
                windows.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(event.get())->window);
            } else if (type == damageNotify) {
                auto* damaged = reinterpret_cast<xcb_damage_notify_event_t*>(event.get());
                // Empties the whole damage region. Without this it would stay non-empty and no
                // further report would come for the window.
                xcb_damage_subtract(c, damaged->damage, XCB_NONE, XCB_NONE);
                if (windows.count(damaged->drawable) != 0) {
                    check(damaged->drawable);
                }
            }
        }
        for (auto& [id, window] : windows) {
            anyMapped = anyMapped || window.mapped;
        }
        // A paint that fell before the damage report was set up shows here.
        if (anyMapped && painted == XCB_NONE) {
            for (auto& [id, window] : windows) {
                check(id);
            }
        }
        // Sends the damage requests still in the output buffer; when no check ran in this turn,
        // nothing else would have pushed them out before the next poll.
        xcb_flush(c);
    }
    const double firstPaintMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();

    // Let the program settle, then close its window as a window manager would.
    usleep(static_cast<useconds_t>(settleMs) * 1000);
    xcb_client_message_event_t close{};
    close.response_type = XCB_CLIENT_MESSAGE;
    close.format = 32;
    close.window = painted;
    close.type = protocols;
    close.data.data32[0] = deleteWindow;
    close.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window. The protocol and the delete atom in the event mark it as a close request.
    xcb_send_event(c, 0, painted, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&close));
    xcb_flush(c);

    int status = 0;
    bool ended = false;
    // 2000 turns of 5 ms, so the program has about ten seconds to end.
    for (int waited = 0; waited < 10'000 && !ended; waited += 5) {
        ended = waitpid(child, &status, WNOHANG) == child;
        if (!ended) {
            usleep(5000);
        }
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        Fail("the program did not end when its window was closed");
    }
    std::printf("first_paint_ms=%.3f", firstPaintMs);
    if (rss) {
        std::printf(" peak_rss_kb=%ld", PeakRssKb(timeReport));
        std::remove(timeReport.c_str());
    }
    // A child ended by a signal is shown the way shells do it: signal 11 gives 139.
    std::printf(" exit=%d\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    xcb_disconnect(c);
    return 0;
}
