#pragma once

#include <csignal>

namespace platform {

// Under a file-size limit (RLIMIT_FSIZE) the system ends a program by SIGXFSZ at the first write
// past it, in the middle of its work and without a word. Ignored, that write fails with EFBIG
// instead, and every writer handles it as it handles a full disk: the old bytes stay, the
// temporary copy goes and the file is named. Called first thing in every program of the station:
// a program it starts begins with every signal at its default (startDetachedProcess), so each one
// sets this itself.
inline void failWritesPastTheFileSizeLimit()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace platform
