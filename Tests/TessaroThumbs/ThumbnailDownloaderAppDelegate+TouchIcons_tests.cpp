// The touch icon: what is asked for, in which order, what is taken and what is logged.
#include "Tests/TessaroThumbs/HelperTest.h"
#include "Tests/TessaroThumbs/ScriptedURLConnection.h"
#include "brimle/DRLogger.h"

namespace tessaro {
namespace {

using testing::ElementsAre;

constexpr StringView precomposedPath = u"/apple-touch-icon-precomposed.png";
constexpr StringView plainPath = u"/apple-touch-icon.png";

Data imageFile(const std::string& name) {
    const std::string bytes = testing_support::contentsOf(TEST_DATA_FOLDER "/images/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return Data(bytes.begin(), bytes.end());
}

Data textFile(std::string_view text) {
    const DataView bytes = platform::charactersAsBytes(text);
    return Data(bytes.begin(), bytes.end());
}

class TouchIcons : public HelperTest {
protected:
    TouchIcons() {
        setFlag(verbose);
        brimle::DRLogger::setFileName(std::make_shared<const String>(u"~/Library/Logs/Tessaro/TessaroThumbs.log"));
        urlConnectionScript().requests.clear();
        urlConnectionScript().answer = [this](const platform::NSURLRequest& request) {
            const auto found = served_.find(request.URL().path().value_or(u""));
            return found == served_.end() ? std::nullopt : std::optional(found->second);
        };
    }
    ~TouchIcons() override { urlConnectionScript() = {}; }

    void serve(StringView path, Data data) { served_.insert_or_assign(String(path), std::move(data)); }
    static std::vector<std::string> requested() {
        std::vector<std::string> urls;
        for (const auto& request : urlConnectionScript().requests)
            urls.push_back(platform::lossyUTF8String(request.URL().absoluteString()));
        return urls;
    }
    void load(StringView url) { delegate->loadiPhoneIcons(*NSURL::URLWithString(url)); }

    std::map<String, Data> served_;
};

TEST_F(TouchIcons, ThePrecomposedOneWins) {
    serve(precomposedPath, imageFile("opaque.png"));
    serve(plainPath, imageFile("opaque.gif"));
    load(u"http://example.org/");
    EXPECT_THAT(requested(), ElementsAre("http://example.org/apple-touch-icon-precomposed.png"));
    ASSERT_TRUE(delegate->_mediumIcon);
    const auto expected = NSImage::initWithData(imageFile("opaque.png"));
    EXPECT_EQ(delegate->_mediumIcon->size(), expected->size()) << "it keeps its own size";
    EXPECT_THAT(logged(), ElementsAre("Trying: 'http://example.org/apple-touch-icon-precomposed.png'",
                                      "Using apple-touch-icon-precomposed.png"));
}

TEST_F(TouchIcons, ThePlainOneIsTheSecondChoice) {
    for (const Data& first : {Data(), textFile("<html>"), textFile("\x89PNG\r\n\x1A\n damaged")}) {
        delegate->_mediumIcon.reset();
        urlConnectionScript().requests.clear();
        forgetLog();
        serve(precomposedPath, first);
        serve(plainPath, imageFile("opaque.png"));
        load(u"http://example.org/");
        EXPECT_THAT(requested(), ElementsAre("http://example.org/apple-touch-icon-precomposed.png",
                                             "http://example.org/apple-touch-icon.png"));
        EXPECT_TRUE(delegate->_mediumIcon);
        EXPECT_THAT(logged(),
                    ElementsAre("Trying: 'http://example.org/apple-touch-icon-precomposed.png'",
                                "Trying: 'http://example.org/apple-touch-icon.png'", "Using apple-touch-icon.png"));
    }
}

TEST_F(TouchIcons, WithoutOneThereIsNoMediumImageAndNoMoreToLog) {
    serve(plainPath, textFile("<!DOCTYPE html><title>404</title>"));
    load(u"http://example.org/");
    EXPECT_FALSE(delegate->_mediumIcon);
    EXPECT_EQ(requested().size(), 2u);
    EXPECT_THAT(logged(), ElementsAre("Trying: 'http://example.org/apple-touch-icon-precomposed.png'",
                                      "Trying: 'http://example.org/apple-touch-icon.png'"));
}

struct AddressCase {
    StringView page;
    const char* icon;
};

TEST_F(TouchIcons, SchemeAndHostAreAllThatIsKept) {
    const AddressCase rows[] = {
        {u"https://shop.example.org:8443/login?next=1", "https://shop.example.org/apple-touch-icon-precomposed.png"},
        {u"http://user:secret@example.org/", "http://example.org/apple-touch-icon-precomposed.png"},
        {u"http://example.org", "http://example.org/apple-touch-icon-precomposed.png"},
        {u"http://example.org/a/b.html#c", "http://example.org/apple-touch-icon-precomposed.png"},
        {u"http://[::1]:80/", "http://[::1]/apple-touch-icon-precomposed.png"},
        {u"http://192.0.2.1:81/", "http://192.0.2.1/apple-touch-icon-precomposed.png"},
    };
    for (const AddressCase& row : rows) {
        urlConnectionScript().requests.clear();
        load(row.page);
        ASSERT_EQ(requested().size(), 2u) << row.icon;
        EXPECT_EQ(requested()[0], row.icon);
    }
}

TEST_F(TouchIcons, AsksForCachedDataWhateverTheirAgeAndWaitsTenSeconds) {
    load(u"http://example.org/");
    ASSERT_EQ(urlConnectionScript().requests.size(), 2u);
    for (const auto& request : urlConnectionScript().requests) {
        EXPECT_EQ(request.cachePolicy(), platform::NSURLRequestReturnCacheDataElseLoad);
        EXPECT_EQ(static_cast<unsigned>(request.cachePolicy()), 2u);
        EXPECT_EQ(request.timeoutInterval(), 10.0);
    }
}

TEST_F(TouchIcons, LogsNothingUnlessVerbose) {
    setFlag(verbose, "");
    serve(precomposedPath, imageFile("opaque.png"));
    load(u"http://example.org/");
    EXPECT_TRUE(delegate->_mediumIcon);
    EXPECT_FALSE(std::filesystem::exists(logFile()));
}

TEST_F(TouchIcons, VerboseIsAskedAgainAtEveryLine) {
    serve(precomposedPath, imageFile("opaque.png"));
    const auto answer = urlConnectionScript().answer;
    urlConnectionScript().answer = [this, answer](const platform::NSURLRequest& request) {
        setFlag(verbose, "");
        return answer(request);
    };
    load(u"http://example.org/");
    EXPECT_THAT(logged(), ElementsAre("Trying: 'http://example.org/apple-touch-icon-precomposed.png'"));
}

TEST_F(TouchIcons, ComeBeforeThePageAndLeaveTheOtherImagesAlone) {
    std::vector<bool> pageWasLoading;
    urlConnectionScript().answer = [&](const platform::NSURLRequest&) -> std::optional<Data> {
        pageWasLoading.push_back(script().wasCalled("WebFrame loadRequest"));
        EXPECT_TRUE(delegate->_webView && delegate->_window);
        return imageFile("opaque.png");
    };
    setArguments({"-url", "https://example.org:444/x"});
    launch();
    EXPECT_THAT(pageWasLoading, ElementsAre(false));
    EXPECT_TRUE(script().wasCalled("WebFrame loadRequest"));
    EXPECT_TRUE(delegate->_mediumIcon);
    EXPECT_FALSE(delegate->_smallIcon);
    EXPECT_FALSE(delegate->_largeIcon);
    EXPECT_THAT(requested(), ElementsAre("https://example.org/apple-touch-icon-precomposed.png"));
}

TEST_F(TouchIcons, AreInTheRecord) {
    serve(plainPath, imageFile("opaque.png"));
    setArguments({"-url", "http://example.org/"});
    launch();
    const ReadRecord record = recordIn(outputOfUpdateThumbnails());
    EXPECT_FALSE(record.medium.empty());
    const auto image = NSImage::initWithData(record.medium);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), NSImage::initWithData(imageFile("opaque.png"))->size());
}

} // namespace
} // namespace tessaro
