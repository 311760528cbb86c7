#pragma once

#include <functional>

namespace guestregister {

// How many parts a piece of work is worth splitting into: the processor's cores, at most eight.
int parallelParts();

// Runs work(0) to work(parts - 1) on the processor's cores (the calling thread among them) and
// returns when every part is done. The threads are made once and wait between runs, so that a
// search of a few milliseconds can use them too.
void runParallel(int parts, const std::function<void(int)> &work);

} // namespace guestregister
