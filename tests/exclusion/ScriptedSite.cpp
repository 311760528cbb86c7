/*
 * Stands in for a browser under an ExclusionQueryMachine. Each request from the machine is queued
 * as a closure in m_events, and only settle runs these closures, in order. advanceLoads counts
 * down the one load in flight. beginLoad starts a load and completeLoad ends it, setting the page
 * on display by the load's outcome and reporting to the machine. The events call into machine, so
 * it must be set before settle runs.
 */
#include "tests/exclusion/ScriptedSite.h"

using namespace Qt::StringLiterals;
using exclusion::PageLoad;

namespace scripted {

void Site::settle()
{
    // The emptiness check is repeated each time round, so events queued by an event still run
    // within this settle.
    while (!m_events.isEmpty()) {
        const std::function<void()> event = m_events.takeFirst();
        event();
    }
}

void Site::advanceLoads()
{
    // There is at most one load in flight, and a hanging load never counts down.
    if (!m_inFlight || m_inFlight->load.hangs)
        return;
    // With delayTicks 2, the first call leaves 1 and the second reaches 0 and queues the
    // completion, which then runs at the next settle.
    if (--m_inFlight->ticksLeft <= 0)
        m_events.append([this] { completeLoad(); });
}

void Site::beginLoad(const Load &load, const QString &address)
{
    // A newer navigation replaces one still on its way without a new start, as the browser
    // reports it: one start, then the end of the newest.
    const bool busy = m_inFlight.has_value();
    // A newer load replaces the older one, and its countdown starts again from its own delay.
    m_inFlight = InFlight{load, load.delayTicks, address};
    if (!busy)
        machine->pageLoadStarted();
}

void Site::startLoad(const Load &load, const QString &address)
{
    // Even the start is queued. A non-hanging load with no delay queues its completion behind it,
    // so start and finish reach the machine as separate events.
    m_events.append([this, load, address] {
        beginLoad(load, address);
        if (!load.hangs && load.delayTicks <= 0)
            m_events.append([this] { completeLoad(); });
    });
}

void Site::completeLoad()
{
    if (!m_inFlight)
        return;
    // The load and address are copied out before the reset destroys the InFlight that holds them.
    const Load load = m_inFlight->load;
    const QString address = m_inFlight->address;
    m_inFlight.reset();
    // Succeeded and ErrorStatus show the scripted page, and Failed shows a fixed error page. Any
    // other outcome leaves the current page as it is.
    if (load.outcome == PageLoad::Succeeded || load.outcome == PageLoad::ErrorStatus)
        current = load.page;
    else if (load.outcome == PageLoad::Failed)
        current = Page{u"<html><body>Diese Seite ist nicht erreichbar</body></html>"_s, {}, {}};
    if (load.outcome == PageLoad::Stopped)
        machine->pageLoadStopped(address);
    else
        machine->pageLoadFinished(load.outcome);
}

void Site::navigate(const QString &address)
{
    navigations.append(address);
    Load failed;
    failed.outcome = PageLoad::Failed;
    // A one-off load comes first, then byAddress. An address found in neither gets a Failed load.
    QList<Load> &once = onceByAddress[address];
    startLoad(once.isEmpty() ? byAddress.value(address, failed) : once.takeFirst(), address);
}

void Site::submitForm(int token, const exclusion::FormSubmission &form)
{
    submissions.append(form);
    // Runs in the page as it stands when the event comes, like a script in the browser.
    m_events.append([this, token, form] {
        exclusion::FormReport report;
        Click click;
        // A field not in the current form is reported missing and left unfilled. A probe name
        // counts as present if it is a button or a form field.
        for (const auto &[name, value] : form.fields) {
            if (current.formFields.contains(name))
                click.values.insert(name, value);
            else
                report.missingFields.append(name);
        }
        for (const QString &name : form.probe) {
            if (current.buttons.contains(name) || current.formFields.contains(name))
                report.present.append(name);
        }
        report.clicked = current.buttons.contains(form.button);
        std::optional<Load> next;
        if (report.clicked) {
            click.button = form.button;
            clicks.append(click);
            if (onClick)
                next = onClick(click);
        }
        if (reportBeforeLoad)
            machine->formSubmitted(token, report);
        // A load caused by a click begins within this event and has no address. Without a delay it
        // completes here too, so reportBeforeLoad decides whether the machine sees the report
        // before or after the finish.
        if (next) {
            beginLoad(*next, {});
            if (!next->hangs && next->delayTicks <= 0)
                completeLoad();
        }
        if (!reportBeforeLoad)
            machine->formSubmitted(token, report);
    });
}

void Site::readPageText(int token)
{
    // The text is taken from the page as it is when the event runs.
    m_events.append([this, token] { machine->pageTextRead(token, current.html); });
}

} // namespace scripted
