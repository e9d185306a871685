// Touch icons from a real site at the scheme's own port, which is where they are asked for. Each run has a network of
// its own, in which that port is free and may be taken by anybody.
#include "AppKit/ImageDecoding.h"
#include "Harness.h"

#include <gtest/gtest.h>
#include <sstream>

namespace end_to_end {
namespace {

using testing_support::contentsOf;

constexpr const char* precomposed = "apple-touch-icon-precomposed.png";
constexpr const char* plain = "apple-touch-icon.png";

// Starts the site in the network that it finds, runs the helper and ends with the helper's status.
constexpr const char* runWithSite = R"(
set -eu
site=$1 folder=$2 requests=$3; shift 3
mkfifo "$folder/../life" "$folder/../ports"
"$site" --folder "$folder" --storable --port 80 --https "$folder/.." --https-port 443 --log "$requests" <"$folder/../life" >"$folder/../ports" &
exec 9>"$folder/../life"
read -r ports <"$folder/../ports"
case $ports in
*'"http": 80,'*'"https": 443'*) ;;
*) echo "the site has other ports: $ports" >&2; exit 9 ;;
esac
status=0
"$@" 9>&- || status=$?
exec 9>&-
wait
rm "$folder/../life" "$folder/../ports"
exit $status
)";

class TouchIcons : public testing::Test {
protected:
    TouchIcons() {
        testing_support::write(home_ / "Library/Preferences/fi.tessaro.Tessaro.plist",
                               "<plist version=\"1.0\"><dict><key>VerboseThumbnailLogging</key><integer>1</integer>"
                               "</dict></plist>");
        serve("index.html", "<!doctype html><title>T</title><link rel=icon href=data:,><p>page</p>");
    }

    void serve(const std::string& name, const std::string& contents) { testing_support::write(site_ / name, contents); }

    void serveImage(const std::string& name, const std::string& file) {
        serve(name, contentsOf(TEST_DATA_FOLDER "/images/" + file));
    }

    // The record's touch icon: its pixel size, "" for none, and what went wrong if no record came.
    std::string capture(const std::string& address, bool trustsSite = false) {
        ProcessOptions options;
        options.environment = {{"HOME", home_.path()},
                               {"XDG_CACHE_HOME", std::nullopt},
                               {"XDG_RUNTIME_DIR", std::nullopt},
                               {"http_proxy", std::nullopt}};
        std::vector<std::string> words = {
            "--unshare-net", "--cap-add", "CAP_NET_BIND_SERVICE",   "--dev-bind", "/",      "/", "/bin/sh", "-c",
            runWithSite,     "sh",        program("loopback-site"), site_,        requests_};
        if (trustsSite)
            words.insert(words.end(), {"/usr/bin/bwrap", "--dev-bind", "/", "/", "--ro-bind", folder_ / "authority.pem",
                                       "/etc/ssl/certs/ca-certificates.crt"});
        words.insert(words.end(), {program("TessaroThumbs"), "-url", address, "-uuid", "x"});
        const ProcessResult result = testing_support::run("/usr/bin/bwrap", words, options, std::chrono::seconds(60));
        const auto record = tessaro::readThumbnailRecord(platform::charactersAsBytes(result.output), nullptr);
        if (!record || result.status != 0)
            return "status " + std::to_string(result.status) + ", no record; " + result.errors;
        if (record->medium.empty())
            return "";
        const auto pages = platform::decodeImage(record->medium);
        return pages.empty() ? "undecodable"
                             : std::to_string(pages[0].pixelsWide()) + " x " + std::to_string(pages[0].pixelsHigh());
    }

    // The first requests of everything asked for so far, by method and target.
    [[nodiscard]] std::vector<std::string> requested(std::size_t atMost = 2) const {
        std::vector<std::string> lines;
        std::istringstream stream(contentsOf(requests_));
        for (std::string line; lines.size() < atMost && std::getline(stream, line);)
            lines.push_back(line.substr(0, line.find('\t')));
        return lines;
    }

    [[nodiscard]] std::vector<std::string> logged() const {
        std::vector<std::string> lines;
        std::istringstream stream(contentsOf(home_ / "Library/Logs/Tessaro/TessaroThumbs.log"));
        for (std::string line; std::getline(stream, line);)
            if (line.find("apple-touch-icon") != std::string::npos)
                lines.push_back(line.substr(line.find("| ") + 2));
        return lines;
    }

    TemporaryFolder home_;
    TemporaryFolder folder_;
    std::filesystem::path site_ = folder_ / "site";
    std::filesystem::path requests_ = folder_ / "requests";
};

using Lines = std::vector<std::string>;

TEST_F(TouchIcons, ThePrecomposedOneIsTakenAndTheOtherOneNotAskedFor) {
    serveImage(precomposed, "opaque.png");
    serveImage(plain, "alpha-two-sizes.ico");
    EXPECT_EQ(capture("http://user:secret@127.0.0.1/?query"), "16 x 12");
    EXPECT_EQ(requested(), (Lines{"GET /apple-touch-icon-precomposed.png", "GET /?query"}));
    EXPECT_EQ(logged(), (Lines{"Trying: 'http://127.0.0.1/apple-touch-icon-precomposed.png'",
                               "Using apple-touch-icon-precomposed.png"}));
    EXPECT_EQ(contentsOf(requests_).find("Cookie"), std::string::npos);
}

TEST_F(TouchIcons, TheOtherOneIsTakenWhenTheFirstIsMissingOrNoImage) {
    serveImage(plain, "opaque.gif");
    for (const char* first : {"", "<!doctype html><p>Not an image</p>", "\x89PNG\r\n\x1a\n and no more"}) {
        if (*first != '\0')
            serve(precomposed, first);
        std::filesystem::remove(requests_);
        EXPECT_EQ(capture("http://127.0.0.1/"), "16 x 12") << first;
        if (*first == '\0') { // afterwards the icon is stored
            EXPECT_EQ(requested(), (Lines{"GET /apple-touch-icon-precomposed.png", "GET /apple-touch-icon.png"}));
        }
    }
    EXPECT_EQ(logged().size(), 9U);
    EXPECT_EQ(logged().back(), "Using apple-touch-icon.png");
}

TEST_F(TouchIcons, WithoutOneTheRecordHasNone) {
    EXPECT_EQ(capture("http://127.0.0.1/"), "");
    EXPECT_EQ(requested(3), (Lines{"GET /apple-touch-icon-precomposed.png", "GET /apple-touch-icon.png", "GET /"}));
    EXPECT_EQ(logged(), (Lines{"Trying: 'http://127.0.0.1/apple-touch-icon-precomposed.png'",
                               "Trying: 'http://127.0.0.1/apple-touch-icon.png'"}));
}

TEST_F(TouchIcons, AStoredOneIsUsedWithoutARequest) {
    serveImage(precomposed, "opaque.jpg");
    EXPECT_EQ(capture("http://127.0.0.1/"), "16 x 12");
    EXPECT_EQ(requested().at(0), "GET /apple-touch-icon-precomposed.png");
    std::filesystem::remove(requests_);
    std::filesystem::remove(site_ / precomposed);
    EXPECT_EQ(capture("http://127.0.0.1/"), "16 x 12");
    EXPECT_EQ(requested().at(0), "GET /") << "no request but the page's own";
}

TEST_F(TouchIcons, AreAskedForSecurelyWhereThePageIs) {
    serveImage(plain, "opaque.png");
    EXPECT_EQ(capture("https://localhost/", true), "16 x 12");
    EXPECT_EQ(logged(), (Lines{"Trying: 'https://localhost/apple-touch-icon-precomposed.png'",
                               "Trying: 'https://localhost/apple-touch-icon.png'", "Using apple-touch-icon.png"}));
    EXPECT_EQ(requested(3), (Lines{"GET /apple-touch-icon-precomposed.png", "GET /apple-touch-icon.png", "GET /"}));
}

TEST_F(TouchIcons, AreNotAskedOfAServerWhoseCertificateIsNotTrusted) {
    serveImage(precomposed, "opaque.png");
    EXPECT_NE(capture("https://localhost/"), "16 x 12");
    EXPECT_EQ(logged().size(), 2U); // both are tried
    EXPECT_EQ(requested(), Lines());
}

TEST_F(TouchIcons, AHostileOneCostsNothingButItself) {
    std::string bomb = contentsOf(TEST_DATA_FOLDER "/images/opaque.png");
    const std::string side("\0\0\xC3\x50", 4); // 50,000 pixels
    serve(precomposed, bomb.replace(16, 8, side + side));
    serve(plain, std::string(std::size_t{40} << 20, 'x'));
    EXPECT_EQ(capture("http://127.0.0.1/"), "");
}

} // namespace
} // namespace end_to_end
