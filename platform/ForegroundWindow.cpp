#include "platform/ForegroundWindow.h"

#include "platform/ForegroundWindowX11.h"

namespace platform {

namespace {

class NoForegroundWindow : public ForegroundWindow {
public:
    bool available() const override { return false; }
    std::optional<ForegroundWindowInfo> active() override { return std::nullopt; }
    bool requestClose(quint64) override { return false; }
};

ForegroundWindow *s_window = nullptr;

#ifdef TARVELO_HAVE_XCB
// Example: QT_QPA_PLATFORM="xcb:foo=1;wayland" gives "xcb" and true. With the variable unset or
// empty the name is empty, and the answer rests on WAYLAND_DISPLAY being empty.
bool qtRunsOnX11()
{
    // Read as Qt reads it: the first platform of a list, options after a colon.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(u';', 0, 0);
    const QString name = platform.section(u':', 0, 0).trimmed();
    if (!name.isEmpty())
        return name == QLatin1StringView("xcb");
    return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
#endif

} // namespace

bool foregroundWindowHasX11()
{
#ifdef TARVELO_HAVE_XCB
    return true;
#else
    return false;
#endif
}

std::unique_ptr<ForegroundWindow> createForegroundWindow(const QString &displayName)
{
#ifdef TARVELO_HAVE_XCB
    const bool wanted =
        !displayName.isEmpty() || (!qEnvironmentVariableIsEmpty("DISPLAY") && qtRunsOnX11());
    if (wanted) {
        if (std::unique_ptr<ForegroundWindow> x11 = createX11ForegroundWindow(displayName))
            return x11;
    }
#else
    Q_UNUSED(displayName);
#endif
    return std::make_unique<NoForegroundWindow>();
}

ForegroundWindow &foregroundWindow()
{
    static const std::unique_ptr<ForegroundWindow> real = createForegroundWindow();
    // The override is not owned here, so the caller keeps it alive while it is set.
    return s_window ? *s_window : *real;
}

void setForegroundWindow(ForegroundWindow *window)
{
    s_window = window;
}

} // namespace platform
