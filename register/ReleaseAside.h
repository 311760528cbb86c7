#pragma once

#include <functional>
#include <memory>

namespace guestregister {

// Sets the allocator up at program start, before any other thread, so that the memory a
// release frees can go back to the system: large blocks get pages of their own, and the
// allocator keeps no more than a little free memory at the end of its pools.
void prepareMemoryRelease();

// Hands `release` to a thread of its own that runs it soon, one release after another. A guest
// table of a million lines takes a few hundred milliseconds to give back: the window's thread
// never waits for that. Once no other release waits, what they freed goes back to the system,
// so that a reload or a long hit list leaves the station no larger than before. The program's
// end waits until every release handed over has run.
void releaseAside(std::function<void()> release);

// Returns once every release handed over so far has run and what it freed has gone back
// (never call it from a release).
void waitForReleases();

// Destroys `object` aside; nothing when it is null.
template <typename T> void releaseAside(std::unique_ptr<T> object)
{
    if (!object)
        return;
    std::shared_ptr<T> owner(std::move(object));
    releaseAside([owner = std::move(owner)]() mutable { owner.reset(); });
}

} // namespace guestregister
