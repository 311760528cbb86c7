// A foreign window for the window guard's test: x11_test_window <title> [--no-delete]
// Maps a titled top-level window, prints its id once the server has it, and ends with 0 when
// it is asked to close through WM_DELETE_WINDOW (3 when the display goes away).
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Interns an atom, creating it if the server does not know it yet; XCB_ATOM_NONE when no reply
// comes.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

} // namespace

int main(int argc, char *argv[])
{
    // Exit code 2 marks a missing title or a failed connection, apart from 0 for a requested close
    // and 3 for a lost display.
    if (argc < 2)
        return 2;
    const char *title = argv[1];
    // Only a second argument of exactly --no-delete turns the close protocol off; further
    // arguments are ignored.
    const bool takesDelete = !(argc > 2 && std::strcmp(argv[2], "--no-delete") == 0);

    int screenNumber = 0;
    // A null display name makes xcb use DISPLAY, which the test sets to its Xvfb.
    xcb_connection_t *c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps to the screen named by the display, so the window is created on that screen's root.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const xcb_screen_t *screen = it.data;

    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                      &events);
    // The title is set as UTF-8 in _NET_WM_NAME and as raw bytes in WM_NAME, so a reader of either
    // property finds it.
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_NAME"), utf8, 8,
                        uint32_t(std::strlen(title)), title);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        uint32_t(std::strlen(title)), title);
    // The pid lets the guard tell this window apart from the test process's own windows.
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    // Without WM_PROTOCOLS listing WM_DELETE_WINDOW, no client can ask this window to close.
    if (takesDelete)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1,
                            &deleteWindow);
    xcb_map_window(c, window);
    // A round trip: the window is mapped before anyone hears of it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::printf("%u\n", unsigned(window));
    // stdout is a pipe to the test, so without the flush the id could sit in the buffer while the
    // test waits for it.
    std::fflush(stdout);

    // xcb_wait_for_event returns null once the connection breaks, which ends the loop with 3.
    while (xcb_generic_event_t *event = xcb_wait_for_event(c)) {
        // A close request is a client message of type WM_PROTOCOLS whose first word is
        // WM_DELETE_WINDOW; the 0x7f mask also admits it when another client sent it.
        const bool closing =
            (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
            reinterpret_cast<xcb_client_message_event_t *>(event)->type == protocols &&
            reinterpret_cast<xcb_client_message_event_t *>(event)->data.data32[0] == deleteWindow;
        std::free(event);
        if (closing) {
            xcb_disconnect(c);
            return 0;
        }
    }
    xcb_disconnect(c);
    return 3;
}
