#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(u"TARVELO Installation"_s);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(u"TARVELO Installation"_s, &window));
    window.resize(480, 240);
    window.show();
    return QApplication::exec();
}
