// Tests of the host name and address helpers, descriptor sets and host access rules.
#include "sSocketSupport.h"
#include "sSocketAccess.h"

#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <netdb.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "BList.h"
#include "PythonOracle.h"
#include "ReturnedText.h"
#include "sSocket.h"

// The link wraps getnameinfo (see CMakeLists.txt), so every reverse lookup of this program
// passes here and a test can count them.
namespace {
// The count runs on through the whole program, so a test compares the values before and after its
// own calls.
std::atomic<int> reverseLookups{0};
}

// The linker's wrap option binds this name to the library function, which lets the wrapper below
// pass calls on without calling itself.
extern "C" int __real_getnameinfo(const sockaddr* address, socklen_t addressLength, char* host,
                                  socklen_t hostLength, char* service, socklen_t serviceLength,
                                  int flags);

extern "C" int __wrap_getnameinfo(const sockaddr* address, socklen_t addressLength, char* host,
                                  socklen_t hostLength, char* service, socklen_t serviceLength,
                                  int flags) {
    // Counted before the call, so a lookup that fails counts too.
    reverseLookups++;
    return __real_getnameinfo(address, addressLength, host, hostLength, service, serviceLength,
                              flags);
}

namespace {

constexpr uint32 loopback = 0x7f000001;
// From the documentation range: no host has it, so its reverse lookup fails.
constexpr uint32 unnamedAddress = 0xc0000201;

using testing_support::take;

// The highest byte is written first: 3232235777 is 0xc0a80101, which gives 192, 168, 1 and 1.
TEST(sSocketSupportTest, TranslateToIPAddressWritesDottedQuadMostSignificantFirst) {
    const struct {
        uint32 number;
        const char* text;
    } cases[] = {{3232235777u, "192.168.1.1"},     {0, "0.0.0.0"},
                 {0xffffffffu, "255.255.255.255"}, {loopback, "127.0.0.1"},
                 {167772161u, "10.0.0.1"},         {0x01020304u, "1.2.3.4"}};
    for (const auto& testCase : cases)
        EXPECT_EQ(take(sSocketSupport::translateToIPAddress(testCase.number)), testCase.text);
}

TEST(sSocketSupportTest, TranslateToIPNumberParsesDottedQuads) {
    const struct {
        const char* text;
        uint32 number;
    } cases[] = {{"10.0.0.1", 167772161u},
                 {"192.168.1.1", 3232235777u},
                 {"0.0.0.0", 0},
                 {"255.255.255.255", 0xffffffffu},
                 {"1.2.3.4", 0x01020304u},
                 {"010.001.0.9", 0x0a010009u},
                 {"0.0.0.255", 0x000000ffu}};
    for (const auto& testCase : cases) {
        uint32 number = 12345;
        EXPECT_TRUE(sSocketSupport::translateToIPNumber(testCase.text, &number)) << testCase.text;
        EXPECT_EQ(number, testCase.number) << testCase.text;
    }
}

TEST(sSocketSupportTest, TranslateToIPNumberRefusesAnythingButFourDecimalParts) {
    // A part may have at most three digits, so "1.2.3.0004" is refused although its value is 4.
    // Signs, blanks, empty parts and trailing characters are refused as well.
    const char* cases[] = {"",          "1.2.3",    "256.1.1.1", "a.b.c.d",
                           "1.2.3.4.5", "1.2.3.",   "1..2.3",    "...",
                           ".1.2.3",    "1.2.3.4.", "-1.2.3.4",  "1.2.3.4x",
                           "1x.2.3.4",  " 1.2.3.4", "1.2.3.256", "1.2.3.0004"};
    for (const char* text : cases) {
        uint32 number = 12345;
        EXPECT_FALSE(sSocketSupport::translateToIPNumber(text, &number)) << '"' << text << '"';
        // A refused text must leave the caller's number as it was.
        EXPECT_EQ(number, 12345u) << text;
    }
    uint32 number = 12345;
    EXPECT_FALSE(sSocketSupport::translateToIPNumber(nullptr, &number));
}

TEST(sSocketSupportTest, LookupIPNumberResolvesNumbersAndNamesAndFailsOnUnknownNames) {
    uint32 number = 0;
    EXPECT_TRUE(sSocketSupport::lookupIPNumber("127.0.0.1", &number));
    EXPECT_EQ(number, loopback);
    number = 0;
    EXPECT_TRUE(sSocketSupport::lookupIPNumber("localhost", &number));
    EXPECT_EQ(number >> 24, 127u);
    number = 99;
    EXPECT_FALSE(sSocketSupport::lookupIPNumber("no.such.host.invalid", &number));
    EXPECT_FALSE(sSocketSupport::lookupIPNumber("", &number));
    EXPECT_FALSE(sSocketSupport::lookupIPNumber(nullptr, &number));
    // None of the three failed lookups above may touch the number.
    EXPECT_EQ(number, 99u);
}

TEST(sSocketSupportTest, LookupAddressFallsBackToDottedText) {
    char* name = sSocketSupport::lookupDomainName(unnamedAddress);
    EXPECT_EQ(name, nullptr);
    // Deleting null does nothing, so this also fits the expected result and frees the text if a
    // name turns up after all.
    delete[] name;
    EXPECT_EQ(take(sSocketSupport::lookupAddress(unnamedAddress)), "192.0.2.1");

    // Whether the loopback address has a name depends on the system, so the expected text is
    // worked out from the direct lookup.
    char* loopbackName = sSocketSupport::lookupDomainName(loopback);
    std::string expected = loopbackName != nullptr ? loopbackName : "127.0.0.1";
    delete[] loopbackName;
    EXPECT_EQ(take(sSocketSupport::lookupAddress(loopback)), expected);
}

TEST(sSocketSupportTest, LocalDomainNameIsTheCanonicalHostName) {
    bool ok = false;
    // Python asks the same system resolver on its own: the canonical name of the host, or the
    // plain host name when the lookup fails or gives nothing.
    std::string expected = testing_support::runPython(
        "import socket\n"
        "name = socket.gethostname()\n"
        "try:\n"
        "    canonical = socket.getaddrinfo(name, None, 0, socket.SOCK_STREAM, 0,\n"
        "                                   socket.AI_CANONNAME)[0][3]\n"
        "except OSError:\n"
        "    canonical = ''\n"
        "print(canonical or name, end='')\n",
        "", ok);
    ASSERT_TRUE(ok);
    // The second argument is the text used when the getter returns null, so that a null fails the
    // comparison below.
    std::string name = take(sSocketSupport::getLocalDomainName(), "<null>");
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(name, expected);
    EXPECT_EQ(take(sSocketSupport::getLocalAddress()), expected);
}

TEST(sSocketSupportTest, LocalIPAddressMatchesLocalIPNumber) {
    uint32 number = 0;
    // A system may be unable to resolve its own address. The text getter must then fail along with
    // the number getter.
    if (!sSocketSupport::getLocalIPNumber(&number)) {
        EXPECT_EQ(sSocketSupport::getLocalIPAddress(), nullptr);
        return;
    }
    char* expected = sSocketSupport::translateToIPAddress(number);
    EXPECT_EQ(take(sSocketSupport::getLocalIPAddress()), expected);
    delete[] expected;
}

// An access list handed out in order by the virtual getter.
class RuleList : public sSocketSupport {
public:
    // The arguments of one sSocketAccess, kept in a plain form so that the case tables can list
    // them.
    struct Rule {
        sSocketAccess::AccessType type;
        const char* mask;
        bool numeric;
    };
    explicit RuleList(const std::vector<Rule>& rules) {
        // The parameter hides the member of the same name, hence this-> below. The order of the
        // vector is kept, as it decides the verdict.
        for (const Rule& rule : rules)
            this->rules.push_back(
                std::make_unique<sSocketAccess>(rule.type, rule.mask, rule.numeric));
    }
    sSocketAccess* getSocketAccess(uint32 index) const override {
        // An index past the last rule gives null, as the base class does for index 0. The list
        // keeps ownership of the rule it hands out.
        return index < rules.size() ? rules[index].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<sSocketAccess>> rules;
};

// A text that does not parse marks the test as failed but still returns 0, so the caller goes on.
uint32 number(const char* text) {
    uint32 value = 0;
    EXPECT_TRUE(sSocketSupport::translateToIPNumber(text, &value)) << text;
    return value;
}

TEST(sSocketAccessListTest, LastRuleThatSpeaksDecidesAndSilenceAllows) {
    using A = sSocketAccess;
    const struct {
        const char* name;
        std::vector<RuleList::Rule> rules;
        const char* peer;
        bool allowed;
    } cases[] = {
        {"NoRules", {}, "192.168.1.1", true},
        {"DenyAllThenAllowTen",
         {{A::Deny, "*", false}, {A::Allow, "10.*", false}},
         "10.1.2.3",
         true},
        {"DenyAllThenAllowTenOther",
         {{A::Deny, "*", false}, {A::Allow, "10.*", false}},
         "192.168.1.1",
         false},
        {"AllowTenThenDenyAll",
         {{A::Allow, "10.*", false}, {A::Deny, "*", false}},
         "10.1.2.3",
         false},
        {"AllowTenThenDenyAllOther",
         {{A::Allow, "10.*", false}, {A::Deny, "*", false}},
         "192.168.1.1",
         false},
        {"DenyOneOther", {{A::Deny, "192.168.*", false}}, "10.0.0.1", true},
        {"DenyOne", {{A::Deny, "192.168.*", false}}, "192.168.7.7", false},
        {"AllowOnlyDoesNotDenyOthers", {{A::Allow, "10.*", false}}, "192.168.1.1", true},
        {"NumericAllowInsideMask",
         {{A::Deny, "*", false}, {A::Allow, "0.0.0.255", true}},
         "0.0.0.7",
         true},
        {"NumericAllowOutsideMask",
         {{A::Deny, "*", false}, {A::Allow, "0.0.0.255", true}},
         "10.0.0.7",
         false},
        {"NumericDenyInsideMask", {{A::Deny, "0.0.255.255", true}}, "0.0.1.2", false},
        {"NumericDenyOutsideMask", {{A::Deny, "0.0.255.255", true}}, "10.0.1.2", true},
        {"UnparsableNumericMaskIsZero", {{A::Deny, "nonsense", true}}, "0.0.0.0", false},
        {"UnparsableNumericMaskIsZeroOther", {{A::Deny, "nonsense", true}}, "0.0.0.1", true},
        {"WildcardInsidePattern",
         {{A::Deny, "*", false}, {A::Allow, "10.*.3", false}},
         "10.9.9.3",
         true},
        {"LaterDenyOverridesEarlierAllow",
         {{A::Allow, "*", false}, {A::Deny, "10.0.*", false}},
         "10.0.0.1",
         false},
        {"LaterAllowOverridesEarlierDeny",
         {{A::Deny, "10.0.*", false}, {A::Allow, "10.0.0.1", false}},
         "10.0.0.1",
         true},
    };
    for (const auto& testCase : cases) {
        RuleList list(testCase.rules);
        // Passing false forbids reverse lookups, so text rules see the dotted address alone and
        // the results do not depend on name service.
        EXPECT_EQ(list.isConnectionAllowed(number(testCase.peer), false), testCase.allowed)
            << testCase.name;
    }
}

// A failed lookup counts against the peer: a deny rule by name then matches and an allow rule by
// name does not. After an allow by "192.0.2.*" a deny for "*.example.org" therefore still turns
// the verdict to no.
TEST(sSocketAccessListTest, LookupListDecidesOnTheDottedTextOrTheName) {
    using A = sSocketAccess;
    // The peer has no name, so a rule that asks for one sees a failed lookup.
    const struct {
        const char* name;
        std::vector<RuleList::Rule> rules;
        bool allowed;
    } cases[] = {
        {"DenyByNameWithoutANameShutsOut", {{A::Deny, "*.example.org", false}}, false},
        {"AllowByNameWithoutANameIsSilent", {{A::Allow, "*.example.org", false}}, true},
        {"AllowByDottedTextLetsIn", {{A::Deny, "*", false}, {A::Allow, "192.0.2.*", false}}, true},
        {"DenyByNameAfterAllowByDottedTextShutsOut",
         {{A::Allow, "192.0.2.*", false}, {A::Deny, "*.example.org", false}},
         false},
        {"EveryRuleAskingForTheNameSeesTheSameFailure",
         {{A::Deny, "*.example.org", false},
          {A::Allow, "*.example.org", false},
          {A::Deny, "*.example.net", false}},
         false},
        {"AllowWithoutMaskIsSilent", {{A::Allow, nullptr, false}}, true},
    };
    for (const auto& testCase : cases) {
        RuleList list(testCase.rules);
        EXPECT_EQ(list.isConnectionAllowed(unnamedAddress, true), testCase.allowed)
            << testCase.name;
    }
}

TEST(sSocketAccessListTest, PeerIsLookedUpOnceAndOnlyWhenARuleNeedsItsName) {
    using A = sSocketAccess;
    const std::vector<RuleList::Rule> unmatched = {{A::Deny, "*.example.org", false},
                                                   {A::Allow, "*.example.net", false},
                                                   {A::Deny, "*.example.com", false}};
    // Expected lookups per list, not per rule: the list must share the result of its first lookup,
    // and a failed result is shared too.
    const struct {
        const char* name;
        std::vector<RuleList::Rule> rules;
        bool lookup;
        int lookups;
    } cases[] = {
        {"ThreeRulesAskingShareOneLookup", unmatched, true, 1},
        {"NoLookupWhenNotAllowedTo", unmatched, false, 0},
        {"NoLookupWhenTheDottedTextMatches",
         {{A::Allow, "192.0.2.*", false}, {A::Deny, "192.0.*", false}},
         true,
         0},
        {"NoLookupForNumericRulesOrRulesWithoutMask",
         {{A::Deny, "0.0.255.255", true}, {A::Allow, nullptr, false}, {A::Deny, nullptr, false}},
         true,
         0},
    };
    for (const auto& testCase : cases) {
        RuleList list(testCase.rules);
        // Taken anew for each case, because the counter is not reset.
        int before = reverseLookups;
        // The verdict is ignored here; the test before covers it.
        list.isConnectionAllowed(unnamedAddress, testCase.lookup);
        EXPECT_EQ(reverseLookups - before, testCase.lookups) << testCase.name;
    }

    // Asked one by one, each rule looks the peer up itself.
    int before = reverseLookups;
    // These temporary rules have no list to share a result through, so the same three masks cost
    // three lookups instead of one.
    for (const RuleList::Rule& rule : unmatched)
        sSocketAccess(rule.type, rule.mask, rule.numeric).connectionAllowed(unnamedAddress, true);
    EXPECT_EQ(reverseLookups - before, 3);
}

TEST(sSocketAccessListTest, BaseClassHasNoRulesAndAllowsEveryone) {
    // Without an override there is no rule to speak, and silence allows.
    sSocketSupport support;
    EXPECT_EQ(support.getSocketAccess(0), nullptr);
    EXPECT_TRUE(support.isConnectionAllowed(number("192.168.1.1"), false));
    EXPECT_TRUE(support.isConnectionAllowed(unnamedAddress, true));
}

TEST(sSocketAccessTest, RuleVerdicts) {
    using A = sSocketAccess;
    const struct {
        const char* name;
        A::AccessType type;
        const char* mask;
        bool numeric;
        const char* peer;
        bool match;
        bool allowed;
    } cases[] = {
        {"AllowPatternMatch", A::Allow, "10.*", false, "10.1.2.3", true, true},
        {"AllowPatternNoMatch", A::Allow, "10.*", false, "11.1.2.3", false, false},
        {"DenyPatternMatch", A::Deny, "10.*", false, "10.1.2.3", true, false},
        {"DenyPatternNoMatch", A::Deny, "10.*", false, "11.1.2.3", false, true},
        {"AllowWithoutMaskNeverMatches", A::Allow, nullptr, false, "10.1.2.3", false, false},
        {"DenyWithoutMaskAlwaysMatches", A::Deny, nullptr, false, "10.1.2.3", true, false},
        {"NumericAllowInside", A::Allow, "0.0.0.255", true, "0.0.0.7", false, true},
        {"NumericAllowOutside", A::Allow, "0.0.0.255", true, "10.0.0.7", false, false},
        {"NumericDenyInside", A::Deny, "0.0.0.255", true, "0.0.0.7", true, false},
        {"NumericDenyOutside", A::Deny, "0.0.0.255", true, "10.0.0.7", true, true},
    };
    for (const auto& testCase : cases) {
        A rule(testCase.type, testCase.mask, testCase.numeric);
        uint32 peer = number(testCase.peer);
        // A numeric rule keeps no text, so its host mask match is that of a rule without one.
        EXPECT_EQ(rule.matchesHostMask(peer, false), testCase.match) << testCase.name;
        // This goes by the number for a numeric rule, unlike the match above.
        EXPECT_EQ(rule.connectionAllowed(peer, false), testCase.allowed) << testCase.name;
    }
}

TEST(sSocketAccessTest, RuleOfNeitherTypeNeverAllows) {
    // A rule built without arguments is neither Allow nor Deny. It matches like a deny rule
    // without a mask and refuses whatever the match says.
    sSocketAccess empty;
    EXPECT_FALSE(empty.connectionAllowed(number("10.0.0.1"), false));
    EXPECT_TRUE(empty.matchesHostMask(number("10.0.0.1"), false));
    EXPECT_FALSE(empty.checkAccess(true));
    EXPECT_FALSE(empty.checkAccess(false));
}

TEST(sSocketAccessTest, CheckAccessMapsMatchToType) {
    sSocketAccess allow(sSocketAccess::Allow, "*", false);
    sSocketAccess deny(sSocketAccess::Deny, "*", false);
    // An allow rule passes the match on as its verdict, and a deny rule returns the opposite.
    EXPECT_TRUE(allow.checkAccess(true));
    EXPECT_FALSE(allow.checkAccess(false));
    EXPECT_FALSE(deny.checkAccess(true));
    EXPECT_TRUE(deny.checkAccess(false));
}

TEST(sSocketAccessTest, FailedReverseLookupMatchesDenyRulesOnly) {
    sSocketAccess deny(sSocketAccess::Deny, "*.example.org", false);
    sSocketAccess allow(sSocketAccess::Allow, "*.example.org", false);
    // An unresolved name cannot clear a peer, so the deny rule treats it as a match and the allow
    // rule does not.
    EXPECT_TRUE(deny.matchesHostMask(unnamedAddress, true));
    EXPECT_FALSE(allow.matchesHostMask(unnamedAddress, true));
    EXPECT_FALSE(deny.connectionAllowed(unnamedAddress, true));
    EXPECT_FALSE(allow.connectionAllowed(unnamedAddress, true));
}

TEST(sSocketAccessTest, LookupRuleMatchesHostNameOrDottedText) {
    sSocketAccess allowDotted(sSocketAccess::Allow, "192.0.2.*", false);
    // Permission to look up names must not stop the dotted text from being compared.
    EXPECT_TRUE(allowDotted.connectionAllowed(unnamedAddress, true));
    // The name comes from the system, so the rules below are built from whatever this system calls
    // the loopback address.
    char* name = sSocketSupport::lookupDomainName(loopback);
    if (name == nullptr)
        GTEST_SKIP() << "the loopback address has no name here";
    sSocketAccess allowName(sSocketAccess::Allow, name, false);
    sSocketAccess denyName(sSocketAccess::Deny, name, false);
    // The rules are used after this delete, so they must not depend on the caller's buffer.
    delete[] name;
    EXPECT_TRUE(allowName.matchesHostMask(loopback, true));
    EXPECT_TRUE(allowName.connectionAllowed(loopback, true));
    // Without a lookup the name is not known and neither rule matches: the allow rule refuses and
    // the deny rule lets in.
    EXPECT_FALSE(allowName.connectionAllowed(loopback, false));
    EXPECT_FALSE(denyName.connectionAllowed(loopback, true));
    EXPECT_TRUE(denyName.connectionAllowed(loopback, false));
}

TEST(sSocketFDSetTest, UnconnectedSocketsGiveZeroAndAnEmptySet) {
    sSocket first(0);
    sSocket second(0);
    BList list;
    list.AddItem(&first);
    list.AddItem(&second);
    fd_set set;
    // A bit set beforehand shows whether fillFDSet clears the set before it fills it.
    FD_SET(3, &set);
    // Sockets without a connection have no descriptor to add, and 0 is the count that select takes
    // for an empty set.
    EXPECT_EQ(sSocketSupport::fillFDSet(&set, &list), 0);
    for (int descriptor = 0; descriptor < FD_SETSIZE; descriptor++)
        ASSERT_FALSE(FD_ISSET(descriptor, &set)) << descriptor;
    BList empty;
    EXPECT_EQ(sSocketSupport::fillFDSet(&set, &empty), 0);
}

TEST(sSocketFDSetTest, ConnectedSocketsAreAddedAndHighestPlusOneReturned) {
    sSocket first(0);
    sSocket second(0);
    sSocket unconnected(0);
    // Port 0 lets the system choose a free port. Listening is enough to give the socket a
    // descriptor.
    ASSERT_TRUE(first.connectPassive(loopback, 0));
    ASSERT_TRUE(second.connectPassive(loopback, 0));
    BList list;
    // The later socket comes first in the list, so taking the last entry's descriptor instead of
    // the highest would probably fail.
    list.AddItem(&second);
    list.AddItem(&unconnected);
    list.AddItem(&first);
    fd_set set;
    int highest = std::max(first.getSocket(), second.getSocket());
    // select expects the highest descriptor plus one, not the number of sockets.
    EXPECT_EQ(sSocketSupport::fillFDSet(&set, &list), highest + 1);
    int members = 0;
    for (int descriptor = 0; descriptor < FD_SETSIZE; descriptor++)
        members += FD_ISSET(descriptor, &set) ? 1 : 0;
    // The unconnected socket in the middle of the list adds nothing and must not end the walk.
    EXPECT_EQ(members, 2);
    EXPECT_TRUE(FD_ISSET(first.getSocket(), &set));
    EXPECT_TRUE(FD_ISSET(second.getSocket(), &set));
}

TEST(sSocketFDSetTest, DescriptorsTheSetCannotHoldAreSkipped) {
    // Opened before the filler descriptors, so that it gets a number the set can hold.
    sSocket low(0);
    ASSERT_TRUE(low.connectPassive(loopback, 0));
    rlimit saved;
    getrlimit(RLIMIT_NOFILE, &saved);
    rlimit raised = saved;
    // The soft limit cannot go above the hard one. With a set size of 1024 this asks for 1324,
    // which leaves room above the 1074 fillers.
    raised.rlim_cur = std::min<rlim_t>(raised.rlim_max, FD_SETSIZE + 300);
    setrlimit(RLIMIT_NOFILE, &raised);
    std::vector<int> filler;
    for (int count = 0; count < FD_SETSIZE + 50; count++) {
        int descriptor = open("/dev/null", O_RDONLY);
        // Opening fails once the limit is reached. The size check below then turns the test into a
        // skip.
        if (descriptor < 0)
            break;
        filler.push_back(descriptor);
    }
    bool filled = filler.size() == FD_SETSIZE + 50;
    {
        // The inner block closes this socket before the descriptor limit is put back.
        sSocket high(0);
        // The tests run from left to right, so no connection is tried when the fillers fell short.
        if (filled && high.connectPassive(loopback, 0) && high.getSocket() >= FD_SETSIZE) {
            BList list;
            list.AddItem(&high);
            list.AddItem(&low);
            fd_set set;
            // Adding a descriptor of FD_SETSIZE or more would write outside the fd_set, so it must
            // count neither as a member nor towards the highest number.
            EXPECT_EQ(sSocketSupport::fillFDSet(&set, &list), low.getSocket() + 1);
            EXPECT_TRUE(FD_ISSET(low.getSocket(), &set));
        } else {
            filled = false;
        }
    }
    for (int descriptor : filler)
        close(descriptor);
    setrlimit(RLIMIT_NOFILE, &saved);
    // The skip leaves the test at once, so it comes after the fillers are closed and the limit is
    // restored.
    if (!filled)
        GTEST_SKIP() << "no descriptor above the set size could be opened";
}

} // namespace
