#include "app/HitListFill.h"

#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// More than the list shows without scrolling, however tall it is drawn.
constexpr qsizetype FirstPiece = 100;
// Hits per idle step: a few milliseconds of work.
constexpr qsizetype Piece = 500;
// Once the list holds many lines, a step adds this share of them.
constexpr qsizetype GrowthDivisor = 32;

class HitListFiller : public QObject {
    Q_OBJECT

public:
    // The lines of hits [from, from + count), and how many hits there are.
    struct Source {
        std::function<QStringList(qsizetype, qsizetype)> lines;
        qsizetype hits = 0;
    };

    explicit HitListFiller(QListWidget *list) : QObject(list), m_list(list)
    {
        setObjectName(u"hitListFiller"_s);
        // Without this the list measures every line it holds after each piece: the fill
        // would grow with the square of the hits.
        list->setUniformItemSizes(true);
        // Whoever clears the list ends the filling of the hits it held.
        connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { ++m_generation; });
    }

    void fill(Source source)
    {
        m_list->clear();
        m_source = std::move(source);
        m_next = 0;
        const int generation = ++m_generation;
        addPiece(FirstPiece);
        if (m_next < m_source.hits)
            scheduleNext(generation);
    }

private:
    void addPiece(qsizetype hits)
    {
        const QStringList lines = m_source.lines(m_next, hits);
        m_next += hits;
        m_list->addItems(lines);
    }

    void scheduleNext(int generation)
    {
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != m_generation)
                return;
            // The list lays out every line it holds after each piece: pieces that grow with
            // the list keep the whole fill linear in the hits, each piece a few milliseconds.
            addPiece(std::max(Piece, m_next / GrowthDivisor));
            if (m_next < m_source.hits)
                scheduleNext(generation);
            else
                m_source = {};
        });
    }

    QListWidget *m_list;
    Source m_source;
    qsizetype m_next = 0;
    int m_generation = 0;
};

HitListFiller *fillerOf(QListWidget *list)
{
    auto *filler = list->findChild<HitListFiller *>(u"hitListFiller"_s, Qt::FindDirectChildrenOnly);
    return filler ? filler : new HitListFiller(list);
}

} // namespace

void fillHitList(QListWidget *list, const guestregister::SearchResult &result)
{
    fillerOf(list)->fill(
        {[result](qsizetype from, qsizetype count) { return result.Ergebnisse(from, count); },
         result.suchenergebnis.size()});
}

void fillHitList(QListWidget *list, const QStringList &lines)
{
    fillerOf(list)->fill(
        {[lines](qsizetype from, qsizetype count) { return lines.mid(from, count); },
         lines.size()});
}

} // namespace app

#include "HitListFill.moc"
