// Result codes of joining: the web service's codes and the library's failure codes as results,
// and the message of every result.

#include "session/telarixclient.h"

#include <gtest/gtest.h>

namespace {

// One row pairs a result with the codes expected to give it and with its exact message. The
// message is checked even when both codes are absent, so results such as 901 are covered without a
// mapping.
struct ResultRow
{
    int serviceCode;  // INT_MIN: no service code gives this result
    int libraryCode;  // INT_MIN: no library code gives it
    int result;
    const char* message;
};

// Zero could not mark an absent code, because 0 is a real input on both sides: service code 0
// gives result 0, while library code 0 gives 900.
constexpr int kNone = INT_MIN;

// Several codes may share a result: 802 comes from service code 414 and from library code 102.
// Codes without a result of their own fall to 900, checked with 412 and 999 for the service and
// with 0, 99, 111 and 150 for the library. The rows 123 and 708 show that an unknown result puts
// its own number into the text.
const ResultRow kRows[] = {
    {0, kNone, 0, ""},
    {-1, kNone, 700, "Data Call Timeout.\nPlease try again."},
    {100, kNone, 701, "Invalid Access Code."},
    {101, kNone, 702, "KN4 not logged in."},
    {102, kNone, 703, "KN4 already logged in from another location."},
    {103, kNone, 704, "KN4 already logged in from same location."},
    {403, kNone, 705, "Invalid Account."},
    {410, kNone, 706, "Data Server Connection Error.\nPlease try again."},
    {411, kNone, 707, "Access Denied to Session (Invalid One-Time-Password).\nPlease try again."},
    {413, kNone, 709, "Too Many Concurrent Sessions.\nPlease try again later or Upgrade your Account."},
    {kNone, kNone, 710, "Invalid Session."},
    {415, kNone, 711, "File not found or you are not the owner of file."},
    {416, kNone, 712, "Data Service Parameter Error.  Please Update your Software."},
    {417, kNone, 713, "Access not allowed outside scheduled times."},
    {kNone, 100, 800, "DNS Address Resolution Error."},
    {kNone, 101, 801, "Data Call Rejected."},
    {414, 102, 802, "Invalid Data Session."},
    {kNone, 103, 803, "Data Server Full."},
    {kNone, 104, 804, "Data Session Full."},
    {kNone, 105, 805, "Data Session Locked."},
    {kNone, 106, 806, "Password Required."},
    {kNone, 107, 807, "Invalid Password."},
    {kNone, 108, 808, "Unreachable Top Provider."},
    {kNone, 109, 809, "Invalid Certificate."},
    {kNone, 110, 810, "Missing SSL Library."},
    {kNone, 200, 811, "Data Call Error.\nPlease try again."},
    {412, 150, 900, "Unknown Error (900).\nPlease try again."},
    {999, 99, 900, "Unknown Error (900).\nPlease try again."},
    {kNone, 0, 900, "Unknown Error (900).\nPlease try again."},
    {kNone, 111, 900, "Unknown Error (900).\nPlease try again."},
    {kNone, kNone, 901, "Software Update Required."},
    {kNone, kNone, 123, "Unknown Error (123).\nPlease try again."},
    {kNone, kNone, 708, "Unknown Error (708).\nPlease try again."},
};

TEST(SessionResults, MappingsAndMessagesAsOneTable)
{
    for (const ResultRow& row : kRows) {
        // The expectations below do not stop the loop, so the trace is what tells which result a
        // failure belongs to.
        SCOPED_TRACE(row.result);
        EXPECT_EQ(TelarixClient::ResultText(EKn4Result(row.result)), QString::fromUtf8(row.message));
        // Without this check INT_MIN itself would be passed to the mapping as if it were a service
        // code.
        if (row.serviceCode != kNone)
            EXPECT_EQ(Orv::ToSessionResponse(Orv::EOrvRsp(row.serviceCode)), row.result);
        if (row.libraryCode != kNone)
            EXPECT_EQ(int(TelarixClient::MapDataServerStatus(row.libraryCode)), row.result);
    }
    // No service code gives 710.
    for (int code = -5; code < 1000; ++code)
        EXPECT_NE(Orv::ToSessionResponse(Orv::EOrvRsp(code)), 710) << code;
}

} // namespace
