#pragma once

#include "exclusion/ExclusionQueryMachine.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A register site without a browser: pages with named form fields and buttons, loads that take
// a number of ticks or never end, and every answer to the machine delivered later, as the
// browser does. Drives an ExclusionQueryMachine tick by tick.
namespace scripted {

struct Page {
    QString html;
    QStringList formFields; // names in the first form
    QStringList buttons;    // names among all elements
};

struct Load {
    Page page;
    exclusion::PageLoad outcome = exclusion::PageLoad::Succeeded;
    int delayTicks = 0; // completes at the end of this many ticks (0: at once)
    bool hangs = false; // starts and never completes
};

struct Click {
    QString button;
    QHash<QString, QString> values; // the fields as filled
};

class Site : public exclusion::QueryHost {
public:
    // The site's script.
    QHash<QString, Load> byAddress;
    // Taken before byAddress, one for each navigation to that address.
    QHash<QString, QList<Load>> onceByAddress;
    std::function<std::optional<Load>(const Click &)> onClick;
    bool reportBeforeLoad = false; // the form's report reaches the machine before the load

    // What the machine asked for.
    QStringList navigations;
    QList<Click> clicks;
    QList<exclusion::FormSubmission> submissions;
    bool watchdogRunning = false;
    bool pollRunning = false;
    std::optional<int> holdRequested;
    int hides = 0;
    int mainShown = 0;
    int beeps = 0;
    int lastPollCount = -1;
    QList<qint16> ended;

    Page current; // the page on display

    exclusion::ExclusionQueryMachine *machine = nullptr;

    // Runs the queued browser events in order until none is left.
    void settle();
    // Counts down the delayed loads; the ones due complete.
    void advanceLoads();
    bool loadInFlight() const { return m_inFlight.has_value(); }

    void navigate(const QString &address) override;
    void submitForm(int token, const exclusion::FormSubmission &form) override;
    void readPageText(int token) override;
    void setWatchdogRunning(bool running) override { watchdogRunning = running; }
    void setPollRunning(bool running) override { pollRunning = running; }
    void holdVerdict(int ms) override { holdRequested = ms; }
    void hideWindow() override { ++hides; }
    void showMainWindow() override { ++mainShown; }
    void showPollCount(int count) override { lastPollCount = count; }
    void beep() override { ++beeps; }
    void queryFinished(qint16 result) override { ended.append(result); }

private:
    struct InFlight {
        Load load;
        int ticksLeft = 0;
        QString address; // a navigation's
    };
    void beginLoad(const Load &load, const QString &address);
    void startLoad(const Load &load, const QString &address = {});
    void completeLoad();

    QList<std::function<void()>> m_events;
    std::optional<InFlight> m_inFlight;
};

} // namespace scripted
