#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

// Guest i of a benchmark's register written by the station's own encoder, as the server stores
// it: one line of a branch's guest file, without its CR LF.
QByteArray benchStoredLine(int i, const QString &stationId);

// A fixed text the loopback server answers at `path`.
struct BenchPage {
    std::string path;
    std::string text;
};

// The central server of a benchmark, run in this program's own process started with
// `--serve FILE FD`: the branch's guest file (`file`, read in pieces, after `delay`) and its
// time stamp below /tarvelo/DATA/bench/, which moves on with every fetch of the file, and
// `pages`. Writes its port to `portFd`, then serves
// until it is ended; returns the process's exit code.
int serveBranchFile(const QString &branch, const QByteArray &file, int portFd,
                    std::chrono::milliseconds delay = {}, const std::vector<BenchPage> &pages = {});

// The server started as this program again with --serve, so that its memory and its threads are
// not the station's. `address` is empty where it did not start.
struct BenchServer {
    pid_t pid = -1;
    QByteArray address; // http://127.0.0.1:port

    explicit BenchServer(const QString &file);
    ~BenchServer(); // ends the server and waits for it
    BenchServer(const BenchServer &) = delete;
    BenchServer &operator=(const BenchServer &) = delete;
};
