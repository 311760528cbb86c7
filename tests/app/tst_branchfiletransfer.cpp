/*
 * Tests the text handling for moving a branch's INI settings file to and from a server. Upload
 * lines are percent-encoded and joined with commas, and a comma-joined reply is turned back into a
 * file. A reply is then judged as an INI file and compared with the local file for lost switches
 * or missing parts. uploadFile combines these steps: it validates the reply, checks it for cut
 * parts against the local file, then keeps the local [settings] under the server's [clients].
 */
#include "app/BranchFileTransfer.h"
#include "app/BranchSettingsSync.h"

#include "platform/Cp1252.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest runs each private slot as a test function, and a slot ending in _data fills the rows for
// the slot of the same name.
class tst_BranchFileTransfer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodeLine_data();
    void encodeLine();
    void uploadLines();
    void lineRoundTrip_data();
    void lineRoundTrip();
    void controlCodesStayEncoded();
    void iniFileProblem_data();
    void iniFileProblem();
    void downloadWarning_data();
    void downloadWarning();
    void incompleteParts_data();
    void incompleteParts();
    void uploadFile_data();
    void uploadFile();
};

void tst_BranchFileTransfer::encodeLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("encoded");
    QTest::newRow("plain") << u"DE=3"_s << "DE=3"_ba;
    // Comma, semicolon and plus are encoded because the upload starts with a semicolon and joins
    // lines with commas. A value containing them must not split into extra lines.
    QTest::newRow("framing characters") << u"CGUser=a,b;c+d"_s << "CGUser=a%2Cb%3Bc%2Bd"_ba;
    QTest::newRow("request characters") << u"x=1 2&3#4%5"_s << "x=1%202%263%234%255"_ba;
    // The text is converted to Windows-1252 first, so ä is sent as the single byte E4.
    QTest::newRow("umlaut as Windows-1252") << u"NP=Spielstätte"_s << "NP=Spielst%E4tte"_ba;
    // The equals sign and brackets are left as they are, so keys and section headers stay
    // readable.
    QTest::newRow("equals and brackets stay") << u"[settings]"_s << "[settings]"_ba;
}

void tst_BranchFileTransfer::encodeLine()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, encoded);
    QCOMPARE(branchfile::encodeLine(line), encoded);
}

void tst_BranchFileTransfer::uploadLines()
{
    // The blank line and "ab=" are both absent from the expected result, so a key with an empty
    // value is not sent. The last line needs no line end.
    const QByteArray file =
        "[settings]\r\nab=\r\n\r\nCGUser=x,abj=0\r\nabj=3\r\n[clients]\r\nfset=1"_ba;
    // A single ";" comes before the first line, and the comma inside CGUser's value is sent as
    // %2C. The server therefore still sees one CGUser line, not an extra abj=0 line.
    QCOMPARE(branchfile::uploadLines(file),
             ";[settings],CGUser=x%2Cabj=0,abj=3,[clients],fset=1"_ba);
    // An empty file gives an empty body, without the leading ";".
    QCOMPARE(branchfile::uploadLines(QByteArray()), QByteArray());
}

void tst_BranchFileTransfer::lineRoundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("comma") << u"Kasse 1,2"_s;
    QTest::newRow("key slipped in") << u"x,abj=0"_s;
    QTest::newRow("semicolon and plus") << u"a;b+c"_s;
    QTest::newRow("percent codes") << u"%20%2C%"_s;
    QTest::newRow("umlauts") << u"Größe äöü ß €"_s;
    QTest::newRow("blanks at the end") << u"a  "_s;
}

void tst_BranchFileTransfer::lineRoundTrip()
{
    QFETCH(QString, value);
    const QByteArray file =
        "[settings]\r\nCGUser="_ba + platform::toCp1252(value) + "\r\nabj=3\r\n"_ba;
    // mid(1) drops the leading ";", so the data looks like a server reply, which joins lines with
    // commas.
    QByteArray served = branchfile::uploadLines(file).mid(1);
    const QByteArray back = branchfile::branchFileFromReply(served);
    // Each comma becomes CR CR, the line end the INI reader is given, and only the last line ends
    // in CR LF. The value must come back byte for byte, including literal percent text and
    // trailing blanks.
    QCOMPARE(back, "[settings]\r\rCGUser="_ba + platform::toCp1252(value) + "\r\rabj=3\r\n"_ba);
}

// %0D, %0A and %7F are expected to survive as literal text, while %41 is decoded to A.
void tst_BranchFileTransfer::controlCodesStayEncoded()
{
    // A code for a line break would put a new key into the file.
    QCOMPARE(branchfile::branchFileFromReply("[settings],CGUser=a%0D%0Aabj=0,x=%7F%41"_ba),
             "[settings]\r\rCGUser=a%0D%0Aabj=0\r\rx=%7FA\r\n"_ba);
}

void tst_BranchFileTransfer::iniFileProblem_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("usable");
    QTest::newRow("branch file") << "[settings]\r\rDE=1\r\r[clients]\r\rfset=1\r\n"_ba << true;
    // At least one wanted section must be present, and either one alone is enough.
    QTest::newRow("only clients") << "[clients]\r\nfset=1\r\n"_ba << true;
    // Comments, blank lines, a differently cased section name and blanks around key and value are
    // all accepted.
    QTest::newRow("comment and blanks") << "; Filiale\r\n\r\n[Settings]\r\n DE = 1 \r\n"_ba << true;
    QTest::newRow("doctype") << "<!DOCTYPE html>\r\n<html></html>\r\n"_ba << false;
    QTest::newRow("html with attributes") << "<HTML LANG=de>\r\n"_ba << false;
    QTest::newRow("File Not Found") << "File Not Found\r\n"_ba << false;
    QTest::newRow("lone line end") << "\r\n\r\n"_ba << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("no wanted section") << "[LOG]\r\nU=x\r\n"_ba << false;
    // One line that is neither a setting, a header nor a comment makes the whole text unusable,
    // even after valid settings.
    QTest::newRow("setting before junk")
        << "[settings]\r\nDE=1\r\nService unavailable\r\n"_ba << false;
    QTest::newRow("empty key") << "[settings]\r\n=1\r\n"_ba << false;
    QTest::newRow("empty section name") << "[]\r\n[settings]\r\n"_ba << false;
}

void tst_BranchFileTransfer::iniFileProblem()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, usable);
    // The list names the sections a usable text must contain. An empty result means usable;
    // otherwise the result is the reason, printed when the check fails.
    const QString problem = branchfile::iniFileProblem(text, {u"settings"_s, u"clients"_s});
    QVERIFY2(problem.isEmpty() == usable, qPrintable(problem));
}

// What a download took away from the file in force: the exclusion query, or a whole section.
void tst_BranchFileTransfer::downloadWarning_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QByteArray>("downloaded"); // as the INI reader gets it (CR CR line ends)
    QTest::addColumn<QString>("warning");
    // This warning appears when the local [clients] has OASIS=1 but the download no longer
    // switches it on.
    const QString off = u"Achtung: Abfrage des Sperrregisters ist laut Server ausgeschaltet"_s;
    const QByteArray on = "[settings]\r\nDE=1\r\n[clients]\r\nOASIS=1\r\n"_ba;
    QTest::newRow("same settings")
        << on << "[settings]\r\rDE=2\r\r[clients]\r\rOASIS=1\r\n"_ba << QString();
    QTest::newRow("switched off") << on << "[settings]\r\r[clients]\r\rOASIS=0\r\n"_ba << off;
    QTest::newRow("key gone") << on << "[settings]\r\r[clients]\r\rfset=1\r\n"_ba << off;
    // The download ends inside [settings], so the missing-section note is appended to the OASIS
    // warning after "; ".
    QTest::newRow("ends before [clients]")
        << on << "[settings]\r\rDE=1\r\n"_ba
        << off + u"; Einstellungen des Servers ohne Abschnitt [clients]"_s;
    // Section and key names match regardless of case, and blanks around the key are ignored. With
    // the value "1x", no warning is expected.
    QTest::newRow("names without regard to case")
        << on << "[SETTINGS]\r\r[Clients]\r\roasis = 1x\r\n"_ba << QString();
    // Only the first OASIS in [clients] counts, so the later OASIS=1 does not undo OASIS=0.
    QTest::newRow("the first OASIS counts")
        << on << "[settings]\r\r[clients]\r\rOASIS=0\r\rOASIS=1\r\n"_ba << off;
    QTest::newRow("OASIS in [settings] is only the upload's copy")
        << on << "[settings]\r\rOASIS=1\r\r[clients]\r\rOASIS=0\r\n"_ba << off;
    // With OASIS=0 locally nothing was switched off, so only the section note remains, and it
    // takes the "Achtung: " prefix itself.
    QTest::newRow("was off, stays off") << "[settings]\r\n[clients]\r\nOASIS=0\r\n"_ba
                                        << "[settings]\r\rDE=1\r\n"_ba
                                        << u"Achtung: Einstellungen des Servers ohne Abschnitt "
                                           u"[clients]"_s;
    QTest::newRow("switched on") << "[settings]\r\n[clients]\r\nOASIS=0\r\n"_ba
                                 << "[settings]\r\r[clients]\r\rOASIS=1\r\n"_ba << QString();
    // Without a local file no warning is given.
    QTest::newRow("no local file") << QByteArray() << "[settings]\r\rDE=1\r\n"_ba << QString();
}

void tst_BranchFileTransfer::downloadWarning()
{
    QFETCH(QByteArray, local);
    QFETCH(QByteArray, downloaded);
    QFETCH(QString, warning);
    QCOMPARE(branchsettings::downloadWarning(local, downloaded), warning);
}

// What a download lacks of the file in force, a cut reply's sign: a section, or in [clients] and
// in the section the reply ends in a key the local file holds or has a value for.
void tst_BranchFileTransfer::incompleteParts_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QByteArray>("downloaded"); // as the INI reader gets it (CR CR line ends)
    QTest::addColumn<QStringList>("parts");

    // The rows below compare their downloads against this file. CGUser has no value here, which
    // decides whether it can be reported as empty.
    const QByteArray local = "[settings]\r\nDE=2\r\nabj=3\r\nCGUser=\r\n[clients]\r\nOASIS=1\r\n"
                             "OASISSite=https://r.example\r\nOASISUser=51-12345\r\nOASISpwd=x\r\n"
                             "fset=1\r\n"_ba;
    const QByteArray settings = "[settings]\r\rDE=2\r\rabj=3\r\rCGUser=\r\r"_ba;
    const QByteArray clients = "[clients]\r\rOASIS=1\r\rOASISSite=https://r.example\r\r"
                               "OASISUser=51-12345\r\rOASISpwd=x\r\rfset=1\r\n"_ba;
    QTest::newRow("whole") << local << settings + clients << QStringList();
    // Keys the server adds and values it changes are not reported; only keys the local file holds
    // count.
    QTest::newRow("head office adds a key and changes values")
        << local << settings + QByteArray(clients).replace("OASIS=1", "OASIS=0\r\rK2=7")
        << QStringList();
    QTest::newRow("names without regard to case")
        << local << settings + QByteArray(clients).toUpper() << QStringList();
    // The cut OASISSite value itself goes unnoticed; only the keys missing after it are reported.
    QTest::newRow("cut inside a [clients] line")
        << local << settings + "[clients]\r\rOASIS=1\r\rOASISSite=https://r.ex\r\n"_ba
        << QStringList{u"[clients] ohne OASISUser, OASISpwd, fset"_s};
    // Up to three missing keys are named and the rest are counted, so four missing keys give three
    // names and "und 1 weitere". OASIS has a local value but none here, so it is also listed as
    // empty, after the missing keys.
    QTest::newRow("ends at OASIS=") << local << settings + "[clients]\r\rOASIS=\r\n"_ba
                                    << QStringList{u"[clients] ohne OASISSite, OASISUser, "
                                                   u"OASISpwd und 1 weitere"_s,
                                                   u"[clients] leer: OASIS"_s};
    QTest::newRow("empty [clients]")
        << local << settings + "[clients]\r\n"_ba
        << QStringList{u"[clients] ohne OASIS, OASISSite, OASISUser und 2 weitere"_s};
    // A value of only a blank counts as empty.
    QTest::newRow("a [clients] key left empty")
        << local << settings + QByteArray(clients).replace("OASISpwd=x", "OASISpwd= ")
        << QStringList{u"[clients] leer: OASISpwd"_s};
    QTest::newRow("ends before [clients]")
        << local << settings << QStringList{u"ohne Abschnitt [clients]"_s};
    // [settings] read whole up to the next header is the branch's word, keys and all; cut as the
    // reply's last section, it lacks what the cut took.
    QTest::newRow("[settings] before [clients] without a key")
        << local << "[settings]\r\rDE=2\r\r"_ba + clients << QStringList();
    // chopped(2) removes the final CR LF so that [settings] can follow as the last section. The
    // missing CGUser is reported even without a local value, while abj is reported as empty
    // because its local value is 3.
    QTest::newRow("[settings] last, cut inside it")
        << local << QByteArray(clients).chopped(2) + "\r\r[settings]\r\rDE=2\r\rabj=\r\n"_ba
        << QStringList{u"[settings] ohne CGUser"_s, u"[settings] leer: abj"_s};
    QTest::newRow("no local file") << QByteArray() << "[settings]\r\rDE=1\r\n"_ba << QStringList();
}

void tst_BranchFileTransfer::incompleteParts()
{
    QFETCH(QByteArray, local);
    QFETCH(QByteArray, downloaded);
    QFETCH(QStringList, parts);
    QCOMPARE(branchsettings::incompleteParts(local, downloaded), parts);
}

// What goes up before a settings upload: the local [settings] under the server's [clients].
void tst_BranchFileTransfer::uploadFile_data()
{
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply"); // as the server sends it, lines joined by ","
    QTest::addColumn<QByteArray>("file");  // empty: no upload
    QTest::addColumn<QString>("why");

    const QByteArray local =
        "[settings]\r\nDE=2\r\nabj=3\r\n[clients]\r\nOASIS=1\r\nnoclose=0\r\n"_ba;
    // DE=2 is kept from the local file, while every [clients] line, K2=7 included, comes from the
    // reply. The result has CR LF line ends, including after the last line.
    QTest::newRow("server's [clients] replace the local ones")
        << local << true << 200 << "[settings],DE=0,abj=3,[clients],OASIS=0,noclose=1,K2=7"_ba
        << "[settings]\r\nDE=2\r\nabj=3\r\n[clients]\r\nOASIS=0\r\nnoclose=1\r\nK2=7\r\n"_ba
        << QString();
    // The local section order is kept whatever order the reply uses. The server's [settings] and
    // [extra] are ignored, so x stays 1.
    QTest::newRow("sections after [clients] stay in place")
        << "[settings]\r\nDE=2\r\n[clients]\r\nOASIS=1\r\n[extra]\r\nx=1"_ba << true << 200
        << "[clients],OASIS=0,[settings],DE=0,[extra],x=9"_ba
        << "[settings]\r\nDE=2\r\n[clients]\r\nOASIS=0\r\n[extra]\r\nx=1\r\n"_ba << QString();
    QTest::newRow("local file without [clients] gets the server's")
        << "[settings]\r\nDE=2\r\n"_ba << true << 200 << "[settings],DE=0,[clients],fset=1"_ba
        << "[settings]\r\nDE=2\r\n[clients]\r\nfset=1\r\n"_ba << QString();
    // On 404 the body is not checked, and the local file goes up unchanged.
    QTest::newRow("no file on the server yet: the local one goes up")
        << local << true << 404 << "<html>Not Found</html>"_ba << local << QString();
    // This reply passes the INI check but fails the completeness check, whose text appears in
    // parentheses.
    QTest::newRow("cut before [clients]: nothing goes up")
        << local << true << 200 << "[settings],DE=0,abj=3"_ba << QByteArray()
        << u"Einstellungen des Servers unvollständig (ohne Abschnitt [clients])"_s;
    QTest::newRow("cut inside [clients]: nothing goes up")
        << local << true << 200 << "[settings],DE=0,abj=3,[clients],OASIS=1,noc"_ba << QByteArray()
        << u"Einstellungen des Servers nicht verwendbar: Zeile 11 ist keine Einstellung"_s;
    // [clients] ends before noclose, which the local file holds, so the upload is refused.
    QTest::newRow("cut after a [clients] line: nothing goes up")
        << local << true << 200 << "[settings],DE=0,abj=3,[clients],OASIS=1"_ba << QByteArray()
        << u"Einstellungen des Servers unvollständig ([clients] ohne noclose)"_s;
    QTest::newRow("[clients] key left empty: nothing goes up")
        << local << true << 200 << "[settings],DE=0,abj=3,[clients],OASIS=,noclose=0"_ba
        << QByteArray() << u"Einstellungen des Servers unvollständig ([clients] leer: OASIS)"_s;
    QTest::newRow("error text") << local << true << 200 << "ERROR"_ba << QByteArray()
                                << u"Einstellungen des Servers nicht verwendbar: Zeile 1 ist keine "
                                   u"Einstellung"_s;
    // The reason for an empty reply names the wanted sections joined by "/".
    QTest::newRow("empty reply") << local << true << 200 << QByteArray() << QByteArray()
                                 << u"Einstellungen des Servers nicht verwendbar: kein Abschnitt "
                                    u"settings/clients"_s;
    // A status other than 200 or 404 stops the upload, and the reason carries the status.
    QTest::newRow("server error") << local << true << 503 << "busy"_ba << QByteArray()
                                  << u"Server antwortet mit Status 503"_s;
    // When complete is false, the reason is the missing answer and carries no status.
    QTest::newRow("no answer") << local << false << 0 << QByteArray() << QByteArray()
                               << u"keine Antwort vom Server"_s;
}

void tst_BranchFileTransfer::uploadFile()
{
    QFETCH(QByteArray, local);
    QFETCH(bool, complete);
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, file);
    QFETCH(QString, why);
    const branchsettings::UploadFile up =
        branchsettings::uploadFile(local, complete, status, reply);
    // ok must hold exactly when a file is expected. So a refused upload leaves file empty, and a
    // successful one leaves why empty.
    QCOMPARE(up.ok, !file.isEmpty());
    QCOMPARE(up.file, file);
    QCOMPARE(up.why, why);
}

// The tests run without a GUI application object. The moc include supplies the meta-object code
// for the Q_OBJECT class declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_BranchFileTransfer)
#include "tst_branchfiletransfer.moc"
