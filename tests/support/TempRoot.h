#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A fresh TARVELO_ROOT for one test: sets the variable for its lifetime and creates the data
// folder c:\ProgramData\Vantro\tarvelo\ with its subfolders data, log, pics, temp. The desktop
// configuration (XDG_CONFIG_HOME, where autostart entries go) moves into it too, so that no test
// touches the real one.
class TempRoot {
public:
    TempRoot();
    ~TempRoot();

    QString root() const;       // the folder standing for c:
    QString dataFolder() const; // host path of c:\ProgramData\Vantro\tarvelo
    QString file(const QString &relativeToData) const;
    QString configFolder() const; // XDG_CONFIG_HOME while this root lives

    // Writes bytes as they stand (for Windows-1252 fixtures with CR LF).
    void writeFile(const QString &relativeToData, const QByteArray &bytes) const;
    QByteArray readFile(const QString &relativeToData) const;
    // Copies a fixture folder of the source tree (tests/fixtures/<name>) into the data folder,
    // replacing files of the same name. A missing fixture fails the running test and gives false.
    bool copyFixture(const QString &fixtureName) const;
    // The same for any folder of the source tree (e.g. "demo").
    bool copySourceFolder(const QString &relativeToSourceTree) const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldRoot;
    bool m_hadRoot = false;
    QByteArray m_oldConfig;
    bool m_hadConfig = false;
};

} // namespace testsupport
