// Change marks on their way to the central server: one the server did not confirm after a save
// or change waits in the data folder and is sent again until it is.
#include "app/cMain.h"

#include "app/start.h"
#include "register/ChangeMarkOutbox.h"
#include "register/GuestRecordStore.h"

using namespace Qt::StringLiterals;

void cMain::setupChangeMarks()
{
    m_changeMarks =
        new guestregister::ChangeMarkOutbox(guestregister::ChangeMarkOutbox::defaultFile(), this);
    m_changeMarks->setObjectName(u"changeMarks"_s);
    connect(m_changeMarks, &guestregister::ChangeMarkOutbox::waitingChanged, this,
            &cMain::onChangeMarksChanged);
    m_store->setChangeMarks(m_changeMarks);
    // Marks a former run could not deliver go first.
    if (!m_start->state.OfflineMode) {
        onChangeMarksChanged(m_changeMarks->waiting(), {});
        m_changeMarks->flush();
    }
}

void cMain::onChangeMarksChanged(int count, const QString &lastError)
{
    setNotice(u"server.changemarks"_s, guestregister::changeMarkMessage(count, lastError));
    clearOutboxFileNotice(*m_changeMarks);
}
