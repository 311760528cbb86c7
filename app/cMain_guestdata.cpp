// Where the guest data comes from and when: the loads the staff wait for run off the window's
// thread with their input held; the reload a newer stamp asks for runs beside the work.
#include "app/cMain.h"
#include "platform/HttpClient.h"

#include "app/HeldWait.h"
#include "app/HitListFill.h"
#include "app/start.h"
#include "platform/Clock.h"
#include "platform/WinPath.h"
#include "register/GuestRecordStore.h"
#include "register/GuestRegister.h"

#include <QFile>
#include <QLabel>
#include <QThread>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A stale local copy is asked for again after a check, but not more often than this.
constexpr qint64 ReloadRetrySeconds = 60;
// While online, the own files' stamps are asked this often besides after every check.
constexpr int StampQuestionMs = 60 * 1000;

QString loadNoticeKey()
{
    return u"guestdata.load"_s;
}

} // namespace

void cMain::connectRegisterSinks()
{
    // The loads may run off the window's thread: what they say is shown on the window's.
    auto onWindowThread = [this](std::function<void()> show) {
        if (QThread::currentThread() == thread())
            show();
        else
            QMetaObject::invokeMethod(this, std::move(show), Qt::QueuedConnection);
    };
    m_register->setMessageSink([this, onWindowThread](const QString &text) {
        onWindowThread([this, text] {
            // The waits of a load pass; what the server's data lacked stays until it is good
            // again.
            const bool wait =
                text == guestregister::WaitMessage || text == guestregister::ReloadMessage;
            if (wait) {
                setNotice(u"register.wait"_s, text);
                meldung2->repaint();
                // The register works while the window waits: its notice goes once the window's
                // events run again.
                QTimer::singleShot(0, this, [this] { clearNotice(u"register.wait"_s); });
            } else {
                setNotice(u"register.data"_s, text);
            }
        });
    });
    m_register->setProgressSink([this, onWindowThread](const QString &text) {
        onWindowThread([this, text] {
            if (text.isEmpty())
                clearNotice(loadNoticeKey());
            else
                setNotice(loadNoticeKey(), text);
        });
    });
}

void cMain::waitForRegister(const std::function<void()> &work, const std::function<void()> &refused)
{
    // No check, search or background reload touches the tables meanwhile.
    const admission::CheckGate::Pass pass(m_checkGate);
    m_registerWait = true;
    app::waitHeldRefusing(work, refused);
    m_registerWait = false;
}

platform::HttpResult cMain::serverRequest(const QByteArray &url)
{
    platform::HttpResult reply;
    waitForRegister([&] {
        reply = platform::httpGet(url, platform::ServerTimeoutMs, platform::SettingsMaxBytes);
    });
    return reply;
}

bool cMain::registerBusy() const
{
    return m_registerWait || m_reloadThread;
}

void cMain::noteIncompleteLoad(bool complete)
{
    if (complete)
        m_reloadFailedAt = QDateTime();
    else
        m_reloadFailedAt = platform::clock().now();
}

void cMain::ReloadGuestTableInBackground(const guestregister::FetchPlan &plan)
{
    if (m_reloadThread)
        return;
    // After a failed try, the next waits its minute: a slow or broken server is not asked for
    // hundreds of megabytes after every check.
    if (m_reloadFailedAt.isValid() &&
        m_reloadFailedAt.secsTo(platform::clock().now()) < ReloadRetrySeconds)
        return;
    auto fetched = std::make_shared<guestregister::GuestRegister::FetchedFiles>();
    const quint64 generation = m_register->tableGeneration(0);
    guestregister::GuestRegister *reg = m_register.get();
    QThread *worker = QThread::create([reg, fetched, plan] {
        *fetched = reg->fetchTable0Aside(plan);
        // Online the scratch copy lives only while a file is read; a chain's file takes a
        // while to give back to the disk.
        QFile::remove(platform::dataPath(u"clientdata.ini"_s));
    });
    worker->setParent(this); // gone with the window, which waits for it first
    m_reloadThread = worker;
    auto finish = [this, worker, fetched, generation](const auto &self) -> void {
        // A held wait (a search, a save) works on the tables: the new table waits for its end.
        if (m_registerWait) {
            QTimer::singleShot(50, this, [self] { self(self); });
            return;
        }
        worker->deleteLater();
        m_reloadThread = nullptr;
        // A line saved meanwhile asked for its own reload.
        if (m_register->tableGeneration(0) != generation) {
            noteTable0Reload(fetched->load, false);
            return;
        }
        // Nothing came: the staff go on with the table as it is.
        if (!fetched->anyArrived()) {
            noteTable0Reload(m_register->keepTable0(std::move(*fetched)), false);
            return;
        }
        // The new table takes the old one's place rather than standing beside it: a chain's
        // register is held once. The build takes a moment, which the staff wait for as for a
        // search, the window answering. A file that did not come is read from its copy.
        guestregister::LoadResult loaded;
        {
            // The staff did not start this wait: what they type meanwhile is kept for its field.
            const app::KeptInput kept = keepInputWhileLoading();
            waitForRegister([this, fetched, &loaded] {
                loaded = m_register->takeFetchedTable0(std::move(*fetched));
            });
        }
        noteTable0Reload(loaded, true);
    };
    connect(worker, &QThread::finished, this, [finish] { finish(finish); });
    worker->start();
}

void cMain::noteTable0Reload(const guestregister::LoadResult &load, bool adopted)
{
    clearNotice(loadNoticeKey());
    noteIncompleteLoad(load.complete);
    if (!load.complete)
        noteTable0Stale(load.errors.value(0, u"Datei nicht geladen"_s));
    // A new table in place, whole or not: the staff see what it lacks.
    if (adopted) {
        app::followTable(m_register->spielerdata(0));
        clearNotice(u"register.data"_s);
        if (load.complete)
            noteTable0Current();
        noteGuestFileNotices(load);
    }
}

void cMain::noteGuestFileNotices(const guestregister::LoadResult &loaded)
{
    // The staff should know when the station runs without some of its guests.
    if (loaded.withoutGuests.isEmpty())
        clearNotice(u"disk.guestdata"_s);
    else
        setNotice(u"disk.guestdata"_s,
                  u"Gästedatei beschädigt, keine Gäste lesbar: %1 (die Suche findet diese "
                  u"Gäste nicht)"_s.arg(loaded.withoutGuests.join(u", "_s)),
                  true);
    setNotice(u"guestdata.unreadable"_s, guestregister::unreadableNotice(loaded), true);
    setNotice(u"guestdata.missing"_s,
              loaded.missing.isEmpty()
                  ? QString()
                  : u"Gästedaten nicht vollständig geladen: "_s + loaded.missing.join(u", "_s));
}

guestregister::DuplicateResult cMain::lookUpStoredGuest(const QString &idCode, bool again)
{
    // A background reload under way brings the files itself; two fetches of one file would
    // race for its copy.
    if (again && !m_start->state.OfflineMode && !m_reloadThread &&
        !m_register->table0Unavailable().isEmpty()) {
        // As the background reload does it: the missing files fetched first, then the new table
        // built in the old one's place from what came and the copies of the rest, so that the
        // register is never held twice.
        const guestregister::FetchPlan plan = m_register->unavailableFiles();
        guestregister::LoadResult loaded;
        bool taken = false;
        waitForRegister([&] {
            guestregister::GuestRegister::FetchedFiles fetched = m_register->fetchTable0Aside(plan);
            // Online the scratch copy lives only while a file is read.
            QFile::remove(platform::dataPath(u"clientdata.ini"_s));
            taken = fetched.anyArrived();
            loaded = taken ? m_register->takeFetchedTable0(std::move(fetched))
                           : m_register->keepTable0(std::move(fetched));
        });
        noteTable0Reload(loaded, taken);
    }
    guestregister::DuplicateResult stored;
    waitForRegister([&] { stored = m_store->DataCheck(idCode); });
    return stored;
}

void cMain::startBackgroundStampQuestions()
{
    if (m_start->state.OfflineMode)
        return;
    if (!TimerStamps) {
        TimerStamps = new QTimer(this);
        TimerStamps->setObjectName(u"TimerStamps"_s);
        TimerStamps->setInterval(StampQuestionMs);
        // The answers come on the window's thread without blocking it; a newer file is fetched
        // beside the work, as after a check.
        connect(TimerStamps, &QTimer::timeout, this, [this] {
            if (!m_start->state.OfflineMode && !m_signedOff && !checkRunning())
                CheckForNewDataInBackground(true);
        });
    }
    TimerStamps->start();
}

void cMain::noteTable0Current()
{
    m_table0CurrentAt = platform::clock().now();
    clearNotice(u"guestdata.stale"_s);
}

void cMain::noteTable0Stale(const QString &why)
{
    if (!m_table0CurrentAt.isValid())
        m_table0CurrentAt = m_register->oldestLocalCopyTime();
    const QString since =
        m_table0CurrentAt.isValid() ? m_table0CurrentAt.toString(u"HH:mm"_s) : u"dem Start"_s;
    setNotice(u"guestdata.stale"_s, u"Gästedaten seit %1 nicht aktualisiert: %2"_s.arg(since, why),
              true);
}

void cMain::endBackgroundReload()
{
    if (!m_reloadThread)
        return;
    m_register->cancelDownloads();
    m_reloadThread->wait();
}
