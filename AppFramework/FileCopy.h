#pragma once
#include <QString>

// Copies a file as cheaply as the file system allows: a reflink (the copy
// shares the blocks until either side changes), else the kernel's in-kernel
// copy, else plain reads and writes. The copy is written under a temporary
// name and renamed over dst only when complete. Returns false on failure
// (dst is then as it was).
bool CopyDatabaseFile(const QString& src, const QString& dst);

// Flushes a file's data to the disk.
bool SyncFile(const QString& path);
