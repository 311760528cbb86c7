/*
 * Checks the pager driver `USB_HID_Functions` and the global pager-device hook against `FakeHid`,
 * a scripted HID transport that records each open, close, write and read in `ops`. Each test fills
 * the fake's device list and builds the driver on it. It then compares the recorded operations and
 * written reports with exact expectations. Covered are the 65-byte call report for each slot and
 * opening only the exact vendor/product pair. Also covered are one write plus one 64-byte, 5000 ms
 * read per call, and closing then reopening after a failed exchange. Out-of-range slots must be
 * refused before the device is touched.
 */
#include "devices/EntranceDevices.h"
#include "devices/HidTransport.h"
#include "devices/USB_HID_Functions.h"

#include <QTest>

using namespace Qt::StringLiterals;
using devices::USB_HID_Functions;

namespace {

// The transmitter as the pager sees it: the devices plugged in, what was written, and how
// the next exchanges go. Every operation lands in `ops` in order.
class FakeHid : public devices::HidTransport {
public:
    // Vendor/product pair that `open` matches; both halves must be equal for a device to count as
    // found.
    struct Id {
        quint16 vendor;
        quint16 product;
    };
    // Devices `open` can find. Tests may change it after the driver was built, and the next `open`
    // sees the new list.
    QList<Id> present;
    // Set by a successful `open` and cleared by `close`. `write` and `read` abort the whole test
    // with `qFatal` while it is false, so the driver touching a closed device cannot pass
    // unnoticed.
    bool isOpen = false;
    // Reads are recorded with their length and timeout, so an entry such as "read 64 5000" pins
    // both values the driver passes.
    QStringList ops;
    QList<QByteArray> written;
    QList<bool> writeResults; // taken one per write; true when empty
    QList<bool> readResults;  // taken one per read; true when empty

    // Scans `present` in order and opens on the first exact match. With no match it fills the
    // error text, returns false and leaves `isOpen` as it was.
    bool open(quint16 vendorId, quint16 productId, QString *error) override
    {
        ops << u"open"_s;
        for (const Id &id : std::as_const(present)) {
            if (id.vendor == vendorId && id.product == productId) {
                isOpen = true;
                return true;
            }
        }
        if (error)
            *error = u"not present"_s;
        return false;
    }
    void close() override
    {
        ops << u"close"_s;
        isOpen = false;
    }
    // The report is recorded before the scripted result is taken, so a refused write still shows
    // up in `written`.
    bool write(const QByteArray &report, QString *error) override
    {
        ops << u"write"_s;
        if (!isOpen)
            qFatal("write on a closed device");
        written << report;
        // An empty queue means success, so a test scripts only the exchanges that fail:
        // `writeResults = {false}` fails the first write and lets every later one through.
        const bool ok = writeResults.isEmpty() || writeResults.takeFirst();
        if (!ok && error)
            *error = u"write broke"_s;
        return ok;
    }
    bool read(QByteArray *report, int length, int timeoutMs, QString *error) override
    {
        ops << u"read %1 %2"_s.arg(length).arg(timeoutMs);
        if (!isOpen)
            qFatal("read on a closed device");
        const bool ok = readResults.isEmpty() || readResults.takeFirst();
        // On success the caller gets `length` zero bytes.
        if (ok && report)
            *report = QByteArray(length, char(0));
        if (!ok && error)
            *error = u"no answer"_s;
        return ok;
    }
};

// The pair the driver must open; the data rows change one half at a time to show that neither half
// alone is enough.
const FakeHid::Id Transmitter{0x20A0, 0x4102};

// The hex holds 29 bytes and the 36 zero bytes appended make 65, the size `reportBytes` checks.
// Index 16 is the one byte that varies with the slot and is zero in the hex, so a digit of '\0'
// leaves the report exactly as written out here.
QByteArray reportWithDigit(char digit)
{
    // Written out byte by byte so a slip in the builder cannot hide in a shared helper.
    QByteArray expected = QByteArray::fromHex("00"
                                              "01"
                                              "313032303330"
                                              "02"
                                              "30383030303130"
                                              "00"
                                              "30313232333334313030"
                                              "03"
                                              "04");
    expected[16] = digit;
    return expected + QByteArray(36, char(0));
}

} // namespace

class tst_Pager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reportBytes_data();
    void reportBytes();
    void openFindsOnlyTheTransmitter_data();
    void openFindsOnlyTheTransmitter();
    void callExchangesOneReport();
    void failedExchangeFindsTheDeviceAgain_data();
    void failedExchangeFindsTheDeviceAgain();
    void notFoundSearchesOnEveryCallAndSendsNothing();
    void transmitterPluggedInAfterStartIsFoundByTheCall();
    void slotWithoutPagerSendsNothing_data();
    void slotWithoutPagerSendsNothing();
    void fallbackFindsNothing();
};

// Slot n from 0 to 5 puts the digit '1'+n into the report: slot 3 gives '4'. Slots -1 and 6 still
// yield a full 65-byte report, with the varying byte left at zero.
void tst_Pager::reportBytes_data()
{
    QTest::addColumn<int>("slot");
    QTest::addColumn<char>("digit");
    QTest::newRow("Tresen (slot 0)") << 0 << '1';
    QTest::newRow("Gate 1") << 1 << '2';
    QTest::newRow("Gate 2") << 2 << '3';
    QTest::newRow("Gate 3") << 3 << '4';
    QTest::newRow("Gate 4") << 4 << '5';
    QTest::newRow("Gate 5") << 5 << '6';
    QTest::newRow("no slot: -1") << -1 << '\0';
    QTest::newRow("no slot: 6") << 6 << '\0';
}

void tst_Pager::reportBytes()
{
    QFETCH(int, slot);
    QFETCH(char, digit);
    const QByteArray report = devices::PagerCallReport(slot);
    QCOMPARE(report.size(), 65);
    // Comparing space-separated hex makes a failure show which byte differs.
    QCOMPARE(report.toHex(' '), reportWithDigit(digit).toHex(' '));
}

void tst_Pager::openFindsOnlyTheTransmitter_data()
{
    QTest::addColumn<QList<FakeHid::Id>>("present");
    QTest::addColumn<bool>("found");
    QTest::newRow("transmitter alone") << QList<FakeHid::Id>{Transmitter} << true;
    QTest::newRow("keyboard, then transmitter")
        << QList<FakeHid::Id>{{0x046D, 0xC31C}, Transmitter} << true;
    QTest::newRow("nothing plugged in") << QList<FakeHid::Id>{} << false;
    QTest::newRow("same vendor, other product") << QList<FakeHid::Id>{{0x20A0, 0x4103}} << false;
    QTest::newRow("same product, other vendor") << QList<FakeHid::Id>{{0x20A1, 0x4102}} << false;
}

// Opening must not write anything; the return value, `found()` and the fake's open state must all
// agree.
void tst_Pager::openFindsOnlyTheTransmitter()
{
    QFETCH(QList<FakeHid::Id>, present);
    QFETCH(bool, found);
    FakeHid hid;
    hid.present = present;
    USB_HID_Functions pager(hid);
    QCOMPARE(pager.open(), found);
    QCOMPARE(pager.found(), found);
    QCOMPARE(hid.isOpen, found);
    QVERIFY(hid.written.isEmpty());
}

void tst_Pager::callExchangesOneReport()
{
    FakeHid hid;
    hid.present = {Transmitter};
    USB_HID_Functions pager(hid);
    QVERIFY(pager.open());
    // Clearing after `open` leaves only the exchanges of the two calls in `ops`.
    hid.ops.clear();

    QString error;
    QVERIFY2(pager.call(3, &error), qPrintable(error));
    QVERIFY(pager.call(0, &error));
    // Each call is exactly one write followed by one 64-byte read with a 5000 ms timeout, with no
    // reopen between calls while the device stays open.
    QCOMPARE(hid.ops, (QStringList{u"write"_s, u"read 64 5000"_s, u"write"_s, u"read 64 5000"_s}));
    QCOMPARE(hid.written.size(), 2);
    QCOMPARE(hid.written.at(0), reportWithDigit('4'));
    QCOMPARE(hid.written.at(1), reportWithDigit('1'));
    QVERIFY(pager.found());
}

void tst_Pager::failedExchangeFindsTheDeviceAgain_data()
{
    QTest::addColumn<bool>("writeOk");
    QTest::addColumn<bool>("readOk");
    QTest::addColumn<QStringList>("failedOps");
    QTest::newRow("answer does not come")
        << true << false << QStringList{u"write"_s, u"read 64 5000"_s, u"close"_s};
    // After a refused write there is no answer to wait for.
    QTest::newRow("write refused") << false << true << QStringList{u"write"_s, u"close"_s};
}

// Each result queue holds one entry, so only the first exchange fails and the second falls back to
// success. The failing call must close the device and clear `found()`. The next call must open
// again before it writes.
void tst_Pager::failedExchangeFindsTheDeviceAgain()
{
    QFETCH(bool, writeOk);
    QFETCH(bool, readOk);
    QFETCH(QStringList, failedOps);
    FakeHid hid;
    hid.present = {Transmitter};
    hid.writeResults = {writeOk};
    hid.readResults = {readOk};
    USB_HID_Functions pager(hid);
    QVERIFY(pager.open());
    hid.ops.clear();

    QString error;
    QVERIFY(!pager.call(2, &error));
    QVERIFY(error.startsWith(u"TARVELO-Pager: "_s));
    // The error must be longer than its 15-character prefix, so a reason follows it.
    QVERIFY(error.size() > 15);
    QCOMPARE(hid.ops, failedOps);
    QVERIFY(!pager.found());
    QVERIFY(!hid.isOpen);

    hid.ops.clear();
    error.clear();
    QVERIFY2(pager.call(5, &error), qPrintable(error));
    // The reopen is the first operation of the next call; slot 5 yields digit '6'.
    QCOMPARE(hid.ops, (QStringList{u"open"_s, u"write"_s, u"read 64 5000"_s}));
    QCOMPARE(hid.written.last(), reportWithDigit('6'));
    QVERIFY(pager.found());
}

// With only another device plugged in, each call tries one `open`, gives up with the not-found
// message and writes nothing: two calls, two opens.
void tst_Pager::notFoundSearchesOnEveryCallAndSendsNothing()
{
    FakeHid hid;
    hid.present = {{0x046D, 0xC31C}};
    USB_HID_Functions pager(hid);
    QVERIFY(!pager.open());
    hid.ops.clear();

    for (int slot : {1, 4}) {
        QString error;
        QVERIFY(!pager.call(slot, &error));
        QCOMPARE(error, u"TARVELO-Pager nicht gefunden"_s);
    }
    QCOMPARE(hid.ops, (QStringList{u"open"_s, u"open"_s}));
    QVERIFY(hid.written.isEmpty());
}

// The transmitter appears only after the failed `open`; the call's own open finds it and sends
// slot 1's report with digit '2'.
void tst_Pager::transmitterPluggedInAfterStartIsFoundByTheCall()
{
    FakeHid hid;
    USB_HID_Functions pager(hid);
    QVERIFY(!pager.open());
    hid.present = {Transmitter};

    QString error;
    QVERIFY2(pager.call(1, &error), qPrintable(error));
    QCOMPARE(hid.written, (QList<QByteArray>{reportWithDigit('2')}));
    QVERIFY(pager.found());
}

void tst_Pager::slotWithoutPagerSendsNothing_data()
{
    QTest::addColumn<int>("slot");
    QTest::newRow("below the counter") << -1;
    QTest::newRow("beyond gate 5") << 6;
}

// An out-of-range slot is refused with a message naming it, before any transport operation, and a
// device already found stays found.
void tst_Pager::slotWithoutPagerSendsNothing()
{
    QFETCH(int, slot);
    FakeHid hid;
    hid.present = {Transmitter};
    USB_HID_Functions pager(hid);
    QVERIFY(pager.open());
    hid.ops.clear();

    QString error;
    QVERIFY(!pager.call(slot, &error));
    QCOMPARE(error, u"Kein Pager für Platz %1"_s.arg(slot));
    QVERIFY(hid.ops.isEmpty());
    QVERIFY(pager.found());
}

void tst_Pager::fallbackFindsNothing()
{
    // With no device set, `pagerDevice()` yields a fallback whose `open` fails and whose `call`
    // reports the not-found message.
    devices::setPagerDevice(nullptr);
    QVERIFY(!devices::pagerDevice().open());
    QString error;
    QVERIFY(!devices::pagerDevice().call(0, &error));
    QCOMPARE(error, u"TARVELO-Pager nicht gefunden"_s);

    FakeHid hid;
    hid.present = {Transmitter};
    USB_HID_Functions pager(hid);
    // Once set, `pagerDevice()` routes to this driver and thus to the fake.
    devices::setPagerDevice(&pager);
    QVERIFY(devices::pagerDevice().open());
    QVERIFY(devices::pagerDevice().call(0, &error));
    // Reset before `pager` goes out of scope, so the global hook does not keep pointing at a
    // destroyed object; afterwards the fallback answers again.
    devices::setPagerDevice(nullptr);
    QVERIFY(!devices::pagerDevice().open());
}

QTEST_GUILESS_MAIN(tst_Pager)
#include "tst_pager.moc"
