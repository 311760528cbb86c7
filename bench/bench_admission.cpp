// Click-to-verdict time of an admission on the check screen: the demo branch offline, the
// exclusion query off, the guest already shown (as after a search hit).
#include "app/ProgramEnd.h"
#include "app/cMain.h"
#include "app/start.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QPalette>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {
// Copies every file below from, keeping the subfolder layout and creating folders as needed; stops
// at the first copy that fails.
bool copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

void BM_AdmissionClickToVerdict(benchmark::State &state)
{
    QTemporaryDir root;
    // The station finds its data below this temporary root, filled from the demo folder.
    qputenv("TARVELO_ROOT", root.path().toLocal8Bit());
    const QString data = root.path() + u"/ProgramData/Vantro/tarvelo"_s;
    if (!copyFolder(QStringLiteral(TARVELO_SOURCE_DIR) + u"/demo"_s, data)) {
        state.SkipWithError("demo folder not copied");
        return;
    }
    // The program-end handler is set to one that ignores its code.
    app::setProgramEndHandler([](int) {});
    auto *window = new start;
    window->Form_Load();
    // Form_Load must have brought up the main window; without it the benchmark is skipped.
    cMain *main = cMain::instance();
    if (!main) {
        state.SkipWithError("station did not start");
        return;
    }
    const QStringList fields = {u"JüMü12.03.1970"_s, u"Müller"_s,     u"Jürgen"_s, QString(),
                                u"Jogi"_s,           u"12.03.1970"_s, u"Kassel"_s};
    for (auto _ : state) {
        // Clearing and filling the fields is untimed; only CheckIt_Click is measured.
        state.PauseTiming();
        main->clearfields();
        main->last.clear();
        for (int i = 0; i < fields.size(); ++i)
            main->findChild<QLineEdit *>(u"datarecord"_s + QString::number(i))
                ->setText(fields.at(i));
        // Field 15 takes the same three-part form as the benchmark guests' field 15.
        main->findChild<QLineEdit *>(u"datarecord15"_s)->setText(u"01.02.2024;10001;0"_s);
        state.ResumeTiming();
        main->CheckIt_Click();
    }
    // Checked once, after the last iteration: a window colour of 0, 192, 0 on backg means
    // admitted.
    if (main->findChild<QLabel *>(u"backg"_s)->palette().color(QPalette::Window) !=
        QColor(0, 192, 0))
        state.SkipWithError("the guest was not admitted");
    delete main;
    delete window;
}
BENCHMARK(BM_AdmissionClickToVerdict)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is built, so the station's windows need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
