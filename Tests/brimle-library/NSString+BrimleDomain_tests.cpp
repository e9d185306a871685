#include "brimle/NSString+BrimleDomain.h"

#include "TextReference.h"
#include "TextRows.h"

#include "Tests/Support/RandomText.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace brimle {
namespace {

using testing_support::RandomText;
using testing_support::shown;

TEST(NSStringBrimleDomain, TheTableIsFrozen) {
    ASSERT_EQ(TLDs.size(), 877u);
    std::uint64_t sum = 0xcbf29ce484222325; // FNV-1a of the entries joined with line feeds
    std::size_t threeLabels = 0;
    for (std::size_t i = 0; i < TLDs.size(); ++i) {
        for (const char c : (i > 0 ? "\n" : "") + std::string(TLDs[i]))
            sum = (sum ^ static_cast<unsigned char>(c)) * 0x100000001b3;
        EXPECT_EQ(TLDs[i][0], '.');
        threeLabels += std::count(TLDs[i].begin(), TLDs[i].end(), '.') == 3 ? 1u : 0u;
    }
    EXPECT_EQ(sum, 0xe135c9edbef7fddcu);
    EXPECT_EQ(threeLabels, 4u);
    const auto holds = [](std::string_view entry) { return std::find(TLDs.begin(), TLDs.end(), entry) != TLDs.end(); };
    EXPECT_TRUE(holds(".gove.tw"));
    EXPECT_FALSE(holds(".gov.tw"));
    EXPECT_TRUE(holds(".co.yu"));
    EXPECT_FALSE(holds(".co.ke"));
}

TEST(NSStringBrimleDomain, RegistrableDomain) {
    const TextRow rows[] = {
        {u"", u""},
        {u"http://", u""},
        {u"http:///x", u""},
        {u"http://?x", u""},
        {u"https://login.shop.example.co.uk:8443/a?b=c", u"example.co.uk"},
        {u"mail.example.com.au", u"example.com.au"},
        {u"http://192.168.0.10/x", u"192.168.0.10"},
        {u"1.2.3.4", u"1.2.3.4"},
        {u"....", u"...."},
        {u"1.2.3.4.example.com", u"example.com"},
        {u"http://user:password@example.org/", u"user"},
        {u"login.example.com", u"example.com"},
        {u"Login.EXAMPLE.Co.Uk", u"example.co.uk"},
        {u"a.b.c.d", u"c.d"},
        {u"localhost", u"localhost"},
        {u"x", u"x"},
        {u"example.com.", u"example.com."},
        {u"example.co.uk.", u"co.uk."},
        {u"co.uk", u"co.uk"},
        {u"x.co.uk", u"x.co.uk"},
        {u".co.uk", u"co.uk"},
        {u"..co.uk", u".co.uk"},
        {u".com", u".com"},
        {u"a..com", u".com"},
        {u"x.", u"x."},
        // The first entry that matches decides, and it has two labels.
        {u"login.foo.demon.co.uk", u"demon.co.uk"},
        {u"login.x.esc.edu.ar", u"esc.edu.ar"},
        {u"x.lkd.co.im", u"lkd.co.im"},
        {u"x.plc.co.im", u"plc.co.im"},
        // The table is what it was: a suffix that it does not have is a name like any other.
        {u"www.example.gov.tw", u"gov.tw"},
        {u"www.example.gove.tw", u"example.gove.tw"},
        {u"www.example.co.ke", u"co.ke"},
        {u"www.example.co.yu", u"example.co.yu"},
        {u"login.e164.arpa", u"login.e164.arpa"},
        {u"a.b.chirurgiens-dentistes.fr", u"b.chirurgiens-dentistes.fr"},
        // School districts: three bytes between ".k12" and ".us", whatever they are.
        {u"login.hills.k12.ca.us", u"hills.k12.ca.us"},
        {u"hills.k12.ca.us", u"hills.k12.ca.us"},
        {u"x.k12.ca.us", u"x.k12.ca.us"},
        {u"y.x.k12Zab.us", u"x.k12zab.us"},
        {u".k12.ca.us", u"ca.us"},
        {u"a.k12.ca.us.", u"ca.us."},
        {u"y.x.k12abcd.us", u"k12abcd.us"},
        {u"y.x.k12ab.us", u"k12ab.us"},
        {u"..k12.ca.us", u".k12.ca.us"},
        {u"y.x.k12\u20AC.us", u"x.k12\u20AC.us"},
        {u"y.x.k12\u00E9a.us", u"x.k12\u00E9a.us"},
        {u"y.x.k12\u00E9.us", u"k12\u00E9.us"},
        {u"y.x.k12\u00E9\u00E9.us", u"k12\u00E9\u00E9.us"},
        {u"y.x.k12\U0001F600.us", u"k12\U0001F600.us"},
        // Bytes, not letters, are compared; the host is in lower case by then.
        {u"M\u00DCNCHEN.CO.UK", u"m\u00FCnchen.co.uk"},
        {u"a.b.co.u\u212A", u"b.co.uk"}, // the Kelvin sign is a K
        {u"a.b.co\uFF0Euk", u"b.co\uFF0Euk"},
    };
    expectRows(rows, br_stringByExtracting2ndTLD, reference::secondLevelDomain);
    const String lone = String(u"y.x.k12") + char16_t(0xD800) + u".us"; // counts three bytes
    EXPECT_EQ(br_stringByExtracting2ndTLD(lone), lone.substr(2));
}

TEST(NSStringBrimleDomain, EqualsTheLinearPass) {
    RandomText random{u"a",      u"www", u".",      u".",          u".",       u".co", u".uk",     u".k12", u".us",
                      u"k12",    u".ca", u"com",    u".edu.ar",    u".esc",    u"1",   u"example", u".com", u"\u00E9",
                      u"\u20AC", u"A",   u"\xD800", u"\U0001F600", u"http://", u":",   u"/",       u"?"};
    for (int i = 0; i < 40000; ++i) {
        const String text = random.next(9);
        ASSERT_EQ(br_stringByExtracting2ndTLD(text), reference::secondLevelDomain(text)) << shown(text);
    }
}

TEST(NSStringBrimleDomain, EqualsTheLinearPassOnGeneratedHosts) {
    RandomText random{u"www", u"shop", u"my-bank", u"a", u"k12", u"co", u"uk", u"com", u"x1"};
    std::size_t longerThanTwoLabels = 0;
    for (std::size_t i = 0; i < 4000; ++i) {
        // Below each entry in turn, beside it, and itself.
        const String entry = reference::wide(TLDs[i % TLDs.size()]);
        String host;
        for (std::size_t labels = random.below(4); labels > 0; --labels)
            host += random.next(1) + (random.below(8) == 0 ? u"" : u".");
        host += random.below(3) == 0 ? entry.substr(1) : entry;
        const String text = random.below(2) == 0 ? u"https://" + host + u":443/x.y" : host;
        const String domain = br_stringByExtracting2ndTLD(text);
        ASSERT_EQ(domain, reference::secondLevelDomain(text)) << shown(text);
        longerThanTwoLabels += std::count(domain.begin(), domain.end(), u'.') >= 2 ? 1u : 0u;
        EXPECT_TRUE(host.ends_with(domain)) << shown(text);
    }
    EXPECT_GT(longerThanTwoLabels, 1000u); // the table had its say
}

TEST(NSStringBrimleDomain, Numbers) {
    for (const StringView yes : {u"", u".", u"....", u"1..2", u"192.168.0.10", u"999"})
        EXPECT_TRUE(br_isIPAddress(yes)) << shown(yes);
    for (const StringView no : {u" ", u"1.2.3.4 ", u"::1", u"a", u"1,2", u"-1", u"1/2", u"\uFF11", u"\u0661"})
        EXPECT_FALSE(br_isIPAddress(no)) << shown(no);
    EXPECT_FALSE(br_isIPAddress(StringView(u"1\0", 2)));
    EXPECT_TRUE(br_isIPAddress(String(1 << 20, u'.')));
}

TEST(NSStringBrimleDomain, HostAndPort) {
    const TextRow rows[] = {
        {u"http://example.org:8080/a", u"example.org:8080"},
        {u"http://example.org/a", u"example.org:(null)"},
        {u"https://Example.ORG", u"Example.ORG:(null)"},
        {u"http://u:p@h:1/", u"h:1"},
        {u"http://h:/", u"h:(null)"},
        {u"http://h:080/", u"h:80"},
        {u"http://[::1]:443/", u"::1:443"},
        {u"example.org/a", u"(null):(null)"},
        {u"mailto:a@example.org", u"(null):(null)"},
        {u"http://a b/", u"(null):(null)"},
        {u"", u"(null):(null)"},
        {u"http://:80/", u"(null):80"},
        {u"//h:8/", u"h:8"},
    };
    expectRows(rows, br_stringByExtractingHostAndPort);
}

TEST(NSStringBrimleDomain, LoginTitles) {
    const TextRow rows[] = {
        {u"https://login.example.co.uk/", u"Example"},
        {u"http://my-bank.com", u"My-Bank"},
        {u"http://10.0.0.1/", u"10"},
        {u"localhost", u"Localhost"},
        {u"WWW.IBM.COM", u"Ibm"},
        {u"3com.com", u"3Com"},
        {u"x.m\u00FCnchen.de", u"M\u00FCnchen"},
        {u"\u01C6abc.com", u"\u01C5abc"},
        {u"", u""},
        {u"http://.com", u""},
        {u"a_b.com", u"A_B"},
    };
    expectRows(rows, br_urlAsLoginTitle);
}

TEST(NSStringBrimleDomain, AnyThread) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    threads.reserve(4);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&wrong] {
            for (int k = 0; k < 2000; ++k)
                wrong +=
                    br_urlAsLoginTitle(u"https://www.my-bank.co.uk/") == u"My-Bank" && br_isIPAddress(u"1") ? 0 : 1;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace brimle
