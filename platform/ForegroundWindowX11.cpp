/*
 * Reads the foreground window of an X11 display and asks windows to close, over one xcb connection
 * that the object owns and disconnects when destroyed. The constructor interns every atom it needs
 * in one batch; a failed intern leaves XCB_ATOM_NONE, which property() answers with nothing, so a
 * missing feature reads as absent. active() takes _NET_ACTIVE_WINDOW from the root when a window
 * manager keeps it, or else the input focus lifted to its top-level window, and then fills in
 * title, desktop and own-process from window properties. requestClose prefers _NET_CLOSE_WINDOW
 * through a live window manager and otherwise sends WM_DELETE_WINDOW to the window itself.
 */
#include "platform/ForegroundWindowX11.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// Replies of xcb are malloc'ed and freed by the caller.
template <typename T> struct Reply {
    // Owns one reply, which is null when the request failed; free(nullptr) does nothing, so every
    // path may simply let it go out of scope.
    T *p = nullptr;
    explicit Reply(T *reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    T *operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// The X11 focus value PointerRoot: the focus is the root window under the pointer, so the root
// counts as the foreground.
constexpr xcb_window_t PointerRoot = 1;
// Titles are cut far shorter by the guard; this only bounds what is fetched.
constexpr uint32_t MaxPropertyLongs = 1024;

class X11ForegroundWindow : public ForegroundWindow {
public:
    X11ForegroundWindow(xcb_connection_t *connection, xcb_window_t root)
        : m_c(connection), m_root(root)
    {
        const char *names[] = {"_NET_ACTIVE_WINDOW",
                               "_NET_WM_NAME",
                               "UTF8_STRING",
                               "_NET_WM_PID",
                               "_NET_WM_WINDOW_TYPE",
                               "_NET_WM_WINDOW_TYPE_DESKTOP",
                               "_NET_WM_WINDOW_TYPE_DOCK",
                               "_NET_CLOSE_WINDOW",
                               "_NET_SUPPORTED",
                               "_NET_SUPPORTING_WM_CHECK",
                               "WM_PROTOCOLS",
                               "WM_DELETE_WINDOW"};
        // All twelve requests go out before any reply is awaited, so interning costs one round
        // trip rather than twelve.
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(m_c, 0, uint16_t(qstrlen(names[i])), names[i]);
        // Must stay in the same order as names: entry i here receives the atom for entry i there.
        xcb_atom_t *atoms[] = {&m_netActiveWindow, &m_netWmName,
                               &m_utf8String,      &m_netWmPid,
                               &m_netWmWindowType, &m_typeDesktop,
                               &m_typeDock,        &m_netCloseWindow,
                               &m_netSupported,    &m_netSupportingWmCheck,
                               &m_wmProtocols,     &m_wmDeleteWindow};
        for (size_t i = 0; i < std::size(names); ++i) {
            Reply reply(xcb_intern_atom_reply(m_c, cookies[i], nullptr));
            *atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
    }

    ~X11ForegroundWindow() override { xcb_disconnect(m_c); }

    // Once the connection breaks, xcb keeps reporting the error, so every later call answers as if
    // there were no display.
    bool available() const override { return !xcb_connection_has_error(m_c); }

    std::optional<ForegroundWindowInfo> active() override
    {
        if (!available())
            return std::nullopt;
        xcb_window_t window = XCB_WINDOW_NONE;
        if (const std::optional<QList<uint32_t>> active =
                cardinals(m_root, m_netActiveWindow, XCB_ATOM_WINDOW)) {
            // A window manager keeps the property; 0 there means nothing is active.
            if (active->isEmpty() || active->first() == XCB_WINDOW_NONE)
                return std::nullopt;
            window = active->first();
        } else {
            // No window manager: the window that holds the keyboard focus.
            Reply focus(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
            if (!focus || focus->focus == XCB_WINDOW_NONE)
                return std::nullopt;
            // Focus on PointerRoot counts as the root; a concrete focus window is walked up to the
            // window that carries the title.
            window = focus->focus == PointerRoot ? m_root : topLevel(focus->focus);
        }
        ForegroundWindowInfo info;
        info.id = window;
        info.title = title(window);
        info.desktop = window == m_root || isDesktopType(window);
        // Compares the PID the window declares with ours; a window without _NET_WM_PID leaves
        // ownProcess false.
        if (const auto pid = cardinals(window, m_netWmPid, XCB_ATOM_CARDINAL);
            pid && !pid->isEmpty())
            info.ownProcess = qint64(pid->first()) == QCoreApplication::applicationPid();
        return info;
    }

    bool requestClose(quint64 id) override
    {
        // X11 window ids are 32-bit, so a quint64 above that range cannot name a window, and
        // neither can None or the root.
        if (!available() || id == XCB_WINDOW_NONE || id == m_root || id > 0xFFFFFFFFu)
            return false;
        const auto window = xcb_window_t(id);
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        if (windowManagerSupports(m_netCloseWindow)) {
            event.type = m_netCloseWindow;
            event.data.data32[0] = XCB_CURRENT_TIME;
            event.data.data32[1] = 2; // the request comes from a tool acting for the user
            // Sent to the root with the substructure masks, the event reaches the client that
            // redirects the root's substructure, which is the window manager.
            return send(m_root,
                        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                        event);
        }
        const std::optional<QList<uint32_t>> protocols =
            cardinals(window, m_wmProtocols, XCB_ATOM_ATOM);
        // Without such a window manager, WM_DELETE_WINDOW is sent only if the window lists it in
        // WM_PROTOCOLS; otherwise nothing is sent and the result is false.
        if (!protocols || !protocols->contains(m_wmDeleteWindow))
            return false;
        event.type = m_wmProtocols;
        event.data.data32[0] = m_wmDeleteWindow;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty mask and the window itself as destination, the event goes to the client
        // that owns the window.
        return send(window, XCB_EVENT_MASK_NO_EVENT, event);
    }

private:
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        int format = 0;
        QByteArray bytes;
    };

    // Fetches up to MaxPropertyLongs 32-bit units from offset 0 without deleting the property, so
    // a longer value arrives cut. Returns nothing when the atom is unknown, when the property is
    // absent (type None), or when its type differs from the one asked for, unless XCB_ATOM_ANY was
    // asked.
    std::optional<Property> property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        if (name == XCB_ATOM_NONE)
            return std::nullopt;
        Reply reply(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, name, type, 0, MaxPropertyLongs), nullptr));
        if (!reply || reply->type == XCB_ATOM_NONE)
            return std::nullopt;
        if (type != XCB_ATOM_ANY && reply->type != type)
            return std::nullopt;
        Property p;
        p.type = reply->type;
        p.format = reply->format;
        p.bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.p)),
                             xcb_get_property_value_length(reply.p));
        return p;
    }

    // A property of 32-bit items (windows, atoms, cardinals).
    std::optional<QList<uint32_t>> cardinals(xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
    {
        const std::optional<Property> p = property(window, name, type);
        if (!p || p->format != 32)
            return std::nullopt;
        // Example: 8 bytes give two items; a tail shorter than 4 bytes is dropped by the division.
        QList<uint32_t> values(p->bytes.size() / 4);
        std::memcpy(values.data(), p->bytes.constData(), size_t(values.size()) * 4);
        return values;
    }

    std::optional<QString> text(xcb_window_t window, xcb_atom_t name)
    {
        const std::optional<Property> p = property(window, name, XCB_ATOM_ANY);
        // Titles are 8-bit text; a property in another format is treated as absent.
        if (!p || p->format != 8)
            return std::nullopt;
        if (p->type == m_utf8String)
            return QString::fromUtf8(p->bytes);
        // STRING is Latin-1; compound text is read the same way, right for its ASCII part.
        return QString::fromLatin1(p->bytes);
    }

    QString title(xcb_window_t window)
    {
        // Falls back from _NET_WM_NAME to WM_NAME, and gives an empty string when neither exists.
        if (std::optional<QString> name = text(window, m_netWmName))
            return *name;
        return text(window, XCB_ATOM_WM_NAME).value_or(QString());
    }

    bool hasTitle(xcb_window_t window)
    {
        // Only presence counts here, in any type, so a window with an empty title still counts as
        // named.
        return property(window, m_netWmName, XCB_ATOM_ANY) ||
               property(window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
    }

    // The focus often sits in a child of the window the user sees: the first ancestor that
    // names itself, else the child of the root.
    xcb_window_t topLevel(xcb_window_t window)
    {
        // The walk stops after 64 levels and answers with the window it has reached, so it stays
        // bounded however deep the tree is.
        for (int depth = 0; depth < 64; ++depth) {
            if (window == m_root || hasTitle(window))
                return window;
            Reply tree(xcb_query_tree_reply(m_c, xcb_query_tree(m_c, window), nullptr));
            // A window whose parent is the root is itself the top level; a failed query keeps the
            // window reached so far.
            if (!tree || tree->parent == XCB_WINDOW_NONE || tree->parent == m_root)
                return window;
            window = tree->parent;
        }
        return window;
    }

    bool isDesktopType(xcb_window_t window)
    {
        const std::optional<QList<uint32_t>> types =
            cardinals(window, m_netWmWindowType, XCB_ATOM_ATOM);
        // Either type in the list counts; a window without _NET_WM_WINDOW_TYPE is an ordinary one.
        return types && (types->contains(m_typeDesktop) || types->contains(m_typeDock));
    }

    // A window manager that runs (its check window names itself) and announces `atom`.
    bool windowManagerSupports(xcb_atom_t atom)
    {
        // The root names a check window, and that window must name itself in the same property.
        const std::optional<QList<uint32_t>> check =
            cardinals(m_root, m_netSupportingWmCheck, XCB_ATOM_WINDOW);
        if (!check || check->isEmpty())
            return false;
        const std::optional<QList<uint32_t>> self =
            cardinals(check->first(), m_netSupportingWmCheck, XCB_ATOM_WINDOW);
        if (!self || self->isEmpty() || self->first() != check->first())
            return false; // left behind by a window manager that has ended
        const std::optional<QList<uint32_t>> supported =
            cardinals(m_root, m_netSupported, XCB_ATOM_ATOM);
        return supported && supported->contains(atom);
    }

    bool send(xcb_window_t destination, uint32_t mask, const xcb_client_message_event_t &event)
    {
        const xcb_void_cookie_t cookie = xcb_send_event_checked(
            m_c, 0, destination, mask, reinterpret_cast<const char *>(&event));
        // The checked send followed by xcb_request_check waits for the server's verdict, so a bad
        // destination comes back as false here instead of as a later error event.
        Reply error(xcb_request_check(m_c, cookie));
        return !error;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    xcb_atom_t m_netActiveWindow = XCB_ATOM_NONE;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8String = XCB_ATOM_NONE;
    xcb_atom_t m_netWmPid = XCB_ATOM_NONE;
    xcb_atom_t m_netWmWindowType = XCB_ATOM_NONE;
    xcb_atom_t m_typeDesktop = XCB_ATOM_NONE;
    xcb_atom_t m_typeDock = XCB_ATOM_NONE;
    xcb_atom_t m_netCloseWindow = XCB_ATOM_NONE;
    xcb_atom_t m_netSupported = XCB_ATOM_NONE;
    xcb_atom_t m_netSupportingWmCheck = XCB_ATOM_NONE;
    xcb_atom_t m_wmProtocols = XCB_ATOM_NONE;
    xcb_atom_t m_wmDeleteWindow = XCB_ATOM_NONE;
};

} // namespace

// Opens a connection of its own, separate from Qt's; an empty name lets xcb use $DISPLAY.
std::unique_ptr<ForegroundWindow> createX11ForegroundWindow(const QString &displayName)
{
    const QByteArray name = displayName.toLocal8Bit();
    int screen = 0;
    xcb_connection_t *connection =
        xcb_connect(name.isEmpty() ? nullptr : name.constData(), &screen);
    if (!connection)
        return nullptr;
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected to be freed.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    // The screen number reported by xcb_connect picks the root: the iterator is advanced that many
    // times, and a number beyond the listed screens ends in nullptr.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && it.rem > 0; ++i)
        xcb_screen_next(&it);
    if (it.rem <= 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<X11ForegroundWindow>(connection, it.data->root);
}

} // namespace platform
