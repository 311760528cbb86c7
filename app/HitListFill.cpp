#include "app/HitListFill.h"

#include <QListWidget>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// More than the list shows without scrolling, however tall it is drawn.
constexpr qsizetype FirstPiece = 100;
// Hits per idle step: a few milliseconds of work.
constexpr qsizetype Piece = 500;

class HitListFiller : public QObject {
    Q_OBJECT

public:
    explicit HitListFiller(QListWidget *list) : QObject(list), m_list(list)
    {
        setObjectName(u"hitListFiller"_s);
        // Whoever clears the list ends the filling of the hits it held.
        connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { ++m_generation; });
    }

    void fill(const guestregister::SearchResult &result)
    {
        m_list->clear();
        m_result = result;
        m_next = 0;
        const int generation = ++m_generation;
        addPiece(FirstPiece);
        if (m_next < m_result.suchenergebnis.size())
            scheduleNext(generation);
    }

private:
    void addPiece(qsizetype hits)
    {
        const QStringList lines = m_result.Ergebnisse(m_next, hits);
        m_next += hits;
        m_list->addItems(lines);
    }

    void scheduleNext(int generation)
    {
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != m_generation)
                return;
            addPiece(Piece);
            if (m_next < m_result.suchenergebnis.size())
                scheduleNext(generation);
            else
                m_result = {};
        });
    }

    QListWidget *m_list;
    guestregister::SearchResult m_result;
    qsizetype m_next = 0;
    int m_generation = 0;
};

} // namespace

void fillHitList(QListWidget *list, const guestregister::SearchResult &result)
{
    auto *filler = list->findChild<HitListFiller *>(u"hitListFiller"_s, Qt::FindDirectChildrenOnly);
    if (!filler)
        filler = new HitListFiller(list);
    filler->fill(result);
}

} // namespace app

#include "HitListFill.moc"
