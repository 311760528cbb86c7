#include "app/HitListFill.h"

#include "register/ReleaseAside.h"

#include <QListWidget>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace app {

namespace {

// More than the list shows without scrolling, however tall it is drawn.
constexpr qsizetype FirstPiece = 100;
// Hits per idle step: a few milliseconds of work.
constexpr qsizetype Piece = 500;
// Once the list holds many lines, a step adds this share of them.
constexpr qsizetype GrowthDivisor = 32;

// The items of one search's hits take their memory from a few large blocks: a list of a
// million hits gives its items back without a million frees on the window's thread, and the
// blocks and the hits go back to the system beside the window's work. The blocks stay until the
// filler has let go and the last item is gone, wherever the list gave it.
class HitBatch {
public:
    // Items are 8-aligned, as are the blocks; the batch's address heads each item.
    static constexpr std::size_t Align = alignof(void *);

    HitBatch(std::unique_ptr<guestregister::HitLines> hits, std::size_t itemSize)
        : m_hits(std::move(hits)),
          m_blockBytes(std::clamp<std::size_t>(std::size_t(m_hits->size()) * (itemSize + Header),
                                               MinimumBlock, MaximumBlock))
    {
    }

    const guestregister::HitLines &hits() const { return *m_hits; }
    void follow(const QStringList &table) { m_hits->follow(table); }

    void *allocate(std::size_t size)
    {
        const std::size_t bytes = Header + (size + Align - 1) / Align * Align;
        if (m_blocks.empty() || m_used + bytes > m_blockBytes) {
            m_blocks.push_back(
                std::make_unique_for_overwrite<std::byte[]>(std::max(m_blockBytes, bytes)));
            m_used = 0;
        }
        std::byte *at = m_blocks.back().get() + m_used;
        m_used += bytes;
        ++m_live;
        // Each item's memory starts with its batch, so that an item deleted anywhere finds it.
        HitBatch *self = this;
        std::memcpy(at, &self, sizeof self);
        return at + Header;
    }

    static HitBatch *of(const void *item)
    {
        HitBatch *batch = nullptr;
        std::memcpy(&batch, static_cast<const std::byte *>(item) - Header, sizeof batch);
        return batch;
    }

    void itemGone()
    {
        --m_live;
        releaseIfDone();
    }

    void letGo()
    {
        m_held = false;
        releaseIfDone();
    }

private:
    static constexpr std::size_t Header = sizeof(HitBatch *);
    static constexpr std::size_t MinimumBlock = 4096;
    static constexpr std::size_t MaximumBlock = 1 << 20;

    void releaseIfDone()
    {
        if (m_live == 0 && !m_held)
            guestregister::releaseAside(std::unique_ptr<HitBatch>(this));
    }

    std::unique_ptr<guestregister::HitLines> m_hits;
    std::vector<std::unique_ptr<std::byte[]>> m_blocks;
    std::size_t m_blockBytes;
    std::size_t m_used = 0;
    qsizetype m_live = 0;
    bool m_held = true;
};

// One hit of a search whose line is made whenever the list draws or reads it: a list of a
// million hits holds a million small items, not a million texts.
class HitItem : public QListWidgetItem {
public:
    explicit HitItem(qsizetype hit) : QListWidgetItem(nullptr, UserType), m_hit(hit)
    {
        static_assert(alignof(HitItem) <= HitBatch::Align);
    }

    static void *operator new(std::size_t size, HitBatch &batch) { return batch.allocate(size); }
    // Only when the constructor throws.
    static void operator delete(void *item, HitBatch &) { HitBatch::of(item)->itemGone(); }
    static void operator delete(void *item) { HitBatch::of(item)->itemGone(); }

    QVariant data(int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            // A text given to the item later wins over the hit's own line.
            const QVariant given = QListWidgetItem::data(role);
            if (given.isValid())
                return given;
            return guestregister::HitListLine(HitBatch::of(this)->hits().at(m_hit));
        }
        return QListWidgetItem::data(role);
    }

    QListWidgetItem *clone() const override { return new (*HitBatch::of(this)) HitItem(*this); }

private:
    qsizetype m_hit; // of its batch's hits: a million items hold no pointer to them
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
        connect(list->model(), &QAbstractItemModel::modelReset, this, [this] {
            ++m_generation;
            letGoOfBatch();
        });
        live().append(this);
    }

    ~HitListFiller() override
    {
        live().removeOne(this);
        letGoOfBatch();
    }

    // The fillers of every hit list there is (the window's thread only).
    static QList<HitListFiller *> &live()
    {
        static QList<HitListFiller *> fillers;
        return fillers;
    }

    void follow(const QStringList &table)
    {
        if (m_batch)
            m_batch->follow(table);
    }

    void fill(Source source, HitBatch *batch)
    {
        m_step.stop();
        m_list->clear();
        letGoOfBatch();
        m_batch = batch;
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
    void letGoOfBatch()
    {
        if (m_batch)
            std::exchange(m_batch, nullptr)->letGo();
    }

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
    HitBatch *m_batch = nullptr; // the items' memory while the list may still take new ones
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
        fillerOf(list)->fill({[](QListWidget *, qsizetype, qsizetype) {}, 0}, nullptr);
        return;
    }
    auto *batch = new HitBatch(std::make_unique<guestregister::HitLines>(result.suchenergebnis),
                               sizeof(HitItem));
    fillerOf(list)->fill({[batch, minimumLength](QListWidget *to, qsizetype from, qsizetype count) {
                              const guestregister::HitLines &hits = batch->hits();
                              for (qsizetype i = from; i < from + count; ++i) {
                                  if (guestregister::HitListLine(hits.at(i)).size() >=
                                      minimumLength)
                                      to->addItem(new (*batch) HitItem(i));
                              }
                          },
                          batch->hits().size()},
                         batch);
}

void followTable(const QStringList &table)
{
    for (HitListFiller *filler : std::as_const(HitListFiller::live()))
        filler->follow(table);
}

} // namespace app

#include "HitListFill.moc"
