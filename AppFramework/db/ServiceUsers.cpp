/*
 * Decodes the raw reply of Firebird's services API to a user listing into names plus a flag for
 * how the reading ended. A cursor walks over blocks that open with a 2-byte length, then over the
 * clumplets inside, and checks each length against the bytes left before it moves on. Names read
 * before a stop stay in the answer, so a caller must look at complete before it takes a missing
 * name as absent.
 */
#include "ServiceUsers.h"

#include <ibase.h>

namespace {

unsigned le16(const unsigned char* p)
{
    return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

} // namespace

bool TServiceUsersAnswer::Contains(const QString& user) const
{
    for (const QString& n : names)
        if (n.compare(user, Qt::CaseInsensitive) == 0) return true;
    return false;
}

TServiceUsersAnswer ParseServiceUsers(const unsigned char* buf, size_t len)
{
    TServiceUsersAnswer a;
    size_t p = 0;
    while (p < len) {
        const unsigned char tag = buf[p++];
        if (tag == isc_info_end) {
            a.complete = true;
            return a;
        }
        if (tag == isc_info_truncated || tag == isc_info_data_not_ready) {
            a.truncated = true;
            return a;
        }
        if (tag != isc_info_svc_get_users) {
            a.malformed = true;
            return a;
        }
        // Written as len - p because p never passes len here, so the unsigned difference cannot
        // wrap.
        if (len - p < 2) {
            a.truncated = true;
            return a;
        }
        const size_t blockLen = le16(buf + p);
        p += 2;
        if (blockLen > len - p) {
            a.truncated = true;
            return a;
        }
        const size_t end = p + blockLen;
        while (p < end) {
            const unsigned char item = buf[p++];
            switch (item) {
            case isc_spb_sec_username:
            case isc_spb_sec_password:
            case isc_spb_sec_groupname:
            case isc_spb_sec_firstname:
            case isc_spb_sec_middlename:
            case isc_spb_sec_lastname: {
                if (end - p < 2) {
                    a.malformed = true;
                    return a;
                }
                const size_t n = le16(buf + p);
                p += 2;
                // The block itself fits the buffer, so a name longer than the rest of its block
                // contradicts the block length: malformed, not truncated.
                if (n > end - p) {
                    a.malformed = true;
                    return a;
                }
                if (item == isc_spb_sec_username)
                    a.names << QString::fromUtf8(reinterpret_cast<const char*>(buf + p), qsizetype(n));
                p += n;
                break;
            }
            case isc_spb_sec_userid:
            case isc_spb_sec_groupid:
            case isc_spb_sec_admin:
                if (end - p < 4) {
                    a.malformed = true;
                    return a;
                }
                p += 4;
                break;
            default:
                a.malformed = true;
                return a;
            }
        }
    }
    a.truncated = true;   // the buffer ended without isc_info_end
    return a;
}
