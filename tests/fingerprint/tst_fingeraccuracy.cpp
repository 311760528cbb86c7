/*
 * Checks how well the fingerprint matcher tells fingers apart: made-up fingers are drawn as
 * images, put on a virtual scanner, captured and turned into templates through the UFS calls, then
 * judged twice, by raw scores from decodeTemplate and matchScore and by UFM_Identify at security
 * level 3. initTestCase must start the virtual scanner and UFS before any template is made. The
 * first case fills m_gallery with the enrolled templates and checks every probe of every finger;
 * the second reuses that gallery, or builds it if it runs alone, and tries three enrolled fingers
 * at hard placements.
 */
#include "fingerprint/FingerTemplate.h"
#include "fingerprint/UFLibrary.h"
#include "tests/support/SyntheticFinger.h"
#include "tests/support/VirtualScanner.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <random>

using namespace Qt::StringLiterals;

// How well the matcher tells fingers apart: made-up fingers go through libfprint's virtual
// reader like a guest's finger through a real one, and every other impression of an enrolled
// finger must be found while no impression of a stranger may be. The fingers and impressions
// differ from those the thresholds were calibrated on (bench/fingercalibrate): other seeds,
// more noise and bend, the finger turned up to 45 degrees either way.
class TestFingerAccuracy : public QObject {
    Q_OBJECT

    static constexpr quint32 Enrolled = 30;
    // Fingers after the enrolled ones, never put in the gallery, so none of their probes may be
    // found.
    static constexpr quint32 Strangers = 30;
    // Rough impressions per finger besides the enrolment impression.
    static constexpr quint32 Probes = 2;

    // Its path is handed to the virtual scanner; the directory is removed with the test object.
    QTemporaryDir m_sockets;
    testsupport::VirtualScanner *m_scanner = nullptr;
    // The scanner handle for index 0, used for capture and extraction.
    qint32 m_handle = 0;

    // Any failure to put, capture or extract yields an empty array, which the callers check;
    // otherwise the buffer is cut to the size the extraction reported.
    QByteArray templateOf(const QImage &image)
    {
        if (!m_scanner->put(image) || UFS_CaptureSingleImage(m_handle) != UF_OK)
            return {};
        QByteArray templ(UF_MAX_TEMPLATE_SIZE, '\0');
        qint32 size = 0, quality = 0;
        if (UFS_Extract(m_handle, reinterpret_cast<uchar *>(templ.data()), &size, &quality) !=
            UF_OK)
            return {};
        return templ.left(size);
    }

    // A seed fixed by the finger number alone, so a given number gives the same finger in both
    // cases and in every run.
    static testsupport::SyntheticFinger madeFinger(quint32 finger)
    {
        return testsupport::SyntheticFinger(finger * 7919 + 1000003);
    }

    static testsupport::SyntheticFinger::Impression enrolment(quint32 finger)
    {
        return testsupport::SyntheticFinger::randomImpression(finger * 100);
    }

    // UFM_Identify at level 3 over the enrolled fingers.
    static qint32 identify(const QByteArray &probe, const std::vector<QByteArray> &gallery)
    {
        // These point into the gallery's arrays, which outlive the call.
        std::vector<const uchar *> addresses;
        std::vector<qint32> sizes;
        for (const QByteArray &t : gallery) {
            addresses.push_back(reinterpret_cast<const uchar *>(t.constData()));
            sizes.push_back(qint32(t.size()));
        }
        // Starts at -2, and any failed step sets -3, so a failure never matches a gallery index or
        // the -1 that means no match.
        qint32 matcher = 0, index = -2;
        if (UFM_Create(&matcher) != UF_OK ||
            UFM_SetParameter(matcher, UFM_PARAM_SECURITY_LEVEL, 3) != UF_OK ||
            UFM_Identify(matcher, reinterpret_cast<const uchar *>(probe.constData()),
                         qint32(probe.size()), addresses.data(), sizes.data(),
                         qint32(addresses.size()), 5000, &index) != UF_OK)
            index = -3;
        UFM_Delete(matcher);
        return index;
    }

    std::vector<QByteArray> m_gallery; // the enrolled fingers 1 to Enrolled

private Q_SLOTS:
    void initTestCase()
    {
        m_scanner = new testsupport::VirtualScanner(m_sockets.path());
        m_scanner->use();
        QCOMPARE(UFS_Init(), UF_OK);
        QCOMPARE(UFS_GetScannerHandle(0, &m_handle), UF_OK);
    }

    void cleanupTestCase()
    {
        UFS_Uninit();
        delete m_scanner;
    }

    // An impression of this test's own kind: rougher than the calibration's.
    static testsupport::SyntheticFinger::Impression probeImpression(quint32 seed)
    {
        // A generator of its own, seeded from seed; for example unit 0.75 gives an angle of (1.5 -
        // 1) * 45 = 22.5 degrees, and the ranges are ±45 degrees, noise 10 to 18, distortion 2 to
        // 5, pressure ±0.3.
        std::mt19937 rng(seed * 2246822519u + 3u);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        testsupport::SyntheticFinger::Impression how =
            testsupport::SyntheticFinger::randomImpression(seed * 7 + 900001);
        how.angleDegrees = (unit(rng) * 2 - 1) * 45;
        how.noise = 10 + unit(rng) * 8;
        how.distortion = 2 + unit(rng) * 3;
        how.pressure = (unit(rng) * 2 - 1) * 0.3;
        return how;
    }

    void identifiesEveryEnrolledFingerAndNoStranger()
    {
        std::vector<QByteArray> &gallery = m_gallery;
        std::vector<std::vector<QByteArray>> probes;
        // Fingers 1 to 30 are enrolled and 31 to 60 are strangers; impression 0 is the enrolment
        // and 1 to 2 are rough probes.
        for (quint32 finger = 1; finger <= Enrolled + Strangers; ++finger) {
            const testsupport::SyntheticFinger made = madeFinger(finger);
            std::vector<QByteArray> impressions;
            for (quint32 i = 0; i <= Probes; ++i) {
                const QByteArray templ = templateOf(made.impression(
                    i == 0 ? enrolment(finger) : probeImpression(finger * 100 + i)));
                QVERIFY2(!templ.isEmpty(),
                         qPrintable(u"finger %1 impression %2"_s.arg(finger).arg(i)));
                impressions.push_back(templ);
            }
            // Enrolled in finger order, so gallery index finger - 1 belongs to that finger.
            if (finger <= Enrolled)
                gallery.push_back(impressions.front());
            // The enrolment is dropped, so probes holds only the two rough impressions of every
            // finger, stranger or not.
            impressions.erase(impressions.begin());
            probes.push_back(impressions);
        }

        // The spread of scores, for whoever tunes the matcher.
        std::vector<int> genuine, impostor;
        std::vector<fingerprint::Decoded> decodedGallery(gallery.size());
        for (size_t g = 0; g < gallery.size(); ++g)
            QVERIFY(
                fingerprint::decodeTemplate(reinterpret_cast<const uchar *>(gallery[g].constData()),
                                            int(gallery[g].size()), &decodedGallery[g]));
        for (size_t f = 0; f < probes.size(); ++f)
            for (const QByteArray &probe : probes[f]) {
                fingerprint::Decoded p;
                QVERIFY(fingerprint::decodeTemplate(
                    reinterpret_cast<const uchar *>(probe.constData()), int(probe.size()), &p));
                // A probe of finger f counts as genuine only against gallery entry f, which exists
                // for the first 30 fingers: 60 genuine scores and 3540 impostor scores out of 3600
                // pairs.
                for (size_t g = 0; g < decodedGallery.size(); ++g)
                    (f == g ? genuine : impostor)
                        .push_back(fingerprint::matchScore(p, decodedGallery[g]));
            }
        std::sort(genuine.begin(), genuine.end());
        std::sort(impostor.begin(), impostor.end());
        qInfo(
            "same finger: lowest %d, median %d; other fingers: median %d, highest %d; threshold %d",
            genuine.front(), genuine[genuine.size() / 2], impostor[impostor.size() / 2],
            impostor.back(), fingerprint::matchThreshold(3));
        // Room on both sides of the threshold, not just a point.
        QVERIFY2(impostor.back() <= fingerprint::matchThreshold(3) - 3,
                 qPrintable(QString::number(impostor.back())));
        QVERIFY2(genuine.front() >= fingerprint::matchThreshold(3),
                 qPrintable(QString::number(genuine.front())));

        for (size_t f = 0; f < probes.size(); ++f)
            for (size_t i = 0; i < probes[f].size(); ++i) {
                const qint32 index = identify(probes[f][i], gallery);
                // A stranger's probe must give -1, since its finger is not in the gallery.
                const qint32 expected = f < Enrolled ? qint32(f) : -1;
                QVERIFY2(index == expected,
                         qPrintable(u"finger %1 impression %2 gave %3"_s.arg(f + 1).arg(i + 1).arg(
                             index)));
            }
    }

    // The hard placements: turned far and shifted at once, and pressed so much harder or
    // lighter than at the enrolment that ridge endings show as forks of the furrow beside them.
    void turnedAndShiftedFingersAreFound_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("pressure");
        QTest::newRow("45 degrees, 20 px right") << 45.0 << 20.0 << 0.0 << 0.0;
        QTest::newRow("-45 degrees, 20 px left") << -45.0 << -20.0 << 0.0 << 0.0;
        QTest::newRow("40 degrees, 20 px down") << 40.0 << 0.0 << 20.0 << 0.0;
        QTest::newRow("-40 degrees, 20 px up") << -40.0 << 0.0 << -20.0 << 0.0;
        QTest::newRow("35 degrees, 15 px right and up") << 35.0 << 15.0 << -15.0 << 0.0;
        QTest::newRow("30 degrees, pressed hard") << 30.0 << 10.0 << 0.0 << 0.35;
        QTest::newRow("-30 degrees, pressed lightly") << -30.0 << 0.0 << 10.0 << -0.35;
        QTest::newRow("45 degrees, 20 px down, pressed lightly") << 45.0 << 0.0 << 20.0 << -0.3;
    }

    void turnedAndShiftedFingersAreFound()
    {
        QFETCH(double, degrees);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(double, pressure);
        // Built only when the first case has not already filled it, in the same order, so finger n
        // stays at index n - 1.
        if (m_gallery.empty())
            for (quint32 finger = 1; finger <= Enrolled; ++finger) {
                m_gallery.push_back(templateOf(madeFinger(finger).impression(enrolment(finger))));
                QVERIFY(!m_gallery.back().isEmpty());
            }
        // Three of the enrolled fingers, made once for every row.
        static constexpr std::array<quint32, 3> Chosen = {1, 7, 19};
        static const std::vector<testsupport::SyntheticFinger> fingers = [] {
            std::vector<testsupport::SyntheticFinger> made;
            for (quint32 finger : Chosen)
                made.push_back(madeFinger(finger));
            return made;
        }();
        for (size_t k = 0; k < Chosen.size(); ++k) {
            const quint32 finger = Chosen[k];
            // A rough impression as a base, with its angle, shift and pressure then replaced by
            // the row's values.
            testsupport::SyntheticFinger::Impression how = probeImpression(finger * 100 + 7);
            how.angleDegrees = degrees;
            how.dx = dx;
            how.dy = dy;
            how.pressure = pressure;
            const QByteArray probe = templateOf(fingers[k].impression(how));
            QVERIFY2(!probe.isEmpty(), qPrintable(u"finger %1"_s.arg(finger)));
            QCOMPARE(identify(probe, m_gallery), qint32(finger - 1));
        }
    }
};

QTEST_GUILESS_MAIN(TestFingerAccuracy)
#include "tst_fingeraccuracy.moc"
