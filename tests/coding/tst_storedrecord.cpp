/*
 * Tests the stored-record line: EncodeRecordFields prepares the 16 fields, buildStoredRecordLine
 * turns them into decimal character codes joined by "-" inside a field and by "---" between
 * fields, and the decoders read such a line back. parseStoredRecordLine, decodeStoredRecordLine
 * and decodeToGuestLine reject any malformed line with the same German error text, and leave the
 * output string as it was. GuestLineDecoder::decodeDamaged reads on past stray separators, blanks
 * and out-of-range codes. The key function passed to the build fixes the key per field, and the
 * station identifier given to the decoders decides how field 0 reads back.
 */
#include "coding/RecordCoding.h"
#include "coding/Scrambling.h"
#include "coding/StoredRecord.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Station identifier passed to every build and decode. A different digit in it makes field 0 read
// back differently (see guestLineRestoresGermanLetters).
const QString Id = u"KD7-0815"_s;

// Sample record that fills fields 0 to 2, 5 to 12 and 15. Fields 3, 4, 13 and 14 stay unset, and
// the guest line shows them as "xy".
coding::RecordFields annaBerg()
{
    coding::RecordFields f;
    // Field 0. Its scrambled group is also returned as idCodeList.
    f[0] = u"ABBGAAxy01021990KL23KLWG"_s;
    f[1] = u"BERG"_s;
    f[2] = u"ANNA"_s;
    f[5] = u"01.02.1990"_s;
    f[6] = u"KIEL"_s;
    f[7] = u"24103"_s;
    f[8] = u"KIEL"_s;
    f[9] = u"WEG"_s;
    f[10] = u"Würfel, Roulette"_s;
    f[11] = u"5xy"_s;
    f[12] = u"Personalausweis"_s;
    // Field 15 holds semicolon-separated values. The damaged-line tests set the last one to 1.
    f[15] = u"01.02.2024;0815;0"_s;
    return f;
}

// Key 3 for every field, so that the groups can be checked by hand.
int keyThree()
{
    return 3;
}

} // namespace

class tst_StoredRecord : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buildAndDecode();
    void guestLineRestoresGermanLetters();
    void unholdableFieldFailsTheWholeLine();
    void malformedLines_data();
    void malformedLines();
    void blanksAroundTheLine();
    void damagedLinesAreReadOn_data();
    void damagedLinesAreReadOn();
    void lineWithoutDigitsIsNoGuest();
};

// Builds with key 3 so the groups can be compared with hand-worked codes, then decodes with the
// same identifier.
void tst_StoredRecord::buildAndDecode()
{
    coding::RecordFields fields = annaBerg();
    coding::EncodeRecordFields(fields);
    const coding::StoredRecordResult built = coding::buildStoredRecordLine(fields, Id, keyThree);
    QVERIFY(built.ok());
    // The line alphabet is only digits and "-". No blank, letter or line end may appear in it.
    for (const char c : built.line)
        QVERIFY(c == '-' || (c >= '0' && c <= '9'));
    QVERIFY(!built.line.startsWith('-') && !built.line.endsWith('-'));
    // Turning "---" into "|" before splitting keeps the single "-" inside each group. Splitting on
    // "-" alone would leave empty pieces at every field border.
    const QList<QByteArray> groups = QByteArray(built.line).replace("---", "|").split('|');
    QCOMPARE(groups.size(), 16);
    // Field 0: the key-7 example worked out by hand in tst_scrambling.
    QCOMPARE(groups[0], "71-71-70-74-67-66-120-120-46-46-44-45-43-50-49-39-65-65-38-38-61-61-71-"
                        "54-87-71"_ba);
    // idCodeList is exactly the group of field 0, with nothing added.
    QCOMPARE(built.idCodeList, groups[0]);
    QCOMPARE(groups[1], "51-68-70-82-70-82-71"_ba); // BERG with key 3
    QCOMPARE(groups[3], "51-122-122-120-121"_ba);   // "xy": 120-1+3, 121-2+3
    // Decoding with the building identifier gives back the encoded fields unchanged, not the raw
    // ones from annaBerg.
    const coding::DecodedRecordLine decoded = coding::decodeStoredRecordLine(built.line, Id);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded.fields, fields);
}

// The guest line is the 16 fields as text, each followed by "---". German letters come back as
// letters, while ş keeps its token ss2, so "Ayşe" reads "Ayss2e".
void tst_StoredRecord::guestLineRestoresGermanLetters()
{
    coding::RecordFields fields = annaBerg();
    fields[1] = u"Öztürk"_s;
    fields[2] = u"Ayşe"_s;
    coding::EncodeRecordFields(fields);
    // No key function is given, so the key comes from the build's own default.
    const coding::StoredRecordResult built = coding::buildStoredRecordLine(fields, Id);
    QString line;
    QVERIFY(coding::decodeToGuestLine(built.line, Id, &line));
    QVERIFY(line.startsWith(u"ABBGAAxy01021990KL23KLWG---Öztürk---Ayss2e---xy---xy---"_s));
    QVERIFY(line.contains(u"---Würfel, Roulette---5xy---Personalausweis---xy---xy---"_s));
    QVERIFY(line.endsWith(u"01.02.2024;0815;0---"_s));
    // Another station (another key digit in its identifier) cannot read field 0.
    QString other;
    // Decoding with another identifier still succeeds; it just yields a different field 0.
    QVERIFY(coding::decodeToGuestLine(built.line, u"KD3-0815"_s, &other));
    QVERIFY(!other.startsWith(u"ABBGAA"_s));
}

// Ũ has no token (it is among the uncoded characters in tst_tokentable), so the whole build fails.
// failedField names the field, both outputs stay empty and the error text quotes the character.
void tst_StoredRecord::unholdableFieldFailsTheWholeLine()
{
    coding::RecordFields fields = annaBerg();
    fields[8] = u"Ũlan-Ude"_s;
    coding::EncodeRecordFields(fields);
    const coding::StoredRecordResult built = coding::buildStoredRecordLine(fields, Id);
    QVERIFY(!built.ok());
    QCOMPARE(built.failedField, 8);
    QVERIFY(built.line.isEmpty());
    QVERIFY(built.idCodeList.isEmpty());
    QVERIFY(built.error.contains(u"Ũ"_s));
}

// Each row pairs a broken line with the exact error text that both strict entry points must
// report.
void tst_StoredRecord::malformedLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reason");
    const QByteArray group = "51-68-70-82-70-82-71";
    // Fifteen copies of one valid group, so that only the row's change decides the error.
    QByteArray fifteen = group;
    for (int i = 1; i < 15; ++i)
        fifteen += "---" + group;
    QTest::newRow("empty") << QByteArray() << u"leere Zeile"_s;
    QTest::newRow("blanks only") << "   \t"_ba << u"leere Zeile"_s;
    QTest::newRow("fifteen groups") << fifteen << u"15 statt 16 Felder"_s;
    QTest::newRow("seventeen groups")
        << fifteen + "---" + group + "---" + group << u"mehr als 16 Felder"_s;
    // The trailing "---" opens an empty seventeenth group, which is counted as one field too many.
    QTest::newRow("separator at the end")
        << fifteen + "---" + group + "---" << u"mehr als 16 Felder"_s;
    // The first group is swapped for one holding "7a", and a sixteenth group is added so that the
    // count is right.
    QTest::newRow("letters") << "51-68-7a-82" + fifteen.mid(group.size()) + "---" + group
                             << u"Feld 0: kein Zeichencode"_s;
    QTest::newRow("code 256") << fifteen + "---51-256-70"
                              << u"Feld 15: Zeichencode größer als 255"_s;
    // A number too large for any integer type is still reported as above 255, not as unreadable.
    QTest::newRow("huge number") << fifteen + "---51-99999999999999999999"
                                 << u"Feld 15: Zeichencode größer als 255"_s;
    QTest::newRow("empty code") << fifteen + "---51--70" << u"Feld 15: leerer Zeichencode"_s;
    // The leading "---" makes field 0 empty while the count stays at 16, so the empty code is
    // reported.
    QTest::newRow("empty group") << "---" + fifteen << u"Feld 0: leerer Zeichencode"_s;
    // With no "---" this line is one group, yet field 0's codes are reported rather than the
    // count. The codes of a group are therefore checked before the number of groups.
    QTest::newRow("html") << "<html><body>File Not Found</body></html>"_ba
                          << u"Feld 0: kein Zeichencode"_s;
    // A blank inside the line is an error for the strict parser, unlike blanks around it
    // (blanksAroundTheLine) or the damaged reading.
    QTest::newRow("blank inside") << fifteen + "---51- 68" << u"Feld 15: kein Zeichencode"_s;
}

// Runs each row through the parser and through decodeToGuestLine. Both must give the same reason,
// and a failed decode must not write to the guest string.
void tst_StoredRecord::malformedLines()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    const coding::ParsedRecordLine parsed = coding::parseStoredRecordLine(line);
    QVERIFY(!parsed.ok());
    QCOMPARE(parsed.error, reason);
    QString guest = u"unchanged"_s;
    QString error;
    QVERIFY(!coding::decodeToGuestLine(line, Id, &guest, &error));
    QCOMPARE(error, reason);
    QCOMPARE(guest, u"unchanged"_s);
}

// A leading blank and a trailing " \r" are removed before parsing, so the fields still come back
// exactly.
void tst_StoredRecord::blanksAroundTheLine()
{
    coding::RecordFields fields = annaBerg();
    coding::EncodeRecordFields(fields);
    const QByteArray line = coding::buildStoredRecordLine(fields, Id).line;
    const coding::DecodedRecordLine decoded =
        coding::decodeStoredRecordLine(" " + line + " \r", Id);
    QVERIFY(decoded.ok());
    QCOMPARE(decoded.fields, fields);
}

// Each row takes a good line and damages it. changedFields lists the fields that may read back
// differently from the undamaged record.
void tst_StoredRecord::damagedLinesAreReadOn_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QList<int>>("changedFields"); // the fields that do not come back as stored

    coding::RecordFields fields = annaBerg();
    // Field 15 ends in 1 here, so the flags group differs from the one annaBerg gives.
    fields[15] = u"01.02.2024;0815;1"_s; // house ban
    coding::EncodeRecordFields(fields);
    const QByteArray good = coding::buildStoredRecordLine(fields, Id, keyThree).line;
    QList<QByteArray> groups = QByteArray(good).replace("---", "|").split('|');
    // Puts "---" only between parts, never before the first one, so join(groups) rebuilds the good
    // line.
    const auto join = [](const QList<QByteArray> &parts) {
        QByteArray line;
        for (const QByteArray &part : parts)
            line += (line.isEmpty() ? "" : "---") + part;
        return line;
    };
    // Replaces one group in a copy, leaving the shared groups untouched for the other rows.
    auto changed = [&](int group, const QByteArray &to) {
        QList<QByteArray> copy = groups;
        copy[group] = to;
        return join(copy);
    };
    QTest::newRow("trailing ---") << good + "---" << QList<int>{};
    QTest::newRow("seventeenth group") << good + "---51-65-66" << QList<int>{};
    QTest::newRow("blank before a code")
        << changed(1, QByteArray(groups[1]).replace("-68", "- 68")) << QList<int>{};
    // The code "68" becomes "68.0". The row expects field 1 to read back unchanged.
    QTest::newRow("code with .0") << changed(1, QByteArray(groups[1]).replace("-68", "-68.0"))
                                  << QList<int>{};
    QTest::newRow("code with a letter after it")
        << changed(1, QByteArray(groups[1]).replace("-68", "-68x")) << QList<int>{};
    // Groups 13 and 14 are the unset fields of annaBerg. An extra code 300 added to group 13 must
    // not change its text.
    QTest::newRow("code above 255 in a spare field")
        << changed(13, groups[13] + "-300") << QList<int>{};
    // A stray "-" is no character: left out, it shifts none of the characters after it.
    QTest::newRow("empty code in a spare field")
        << changed(14, QByteArray(groups[14]).replace("-", "--")) << QList<int>{};
    QTest::newRow("empty code in the flags")
        << changed(15, QByteArray(groups[15]).replace("-", "--")) << QList<int>{};
    QTest::newRow("blank code in the flags")
        << changed(15, QByteArray(groups[15]).replace("-", "- -")) << QList<int>{};
    QTest::newRow("trailing - after the flags") << good + "-" << QList<int>{};
    QTest::newRow("trailing - in a spare field") << changed(14, groups[14] + "-") << QList<int>{};
    // Every "-" in the flags becomes "-300-", putting a 300 between each pair of codes. These are
    // all dropped, so the flags come back unchanged.
    QTest::newRow("code above 255 added in the flags")
        << changed(15, QByteArray(groups[15]).replace("-", "-300-")) << QList<int>{};
    // Appends ".0" to every flags code but the last.
    QTest::newRow("code with .0 in the flags")
        << changed(15, QByteArray(groups[15]).replace("-", ".0-")) << QList<int>{};
    // A code lost shifts every character after it: the flags come back changed.
    QTest::newRow("a code of the flags above 255 in place of one")
        << changed(15, "300" + groups[15].mid(groups[15].indexOf('-'))) << QList<int>{15};
    // Only fields 0 to 14 remain, so field 15 must be empty in the guest line.
    QTest::newRow("fifteen groups: the flags are missing")
        << join(groups.mid(0, 15)) << QList<int>{15};
}

// sound is the guest line of the undamaged record and serves as the reference for every row.
void tst_StoredRecord::damagedLinesAreReadOn()
{
    QFETCH(QByteArray, line);
    QFETCH(QList<int>, changedFields);
    coding::RecordFields fields = annaBerg();
    fields[15] = u"01.02.2024;0815;1"_s;
    coding::EncodeRecordFields(fields);
    QString sound;
    QVERIFY(coding::decodeToGuestLine(coding::buildStoredRecordLine(fields, Id, keyThree).line, Id,
                                      &sound));

    coding::GuestLineDecoder decoder(Id);
    QString guest;
    // Every row, even a single trailing "-", is no valid stored line for the strict decoder. Only
    // decodeDamaged accepts it.
    QVERIFY(!decoder.decode(line, &guest)); // no stored record as written
    QVERIFY(decoder.decodeDamaged(line, &guest));
    QVERIFY(guest.endsWith(u"---"_s));
    // Drops the final "---" before splitting, so that 16 fields give 16 pieces and not a trailing
    // empty one.
    const QStringList read = guest.chopped(3).split(u"---"_s);
    const QStringList expected = sound.chopped(3).split(u"---"_s);
    QCOMPARE(read.size(), 16);
    for (int i = 0; i < 16; ++i) {
        if (changedFields.contains(i))
            QVERIFY2(read[i] != expected[i], qPrintable(read[i]));
        else
            QCOMPARE(read[i], expected[i]);
    }
    // Only the fifteen-group row has fewer than 15 separators. Its missing group reads as an empty
    // field, not as a shortened list.
    if (line.count("---") < 15)
        QCOMPARE(read[15], QString()); // a missing group is an empty field
}

// Even the damaged reading needs codes. Text without digits, or only blanks and separators, fails
// and leaves the guest string as it was.
void tst_StoredRecord::lineWithoutDigitsIsNoGuest()
{
    coding::GuestLineDecoder decoder(Id);
    QString guest = u"unchanged"_s;
    QVERIFY(!decoder.decodeDamaged("Service temporarily unavailable", &guest));
    QVERIFY(!decoder.decodeDamaged("   ---   ", &guest));
    QCOMPARE(guest, u"unchanged"_s);
}

QTEST_GUILESS_MAIN(tst_StoredRecord)
#include "tst_storedrecord.moc"
