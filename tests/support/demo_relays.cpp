// demo_relays BRANCHFILE
// Stand-in relay boxes for the demo station: one loopback server for each door of the branch
// settings file BRANCHFILE (`data\<branch>c.ini`) whose box lies on a 127.x.y.z address, all on
// one free port, which is written into the file's `RP` before "bereit" is printed. Each box
// confirms every switching with "OK" and prints it. Runs until SIGTERM or SIGINT.
#include "LoopbackServer.h"

#include "platform/IniFile.h"
#include "platform/TerminationSignal.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {
struct Door {
    int slot = 0;
    QByteArray host;
};

// The doors the settings give a box: `G<n>` lines "input-octet-scanner-...".
std::vector<Door> doorsOf(const QString &file, QString *why)
{
    const QString first = platform::readIni(file, u"settings"_s, u"RIP0"_s, {});
    const QString second = platform::readIni(file, u"settings"_s, u"RIP1"_s, {});
    const QString third = platform::readIni(file, u"settings"_s, u"RIP"_s, {});
    if (first != u"127"_s) {
        *why = u"die Relaisboxen liegen nicht auf 127.x.y.z (RIP0=%1)"_s.arg(first);
        return {};
    }
    std::vector<Door> doors;
    for (int slot = 0; slot < 6; ++slot) {
        const QStringList fields =
            platform::readIni(file, u"settings"_s, u"G"_s + QString::number(slot), {}).split(u'-');
        bool ok = false;
        const int octet = fields.size() > 1 ? fields.at(1).toInt(&ok) : 0;
        if (ok && octet > 0 && octet < 255)
            doors.push_back(
                {slot, u"%1.%2.%3.%4"_s.arg(first, second, third).arg(octet).toLatin1()});
    }
    if (doors.empty())
        *why = u"keine Tür mit Relaisbox in %1"_s.arg(file);
    return doors;
}

void say(const QString &line)
{
    std::printf("%s %s\n", qPrintable(QTime::currentTime().toString(u"HH:mm:ss"_s)),
                line.toLocal8Bit().constData());
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s BRANCHFILE\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    QString why;
    const std::vector<Door> doors = doorsOf(file, &why);
    if (doors.empty()) {
        std::fprintf(stderr, "demo_relays: %s\n", qPrintable(why));
        return 1;
    }
    // Every box shares the port the settings give them all; a port another program holds on
    // one of the addresses is given up for the next free one.
    std::vector<std::unique_ptr<testsupport::LoopbackServer>> boxes;
    for (int attempt = 0; attempt < 20 && boxes.size() < doors.size(); ++attempt) {
        boxes.clear();
        boxes.push_back(std::make_unique<testsupport::LoopbackServer>(doors.front().host));
        const auto port = quint16(boxes.front()->port());
        for (std::size_t i = 1; i < doors.size(); ++i) {
            boxes.push_back(std::make_unique<testsupport::LoopbackServer>(doors[i].host, port));
            if (!boxes.back()->isListening()) {
                boxes.clear();
                break;
            }
        }
    }
    if (boxes.size() < doors.size()) {
        std::fprintf(stderr, "demo_relays: no common free port on the loopback addresses\n");
        return 1;
    }
    for (std::size_t i = 0; i < doors.size(); ++i) {
        const int slot = doors[i].slot;
        boxes[i]->setHandler("/outputaccess0"_ba, [slot](const testsupport::RecordedRequest &r) {
            say(u"Tür/Gate %1: %2"_s.arg(slot).arg(r.query.contains("State=ON") ? u"EIN"_s
                                                                                : u"AUS"_s));
            testsupport::ScriptedReply reply;
            reply.body = "OK";
            return reply;
        });
        say(u"Relaisbox Tür/Gate %1: %2"_s.arg(slot).arg(QString::fromLatin1(boxes[i]->baseUrl())));
    }
    if (!platform::writeIni(file, u"settings"_s, u"RP"_s, QString::number(boxes.front()->port()),
                            &why)) {
        std::fprintf(stderr, "demo_relays: %s\n", qPrintable(why));
        return 1;
    }
    say(u"bereit"_s);
    platform::TerminationSignal termination;
    QObject::connect(&termination, &platform::TerminationSignal::requested, &app,
                     [](int) { QCoreApplication::quit(); });
    return QCoreApplication::exec();
}
