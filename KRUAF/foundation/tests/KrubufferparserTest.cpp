/*
 * Checks a parser that collects submitted bytes in a buffer and calls a handler when a subscribed
 * pattern turns up. A recorder keeps the matched patterns in the order of firing, and a thin
 * subclass accepts strings and shows what is left in the buffer. A table of cases fixes the firing
 * order and the bytes consumed; further tests cover the size limit and handlers that try to change
 * the parser while it is calling them.
 */
#include "foundation/Kruexplicitbufferparser.h"
#include "foundation/kruCoreExceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Nkruaf;

namespace {

TKRUByteArray bytesOf(const std::string& s)
{
    return TKRUByteArray(s.begin(), s.end());
}

// Records every match; a hook may act on the parser from inside a handler.
class Recorder {
public:
    // The match is stored before the hook runs, so it stays recorded even when the hook raises.
    void OnMatch(TKRUBaseBufferEventParser* parser, const TKRUByteArray& pattern)
    {
        matches.emplace_back(pattern.begin(), pattern.end());
        if (hook)
            hook(parser);
    }
    // The closure holds a pointer to this recorder, which must therefore stay in place as long as
    // the parser may fire. The tests declare the recorder before the parser, so it is destroyed
    // after it.
    TKRUExplicitBufferEventParser::TOnMatch Handler() { return rtl::MakeClosure<&Recorder::OnMatch>(this); }

    std::vector<std::string> matches;
    std::function<void(TKRUBaseBufferEventParser*)> hook;
};

struct Parser : TKRUExplicitBufferEventParser {
    using TKRUExplicitBufferEventParser::TKRUExplicitBufferEventParser;

    void Submit(const std::string& s)
    {
        SubmitData(reinterpret_cast<const unsigned char*>(s.data()), std::uint32_t(s.size()));
    }
    std::string Contents() const { return std::string(BufferBegin(), BufferEnd()); }
};

} // namespace

TEST(TKRUExplicitBufferEventParser, FiresSubscribedPatterns)
{
    struct Case {
        const char* name;
        std::vector<std::string> patterns;
        std::vector<std::string> submissions;
        std::vector<std::string> matches;
        std::string remaining;
    };
    // Each pass fires in subscription order, then drops everything up to the end of the furthest
    // match. For "CDxAByCD" the first pass fires AB and CD and removes five bytes; the second
    // finds CD in "yCD". Bytes in front of a match are lost, those behind it stay.
    const Case cases[] = {
        {"subscription order, not data order", {"AB", "CD"}, {"xxCDyyAB"}, {"AB", "CD"}, ""},
        {"twice in two passes", {"AB"}, {"ABAB"}, {"AB", "AB"}, ""},
        {"trailing byte stays", {"AB"}, {"ABx"}, {"AB"}, "x"},
        {"split over two submissions", {"AB"}, {"A", "B"}, {"AB"}, ""},
        {"empty pattern never fires", {""}, {"AB"}, {}, "AB"},
        {"same pattern twice fires twice", {"AB", "AB"}, {"AB"}, {"AB", "AB"}, ""},
        {"bytes up to the furthest match go", {"AB", "CD"}, {"CDxAByCD"}, {"AB", "CD", "CD"}, ""},
        {"zero bytes are ordinary", {std::string("\0\1", 2)}, {std::string("x\0\1y", 4)}, {std::string("\0\1", 2)}, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        Parser parser(0);
        for (const std::string& p : c.patterns)
            parser.Subscribe(bytesOf(p), recorder.Handler());
        for (const std::string& s : c.submissions)
            parser.Submit(s);
        EXPECT_EQ(recorder.matches, c.matches);
        EXPECT_EQ(parser.Contents(), c.remaining);
    }
}

TEST(TKRUExplicitBufferEventParser, SizeLimitKeepsNewestBytes)
{
    // A limit of n leaves n - 1 bytes after trimming: 5 keeps "4567", and 3 keeps "67".
    Parser parser(5);
    parser.Submit("1234567");
    EXPECT_EQ(parser.Contents(), "4567");

    // Lowering the limit trims at once, without waiting for new data.
    parser.SetMaxMessageSize(3);
    EXPECT_EQ(parser.Contents(), "67");

    // Zero lifts the limit, so the two bytes left and the eight new ones all stay.
    parser.SetMaxMessageSize(0);
    parser.Submit("89abcdef");
    EXPECT_EQ(parser.GetBufferSize(), 10u);

    parser.PopFront(2);
    EXPECT_EQ(parser.Contents(), "89abcdef");
    // A count beyond the buffer's size empties it and is not an error.
    parser.PopFront(100);
    EXPECT_TRUE(parser.GetBufferEmpty());
}

TEST(TKRUExplicitBufferEventParser, MessageCompletedBySubmissionIsSeenBeforeTrimming)
{
    Recorder recorder;
    // If trimming came first, a limit of 4 would leave only "DEF" and the six-byte pattern could
    // never match.
    Parser parser(4);
    parser.Subscribe(bytesOf("ABCDEF"), recorder.Handler());
    parser.Submit("ABCDEF");
    EXPECT_EQ(recorder.matches, std::vector<std::string>{"ABCDEF"});
}

TEST(TKRUExplicitBufferEventParser, HandlerThatChangesTheParserRaises)
{
    // Each entry alters the buffer, the limit or the subscriptions that the parser is working with
    // while it calls the handler.
    const std::vector<std::function<void(TKRUBaseBufferEventParser*)>> changes = {
        [](TKRUBaseBufferEventParser* p) { p->ClearBuffer(); },
        [](TKRUBaseBufferEventParser* p) { p->PopFront(1); },
        [](TKRUBaseBufferEventParser* p) { p->SubmitData(reinterpret_cast<const unsigned char*>("x"), 1); },
        [](TKRUBaseBufferEventParser* p) { p->SetMaxMessageSize(1); },
        [](TKRUBaseBufferEventParser* p) {
            // The hook receives the base type, but Subscribe is called on the derived one; the
            // cast is valid because the object is a Parser.
            static_cast<TKRUExplicitBufferEventParser*>(p)->Subscribe(TKRUByteArray{'x'}, nullptr);
        },
    };
    for (const auto& change : changes) {
        Recorder recorder;
        recorder.hook = change;
        Parser parser(0);
        parser.Subscribe(bytesOf("AB"), recorder.Handler());
        EXPECT_THROW(parser.Submit("xABy"), EKRUException);
        // The parser is usable afterwards.
        recorder.hook = nullptr;
        // Clears whatever the interrupted submission left behind; a remaining "AB" would fire
        // again and spoil the count.
        parser.ClearBuffer();
        parser.Submit("AB");
        // One match was recorded before the hook raised, and one comes from the second submission.
        EXPECT_EQ(recorder.matches.size(), 2u);
    }
}
