#include "app/HitListFill.h"

#include "register/ReleaseAside.h"

#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// More than the list shows without scrolling, however tall it is drawn.
constexpr qsizetype FirstPiece = 100;
// Hits per idle step: a few milliseconds of work.
constexpr qsizetype Piece = 500;
// Once the list holds many lines, a step adds this share of them.
constexpr qsizetype GrowthDivisor = 32;

// One hit of a search whose line is made whenever the list draws or reads it: a list of a
// million hits holds a million small items, not a million texts. The hits share the guest
// table they came from, which costs nothing while the table stays as it is.
class HitItem : public QListWidgetItem {
public:
    HitItem(std::shared_ptr<const guestregister::HitLines> hits, qsizetype hit)
        : QListWidgetItem(nullptr, UserType), m_hits(std::move(hits)), m_hit(hit)
    {
    }

    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            // A text given to the item later wins over the hit's own line.
            const QVariant given = QListWidgetItem::data(role);
            if (given.isValid())
                return given;
            return guestregister::HitListLine(m_hits->at(m_hit));
        }
        return QListWidgetItem::data(role);
    }

    QListWidgetItem *clone() const override { return new HitItem(*this); }

private:
    std::shared_ptr<const guestregister::HitLines> m_hits;
    qsizetype m_hit;
};

class HitListFiller : public QObject {
    Q_OBJECT

public:
    // Adds the list items of hits [from, from + count) to the list, and how many hits there are.
    struct Source {
        std::function<void(QListWidget *, qsizetype, qsizetype)> add;
        qsizetype hits = 0;
    };

    explicit HitListFiller(QListWidget *list) : QObject(list), m_list(list)
    {
        setObjectName(u"hitListFiller"_s);
        // A timer, not a queued call: queued calls come before the list's repaint, which would
        // wait for the last piece; the timer lets each repaint in between.
        m_step.setInterval(0);
        connect(&m_step, &QTimer::timeout, this, &HitListFiller::nextPiece);
        // Without this the list measures every line it holds after each piece: the fill
        // would grow with the square of the hits.
        list->setUniformItemSizes(true);
        // Whoever clears the list ends the filling of the hits it held.
        connect(list->model(), &QAbstractItemModel::modelReset, this, [this] { ++m_generation; });
    }

    void fill(Source source)
    {
        m_step.stop();
        m_list->clear();
        m_source = std::move(source);
        m_next = 0;
        m_filling = ++m_generation;
        addPiece(FirstPiece);
        if (m_next < m_source.hits)
            m_step.start();
        else
            m_source = {};
    }

private:
    void addPiece(qsizetype hits)
    {
        m_source.add(m_list, m_next, std::min(hits, m_source.hits - m_next));
        m_next += hits;
    }

    void nextPiece()
    {
        if (m_filling != m_generation) {
            m_step.stop();
            m_source = {};
            return;
        }
        // The list lays out every line it holds after each piece: pieces that grow with the
        // list keep the whole fill linear in the hits, each piece a few milliseconds.
        addPiece(std::max(Piece, m_next / GrowthDivisor));
        if (m_next >= m_source.hits) {
            m_step.stop();
            m_source = {};
        }
    }

    QListWidget *m_list;
    Source m_source;
    qsizetype m_next = 0;
    int m_generation = 0;
    int m_filling = 0; // the generation whose hits the timer adds
    QTimer m_step;
};

HitListFiller *fillerOf(QListWidget *list)
{
    auto *filler = list->findChild<HitListFiller *>(u"hitListFiller"_s, Qt::FindDirectChildrenOnly);
    return filler ? filler : new HitListFiller(list);
}

} // namespace

void fillHitList(QListWidget *list, const guestregister::SearchResult &result,
                 qsizetype minimumLength)
{
    if (result.outcome != guestregister::SearchOutcome::SeveralHits) {
        fillerOf(list)->fill({[](QListWidget *, qsizetype, qsizetype) {}, 0});
        return;
    }
    // The hits may hold the last share of a table a reload has replaced: whoever lets go of
    // them last, the table goes back to the system beside the window's work.
    std::shared_ptr<const guestregister::HitLines> hits(
        new guestregister::HitLines(result.suchenergebnis), [](const guestregister::HitLines *h) {
            guestregister::releaseAside(std::unique_ptr<const guestregister::HitLines>(h));
        });
    fillerOf(list)->fill({[hits, minimumLength](QListWidget *to, qsizetype from, qsizetype count) {
                              for (qsizetype i = from; i < from + count; ++i) {
                                  if (guestregister::HitListLine(hits->at(i)).size() >=
                                      minimumLength)
                                      to->addItem(new HitItem(hits, i));
                              }
                          },
                          hits->size()});
}

} // namespace app

#include "HitListFill.moc"
