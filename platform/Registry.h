#pragma once

#include <QString>
#include <QVariant>
#include <cstdint>

namespace platform {

// Root key handles as the station's callers pass them.
enum class RegistryRoot : std::uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
};

// A file-backed stand-in for the registry: one INI-style file under the root folder
// (tarveloRoot()/registry.ini), a section per root and key path, a line per value with its type.
// Writers create the path when missing; they return false only when the file cannot be written.
// A string value of the current user's Run key is also mirrored as a desktop autostart entry
// (platform/Autostart.h); false too when that entry cannot be written.
bool registryWriteString(RegistryRoot root, const QString &keyPath, const QString &name,
                         const QString &text);
bool registryWriteDword(RegistryRoot root, const QString &keyPath, const QString &name,
                        std::uint32_t value);

// The value (QString for REG_SZ, quint32 for REG_DWORD), or an invalid QVariant when missing.
QVariant registryRead(RegistryRoot root, const QString &keyPath, const QString &name);

} // namespace platform
