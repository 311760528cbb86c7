#include "fingerprint/FprintDevices.h"

#include "fingerprint/FrameGuard.h"

#include <fprint.h>

#include <atomic>
#include <cstring>
#include <mutex>

using namespace Qt::StringLiterals;

namespace fingerprint::fprint {

namespace {

struct Library {
    std::mutex lock; // held for every libfprint call
    GMainContext *context = nullptr;
    FpContext *fp = nullptr;
    std::vector<FpDevice *> readers;

    std::mutex cancelLock;
    GCancellable *waiting = nullptr;
};

Library &lib()
{
    static Library instance;
    return instance;
}

// Makes the library's main context the calling thread's default while libfprint works.
class ContextScope {
public:
    explicit ContextScope(GMainContext *context) : m_context(context)
    {
        g_main_context_push_thread_default(m_context);
    }
    ~ContextScope() { g_main_context_pop_thread_default(m_context); }
    ContextScope(const ContextScope &) = delete;
    ContextScope &operator=(const ContextScope &) = delete;

private:
    GMainContext *m_context;
};

void keepResult(GObject *, GAsyncResult *result, gpointer data)
{
    *static_cast<GAsyncResult **>(data) = G_ASYNC_RESULT(g_object_ref(result));
}

// libfprint's own *_sync calls spin the global default context, which the window's event
// loop may be spinning too; the asynchronous calls are run on the library's context instead.
template <typename Start> GAsyncResult *await(GMainContext *context, Start start)
{
    GAsyncResult *result = nullptr;
    start(&result);
    while (!result)
        g_main_context_iteration(context, TRUE);
    return result;
}

bool openReader(GMainContext *context, FpDevice *reader)
{
    GAsyncResult *result = await(
        context, [&](GAsyncResult **slot) { fp_device_open(reader, nullptr, keepResult, slot); });
    GError *error = nullptr;
    const bool ok = fp_device_open_finish(reader, result, &error);
    g_clear_error(&error);
    g_object_unref(result);
    return ok;
}

void closeReader(GMainContext *context, FpDevice *reader)
{
    GAsyncResult *result = await(
        context, [&](GAsyncResult **slot) { fp_device_close(reader, nullptr, keepResult, slot); });
    GError *error = nullptr;
    fp_device_close_finish(reader, result, &error);
    g_clear_error(&error);
    g_object_unref(result);
}

// Closes the open readers; libfprint's context and its list of readers stay for the next start.
void closeAll(Library &l)
{
    if (!l.context)
        return;
    ContextScope scope(l.context);
    for (FpDevice *reader : l.readers) {
        if (fp_device_is_open(reader))
            closeReader(l.context, reader);
        g_object_unref(reader);
    }
    l.readers.clear();
    while (g_main_context_iteration(l.context, FALSE)) {
    }
}

gboolean cancelOnTimeout(gpointer data)
{
    auto *flag = static_cast<std::pair<GCancellable *, std::atomic<bool> *> *>(data);
    flag->second->store(true);
    g_cancellable_cancel(flag->first);
    return G_SOURCE_REMOVE;
}

QString messageOf(const GError *error)
{
    return error ? QString::fromUtf8(error->message) : QString();
}

} // namespace

bool start(QString *error)
{
    Library &l = lib();
    cancelCapture();
    std::lock_guard guard(l.lock);
    closeAll(l);
    // libfprint looks for readers once per program: its search spins the global default main
    // context, which is the window's own when Qt runs on GLib, and at a later start that would
    // let the window's queued events run in the middle of the station's load. Readers plugged
    // in later still reach the list through libfprint's hot-plug handling.
    if (!l.fp) {
        installFrameGuard();
        l.context = g_main_context_new();
        {
            // The USB side keeps to the library's context from its creation on.
            ContextScope usbScope(l.context);
            l.fp = fp_context_new();
        }
        fp_context_enumerate(l.fp);
    }
    GPtrArray *devices = fp_context_get_devices(l.fp);
    ContextScope scope(l.context);
    if (!devices) {
        if (error)
            *error = u"Keine Scanner-Bibliothek"_s;
        return false;
    }
    for (guint i = 0; i < devices->len; ++i) {
        auto *reader = FP_DEVICE(g_ptr_array_index(devices, i));
        if (!fp_device_has_feature(reader, FP_DEVICE_FEATURE_CAPTURE))
            continue;
        // A reader that cannot be opened is as good as unplugged.
        if (!openReader(l.context, reader))
            continue;
        l.readers.push_back(FP_DEVICE(g_object_ref(reader)));
    }
    return true;
}

void stop()
{
    Library &l = lib();
    cancelCapture();
    std::lock_guard guard(l.lock);
    closeAll(l);
}

int readerCount()
{
    std::lock_guard guard(lib().lock);
    return int(lib().readers.size());
}

QString readerId(int index)
{
    std::lock_guard guard(lib().lock);
    if (index < 0 || index >= int(lib().readers.size()))
        return {};
    return QString::fromUtf8(fp_device_get_device_id(lib().readers[size_t(index)]));
}

Capture capture(int index, int timeoutMs)
{
    Capture result;
    Library &l = lib();
    std::unique_lock guard(l.lock, std::try_to_lock);
    if (!guard.owns_lock()) {
        result.result = CaptureResult::Busy;
        return result;
    }
    if (index < 0 || index >= int(l.readers.size()))
        return result;
    FpDevice *reader = l.readers[size_t(index)];
    ContextScope scope(l.context);
    GCancellable *cancellable = g_cancellable_new();
    {
        std::lock_guard cancelGuard(l.cancelLock);
        l.waiting = cancellable;
    }
    std::atomic<bool> timedOut = false;
    std::pair<GCancellable *, std::atomic<bool> *> timer{cancellable, &timedOut};
    GSource *source = g_timeout_source_new(guint(std::max(timeoutMs, 0)));
    g_source_set_callback(source, cancelOnTimeout, &timer, nullptr);
    g_source_attach(source, l.context);

    GAsyncResult *done = await(l.context, [&](GAsyncResult **slot) {
        fp_device_capture(reader, TRUE, cancellable, keepResult, slot);
    });
    GError *error = nullptr;
    FpImage *image = fp_device_capture_finish(reader, done, &error);
    g_object_unref(done);

    g_source_destroy(source);
    g_source_unref(source);
    {
        std::lock_guard cancelGuard(l.cancelLock);
        l.waiting = nullptr;
    }
    const bool cancelled = g_cancellable_is_cancelled(cancellable);
    g_object_unref(cancellable);

    if (!image) {
        result.detail = messageOf(error);
        if (cancelled || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
            result.result = CaptureResult::TimedOut;
        else if (g_error_matches(error, FP_DEVICE_ERROR, FP_DEVICE_ERROR_TOO_HOT))
            result.result = CaptureResult::TooHot;
        else if (error && error->domain == FP_DEVICE_RETRY && takeRefusedFrame())
            result.result = CaptureResult::BadFrame;
        else if (error && error->domain == FP_DEVICE_RETRY)
            result.result = CaptureResult::NoFinger;
        else
            result.result = CaptureResult::Gone;
        g_clear_error(&error);
        // Let the reader settle after a cancelled or failed wait before the next one.
        while (g_main_context_iteration(l.context, FALSE)) {
        }
        return result;
    }
    const int width = int(fp_image_get_width(image));
    const int height = int(fp_image_get_height(image));
    if (!frameSizeFits(width, height)) {
        g_object_unref(image);
        result.result = CaptureResult::BadFrame;
        return result;
    }
    gsize length = 0;
    const guchar *data = fp_image_get_data(image, &length);
    if (width > 0 && height > 0 && data && length >= gsize(width) * gsize(height)) {
        result.image = QImage(width, height, QImage::Format_Grayscale8);
        for (int y = 0; y < height; ++y)
            std::memcpy(result.image.scanLine(y), data + size_t(y) * size_t(width), size_t(width));
    }
    if (GPtrArray *minutiae = fp_image_get_minutiae(image)) {
        for (guint i = 0; i < minutiae->len; ++i) {
            gint x = 0, y = 0;
            fp_minutia_get_coords(static_cast<FpMinutia *>(g_ptr_array_index(minutiae, i)), &x, &y);
            result.minutiae.push_back(QPoint(x, y));
        }
    }
    g_object_unref(image);
    result.result = result.image.isNull() ? CaptureResult::Gone : CaptureResult::Ok;
    return result;
}

void cancelCapture()
{
    Library &l = lib();
    std::lock_guard cancelGuard(l.cancelLock);
    if (l.waiting)
        g_cancellable_cancel(l.waiting);
}

} // namespace fingerprint::fprint
