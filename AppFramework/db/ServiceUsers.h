#pragma once
#include <QStringList>
#include <cstddef>

// The answer of the services API to isc_info_svc_get_users, read only as far
// as the service wrote it: isc_info_svc_get_users, a 2-byte little-endian
// length, then clumplets (names with a 2-byte length, ids and the admin flag
// with 4 bytes), and isc_info_end at the close.
struct TServiceUsersAnswer {
    QStringList names;        // isc_spb_sec_username values, in order
    bool complete = false;    // isc_info_end was reached
    bool truncated = false;   // the buffer was too small (isc_info_truncated, or a length past its end)
    bool malformed = false;   // a tag or length that makes no sense; the rest is not read

    // Firebird keeps user names upper-cased; a name matches whatever its case.
    bool Contains(const QString& user) const;
};

TServiceUsersAnswer ParseServiceUsers(const unsigned char* buf, size_t len);
