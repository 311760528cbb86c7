#pragma once

#include <cstdio>
#include <cstring>

// A "kB" line of /proc/self/status ("VmRSS", "VmHWM") in MiB; -1 where there is none.
inline double procStatusMiB(const char *key)
{
    double kib = -1;
    if (FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t length = std::strlen(key);
        while (std::fgets(line, sizeof line, status)) {
            if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
                if (std::sscanf(line + length + 1, "%lf", &kib) != 1)
                    kib = -1;
                break;
            }
        }
        std::fclose(status);
    }
    return kib < 0 ? -1 : kib / 1024.0;
}

// What this process holds in memory now.
inline double residentMiB()
{
    return procStatusMiB("VmRSS");
}

// The most this process has held in memory since it started or since resetPeakResident().
inline double peakResidentMiB()
{
    return procStatusMiB("VmHWM");
}

// Starts the peak over at what the process holds now.
inline bool resetPeakResident()
{
    FILE *refs = std::fopen("/proc/self/clear_refs", "w");
    if (!refs)
        return false;
    const bool written = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && written;
}
