#pragma once
// Cryptographic random bytes from the operating system (getrandom(2)). Used for file
// identifiers, initialisation vectors and the salts and keys of new encryption.
// Raises Exception (not EpdfError) when the system cannot deliver; any thread may call.

#include <QByteArray>
#include <cstdint>

// ACount new random bytes; 0 or less gives an empty array without asking the system.
QByteArray PdfRandomBytes(int32_t ACount);
