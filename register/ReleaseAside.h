#pragma once

#include <functional>
#include <memory>

namespace guestregister {

// Hands `release` to a thread of its own that runs it soon, one release after another. A guest
// table of a million lines takes a few hundred milliseconds to give back: the window's thread
// never waits for that. The program's end waits until every release handed over has run.
void releaseAside(std::function<void()> release);

// Returns once every release handed over so far has run (never call it from a release).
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
