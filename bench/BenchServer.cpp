/*
 * Builds benchmark guest lines with the station's own encoder and runs the loopback server a
 * benchmark fetches them from. The server answers fixed pages, a branch's time stamp and its guest
 * file, and shares a fetch counter between the last two, so every fetch of the file moves the
 * stamp on. It reports its port through a pipe descriptor and then serves until it is ended.
 * BenchServer starts that server as this program again, reads the port from the pipe into its
 * address, and on destruction ends the child and waits for it.
 */
#include "bench/BenchServer.h"

#include "bench/BenchGuests.h"
#include "coding/RecordCoding.h"
#include "coding/StoredRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <httplib.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

using namespace Qt::StringLiterals;

QByteArray benchStoredLine(int i, const QString &stationId)
{
    coding::RecordFields f = benchGuestFields(i);
    // Street numbers run from 1 to 120, so neighbouring lines differ in the street as well; guest
    // 250 lives at "Hauptstraße 11".
    f[9] = u"Hauptstraße %1"_s.arg(1 + i % 120);
    // The key is "K", the guest's number and the birth date without dots; guest 0, born
    // 01.01.1940, gets "K001011940".
    f[0] = u"K%1%2"_s.arg(i).arg(f[5]).remove(u'.');
    coding::EncodeRecordFields(f);
    // Each call of the generator returns the next of 1 to 9 after i % 9 and wraps from 9 to 1;
    // guest 4 starts with 5.
    int key = i % 9;
    return coding::buildStoredRecordLine(f, stationId, [&key] { return key = key % 9 + 1; }).line;
}

int serveBranchFile(const QString &branch, const QByteArray &file, int portFd,
                    std::chrono::milliseconds delay, const std::vector<BenchPage> &pages)
{
    httplib::Server server;
    for (const BenchPage &page : pages)
        server.Get(page.path, [text = page.text](const httplib::Request &, httplib::Response &r) {
            r.set_content(text, "text/plain");
        });
    const std::string name = branch.toStdString() + ".ini";
    // Each fetch of the file moves its stamp on by a minute: the next stamp question finds newer
    // data and the station reloads.
    auto fetches = std::make_shared<std::atomic<int>>(0);
    // Stamp is 01.01.2030 00:00:00 plus one minute per data fetch counted so far; the counter is
    // atomic because httplib runs handlers on its worker threads.
    server.Get("/tarvelo/DATA/bench/timestamp/" + name, [fetches](const httplib::Request &,
                                                                  httplib::Response &reply) {
        const QDateTime stamp(QDate(2030, 1, 1), QTime(0, 0));
        reply.set_content(
            stamp.addSecs(60 * fetches->load()).toString(u"dd.MM.yyyy HH:mm:ss").toStdString(),
            "text/plain");
    });
    server.Get("/tarvelo/DATA/bench/data/" + name,
               [file, delay, fetches](const httplib::Request &, httplib::Response &reply) {
                   std::this_thread::sleep_for(delay);
                   // Counted before the file is opened, so a fetch answered with 404 still moves
                   // the stamp on.
                   ++*fetches;
                   // Held by shared pointer because the content provider reads from it after this
                   // handler has returned.
                   auto in = std::make_shared<QFile>(QString::fromLocal8Bit(file));
                   if (!in->open(QIODevice::ReadOnly)) {
                       reply.status = 404;
                       return;
                   }
                   // Each call reads at most 1 MiB from the requested offset; an empty read or a
                   // failed write ends the transfer.
                   reply.set_content_provider(
                       std::size_t(in->size()), "text/plain",
                       [in](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
                           in->seek(qint64(offset));
                           const QByteArray piece =
                               in->read(qint64(std::min<std::size_t>(length, 1 << 20)));
                           return !piece.isEmpty() &&
                                  sink.write(piece.constData(), std::size_t(piece.size()));
                       });
               });
    const int port = server.bind_to_any_port("127.0.0.1");
    const QByteArray text = QByteArray::number(port) + '\n';
    // The port goes out as decimal text with a newline, which the parent trims off.
    if (port <= 0 || write(portFd, text.constData(), std::size_t(text.size())) != text.size())
        return 1;
    close(portFd);
    // Blocks serving until the process is ended; 1 when listening fails.
    return server.listen_after_bind() ? 0 : 1;
}

BenchServer::BenchServer(const QString &file)
{
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    int pipeFds[2];
    // Without a pipe no child is started: pid stays -1 and address empty.
    if (pipe(pipeFds) != 0)
        return;
    pid = fork();
    // Child side: the write end's number travels as an argument, and the descriptor stays open
    // across exec; _exit(127) is reached only when exec fails.
    if (pid == 0) {
        close(pipeFds[0]);
        const QByteArray fd = QByteArray::number(pipeFds[1]);
        const QByteArray name = QFile::encodeName(file);
        execl(self.constData(), self.constData(), "--serve", name.constData(), fd.constData(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    // Closing the parent's write end lets read return 0 if the child dies before writing, instead
    // of blocking.
    close(pipeFds[1]);
    char portText[16] = {};
    // The zeroed buffer and the limit of 15 bytes keep the text terminated; a failed fork skips
    // the read.
    const ssize_t got = pid > 0 ? read(pipeFds[0], portText, sizeof portText - 1) : -1;
    close(pipeFds[0]);
    if (got > 0)
        address = "http://127.0.0.1:" + QByteArray(portText).trimmed();
}

BenchServer::~BenchServer()
{
    // Only a started child is signalled; waitpid reaps it.
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}
