/*
 * Feeds hand-built Firebird service answers to ParseServiceUsers and checks which users it reports
 * and how it judges the buffer. The helpers stack up: tagged fields form a user, users form an
 * answer with a header and an end mark, and the test then damages some of these answers. In each
 * case exactly one of complete, truncated and malformed is expected.
 */
#include "db/ServiceUsers.h"

#include <gtest/gtest.h>
#include <ibase.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the tag, a two-byte length with the low byte first, and the text without a terminator:
// "SHOP1" gets the length bytes 5 and 0.
void putString(Bytes& b, unsigned char tag, const char* s)
{
    const size_t n = std::strlen(s);
    b.push_back(tag);
    b.push_back(static_cast<unsigned char>(n & 0xFF));
    b.push_back(static_cast<unsigned char>(n >> 8));
    b.insert(b.end(), s, s + n);
}

// Integers carry no length, just the tag and four bytes, lowest first, so a reader must know from
// the tag how far to go.
void putInt(Bytes& b, unsigned char tag, unsigned v)
{
    b.push_back(tag);
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

// One user as the service describes it.
Bytes user(const char* name)
{
    Bytes b;
    putString(b, isc_spb_sec_username, name);
    putString(b, isc_spb_sec_firstname, "Иван");
    // Empty text still takes three bytes, the tag and a zero length.
    putString(b, isc_spb_sec_lastname, "");
    putInt(b, isc_spb_sec_userid, 0);
    putInt(b, isc_spb_sec_groupid, 0);
    putInt(b, isc_spb_sec_admin, 0);
    return b;
}

// The length in b[1] and b[2] covers the user blocks alone, not the three header bytes or the end
// mark, and has room for 65535 at most.
Bytes answer(const std::vector<Bytes>& users, bool end = true)
{
    Bytes data;
    for (const auto& u : users) data.insert(data.end(), u.begin(), u.end());
    Bytes b(3 + data.size());
    b[0] = isc_info_svc_get_users;
    b[1] = static_cast<unsigned char>(data.size() & 0xFF);
    b[2] = static_cast<unsigned char>(data.size() >> 8);
    std::copy(data.begin(), data.end(), b.begin() + 3);
    if (end) b.push_back(isc_info_end);
    return b;
}

TEST(ServiceUsers, OnlyWholeUserNamesOfWhatTheServiceWroteCount)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* user;
        bool found, complete, truncated, malformed;
    };
    Bytes garbageAfterEnd = answer({user("OTHER")});
    const char tail[] = "\x07\x05\x00SHOP1";   // a stale user name behind the end mark
    // sizeof minus one copies all eight bytes and drops the terminator; strlen would stop at the
    // embedded zero.
    garbageAfterEnd.insert(garbageAfterEnd.end(), tail, tail + sizeof tail - 1);
    Bytes cut = answer({user("SHOP1")});
    // Removes the end mark and nine bytes of the last user. The name itself is still in the
    // buffer, yet it must not count, because the stated length runs past the end.
    cut.resize(cut.size() - 10);
    Bytes longName = answer({user("SHOP1X")});
    Bytes badTag = answer({user("A")});
    // Index 3 is the first tag after the three-byte header.
    badTag[3] = 0x7F;
    Bytes lyingLength = answer({});
    // The outer length of 4 is correct, while the name inside claims 255 bytes and has one.
    lyingLength.insert(lyingLength.end() - 1, {isc_spb_sec_username, 0xFF, 0x00, 'S'});
    lyingLength[1] = 4;
    const Case cases[] = {
        {"present", answer({user("SHOP1")}), "SHOP1", true, true, false, false},
        {"lower-case name asked", answer({user("SHOP1")}), "shop1", true, true, false, false},
        {"among several", answer({user("SYSDBA"), user("SHOP1"), user("X")}), "Shop1", true, true, false, false},
        {"no users", answer({}), "SHOP1", false, true, false, false},
        {"prefix of a longer name", longName, "SHOP1", false, true, false, false},
        {"longer than the name", answer({user("SHOP")}), "SHOP1", false, true, false, false},
        {"bytes after the end mark", garbageAfterEnd, "SHOP1", false, true, false, false},
        {"truncated by the service", Bytes{isc_info_truncated}, "SHOP1", false, false, true, false},
        {"block longer than the buffer", cut, "SHOP1", false, false, true, false},
        {"no end mark", answer({user("SHOP1")}, false), "SHOP1", true, false, true, false},
        {"unknown item", badTag, "A", false, false, false, true},
        {"name longer than its block", lyingLength, "S", false, false, false, true},
        {"empty buffer", Bytes{}, "SHOP1", false, false, true, false},
        {"zeroed buffer", Bytes(64, 0), "SHOP1", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TServiceUsersAnswer a = ParseServiceUsers(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(a.Contains(QString::fromUtf8(c.user)), c.found);
        EXPECT_EQ(a.complete, c.complete);
        EXPECT_EQ(a.truncated, c.truncated);
        EXPECT_EQ(a.malformed, c.malformed);
    }
}

} // namespace
